#pragma once

#include "Platform/Calendar/SystemCalendar.h"
#include "Platform/Calendar/SystemEvent.h"

#include "VelCore/Date.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <mutex>
#include <optional>

namespace Ics {
class Item;
struct Occurrence;
}

// How much of a repeating event a change or a removal covers.
enum class SystemEventSpan { thisEvent = 0, futureEvents = 1 };

struct SystemStoreResult {
    bool ok = true;
    QString error; // for the caller's log line or thrown error
    explicit operator bool() const { return ok; }
    static SystemStoreResult failure(QString why) { return {false, std::move(why)}; }
};

// The calendars of a vdir folder (the layout vdirsyncer and khal share): each
// sub-folder is a calendar (its "displayname" and "color" files name and
// colour it; a "readonly" file or a folder without write permission makes it
// read-only), each .ics file one event with its overrides. Parsed files are
// kept by path and re-read only when their modification time, size or inode
// changes. Every operation is safe from any thread (one at a time).
class VdirCalendarFolder {
public:
    VdirCalendarFolder(QString root, QTimeZone localZone);
    ~VdirCalendarFolder();

    const QString& root() const { return m_root; }
    const QTimeZone& localZone() const { return m_localZone; }

    QList<SystemCalendar> calendars();
    // The first writable calendar by folder name; none when there is none.
    std::optional<SystemCalendar> defaultCalendarForNewEvents();
    // Makes a calendar: the sub-folder `id` with its "displayname" and "color"
    // files ("#RRGGBB"), as vdirsyncer writes them. Fails when `id` is taken.
    SystemStoreResult createCalendar(const QString& id, const QString& title, const QString& colorHex);

    // Every occurrence that overlaps [start, end), each on its own, by start.
    QList<SystemEvent> events(Date start, Date end);
    // The event with the identifier (for a repeating one its first occurrence).
    std::optional<SystemEvent> event(const QString& identifier);
    // The occurrence with the original start `occurrenceDate` (the event
    // itself when it does not repeat).
    std::optional<SystemEvent> occurrence(const QString& identifier, std::optional<Date> occurrenceDate);

    // Writes the event: a new one (no identifier) gets one and lands in its
    // calendar or the default one; for an occurrence of a repeating event the
    // span says whether only it changes (an override) or it and the following
    // ones (the series is split). The event's identifier and occurrence date
    // are updated to what was written.
    SystemStoreResult save(SystemEvent& event, SystemEventSpan span);
    SystemStoreResult remove(const SystemEvent& event, SystemEventSpan span);

    // Files parsed since the folder was made (to see that a change re-reads one file).
    qint64 parsedFileCount() const;

    // "calendar/UID" and back.
    static QString identifier(const QString& calendarId, const QString& uid);
    static bool splitIdentifier(const QString& identifier, QString* calendarId, QString* uid);

private:
    struct CachedFile;
    struct Calendar;

    void sync();
    void syncCalendar(Calendar& calendar);
    Calendar* calendarNamed(const QString& id);
    SystemEvent systemEvent(const Calendar& calendar, const Ics::Item& item, const Ics::Occurrence& occurrence) const;
    std::optional<SystemEvent> find(const QString& identifier, std::optional<Date> occurrenceDate, bool exact);
    SystemStoreResult writeFile(Calendar& calendar, const QString& fileName, const QByteArray& bytes);
    SystemStoreResult removeFile(Calendar& calendar, const QString& fileName);
    SystemStoreResult saveNew(SystemEvent& event);

    QString m_root;
    QTimeZone m_localZone;
    mutable std::mutex m_mutex;
    QMap<QString, std::shared_ptr<Calendar>> m_calendars;
    qint64 m_parsed = 0;
};
