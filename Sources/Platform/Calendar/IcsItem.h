#pragma once

#include "Platform/Calendar/SystemParticipant.h"
#include "Platform/Calendar/SystemRecurrenceRule.h"

#include "VelCore/Date.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <memory>
#include <optional>

struct _icaltimezone;
struct icalcomponent_impl;
struct icalproperty_impl;

namespace Ics {

class Reader;

// Limits that keep a hostile file from costing more than a normal one.
inline constexpr qsizetype maxFileBytes = 4 * 1024 * 1024;
inline constexpr int maxNesting = 8;
// Occurrences of one series in one query, and steps of the rule iterator.
inline constexpr int maxOccurrencesPerQuery = 2000;
inline constexpr int maxIteratorSteps = 100000;

// A date-time as a file writes it: wall-clock fields and how to read them.
struct WallTime {
    enum class Kind { date, floating, utc, zoned };
    Kind kind = Kind::floating;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // For zoned times: the TZID text of the file and the zone it names.
    QString tzid;
    _icaltimezone* icalZone = nullptr; // libical's zone (system database or the file's VTIMEZONE)
    QTimeZone qtZone;                      // when libical does not know the name

    bool isDate() const { return kind == Kind::date; }
};

// An extra start of a series (RDATE); a period brings its own end or length.
struct ExtraDate {
    WallTime start;
    std::optional<WallTime> end;
    std::optional<qint64> durationSeconds;
};

// One VEVENT, its fields read out.
struct Component {
    QString uid;
    // Which of several copies of one event counts: the highest SEQUENCE, then the latest DTSTAMP.
    int sequence = 0;
    std::optional<Date> stamp;
    QString summary;
    std::optional<QString> description;
    std::optional<QString> location;
    std::optional<QUrl> url;
    int status = 0; // SystemEventStatus
    std::optional<SystemParticipant> organizer;
    QList<SystemParticipant> attendees;
    WallTime start;
    // The length: from DTEND, DURATION or the default (one day for dates, none for times).
    std::optional<WallTime> end;
    qint64 durationSeconds = 0;
    bool hasDuration = false;
    QList<QByteArray> rrules;       // rule texts as in the file
    QList<SystemRecurrenceRule> rules;
    QList<ExtraDate> rdates;
    QList<WallTime> exdates;
    std::optional<WallTime> recurrenceId;
    // The override also changes every later occurrence (RANGE=THISANDFUTURE).
    bool thisAndFuture = false;
    // For an override: the start within the series that it replaces (an
    // all-day series matches its overrides by their date).
    Date originalStart;
};

// Whether copy `a` of an event supersedes copy `b`.
bool supersedes(const Component& a, const Component& b);

// One occurrence in a window.
struct Occurrence {
    Date start;
    Date end;
    bool isAllDay = false;
    // The original start within the series; none when the event does not repeat.
    std::optional<Date> recurrenceId;
    const Component* component = nullptr;
};

struct OwnZones;

// One event of a parsed .ics file: one UID, its master event and the
// overrides of single occurrences (RECURRENCE-ID). Not safe for concurrent use.
class Item {
public:
    ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // Every event of the file, in the order of their first components; empty
    // (and why) when the file holds no usable event. `why` also names the
    // parts skipped or read in part in a usable file.
    static QList<std::shared_ptr<Item>> parseAll(const QByteArray& bytes, const QTimeZone& localZone,
                                                 QString* why = nullptr);
    // The first event of the file; nullptr (and why) when it has none.
    static std::shared_ptr<Item> parse(const QByteArray& bytes, const QTimeZone& localZone, QString* why = nullptr);

    // The UID, or for an event without one "#" and its place among the file's events (from 1).
    const QString& uid() const { return m_uid; }
    bool hasUid() const { return m_hasUid; }
    // The component that decides which copy of the event counts (the master, else the first override).
    const Component* lead() const;
    // The master; an item of overrides alone has none.
    const Component* master() const { return m_master ? &*m_master : nullptr; }
    const QList<Component>& overrides() const { return m_overrides; }
    bool isRecurring() const;

    // Every occurrence overlapping [start, end), in start order, at most
    // maxOccurrencesPerQuery of a series. `truncated` tells when a limit cut
    // the expansion.
    QList<Occurrence> occurrences(Date start, Date end, bool* truncated = nullptr) const;
    // The occurrence whose original start is `recurrenceId` (the master's own
    // for a single event), if the series has one there.
    std::optional<Occurrence> occurrence(std::optional<Date> recurrenceId) const;
    // The first occurrence of the series.
    std::optional<Occurrence> first() const;
    // The number of rule instances before `before` (for COUNT).
    qint64 instancesBefore(Date before) const;

    Date toDate(const WallTime& time) const;
    const QTimeZone& localZone() const { return m_localZone; }

private:
    friend class Reader;
    Item() = default;
    Occurrence make(const Component& component, Date start, std::optional<Date> recurrenceId,
                    std::optional<Date> end = std::nullopt) const;
    Date endFor(const Component& component, Date start) const;
    // How far overrides of this and the following occurrences move them, at most, plus a margin.
    double futureReach() const;
    // Where an override of this and the following occurrences puts the occurrence at `originalStart`.
    Date movedAs(const Component& future, Date originalStart) const;

    QString m_uid;
    bool m_hasUid = true;
    std::optional<Component> m_master;
    QList<Component> m_overrides;
    QTimeZone m_localZone;
    // Zones built from the file's own VTIMEZONEs (names libical does not know), shared by its events.
    std::shared_ptr<OwnZones> m_ownZones;
};

// libical's tree of iCalendar bytes with the spaces around text values kept
// (its parser trims them); the caller frees it. Read its text values with
// text(), write it with serialize().
icalcomponent_impl* parseCalendar(const QByteArray& bytes);
// A TEXT property's value as written (unescaped, spaces and CRs kept).
QString text(icalproperty_impl* property);
// A TEXT property with the value, escaped once when written.
icalproperty_impl* newTextProperty(int kind, const QString& value);
// The iCalendar text of a tree, with what text() and newTextProperty() hold written out.
QByteArray serialize(icalcomponent_impl* component);

// Whether a UID may name its file as it is: a fixed character set, no path
// separators, no "..", not hidden, not too long.
bool uidIsSafeFileName(const QString& uid);
// The file name for an event with this UID: the UID itself when safe, else a hash of it.
QString fileNameForUid(const QString& uid);

} // namespace Ics
