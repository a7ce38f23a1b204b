#pragma once

#include "Models/CalendarSource.h"
#include "Models/EventRecurrence.h"
#include "Models/EventStatus.h"
#include "Models/EventType.h"
#include "Models/Participant.h"

#include "Arch/Describe.h"
#include "VelCore/Date.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct SystemEvent;
struct SystemRecurrenceRule;

// One calendar event of either source, identified in the shared event list by
// its text id.
struct Event {
    QList<Participant> attendees;
    QString calendarID;
    QString color;
    std::optional<Participant> creator;
    Date endDate;
    QString id;
    QString eventID;
    bool isAllDay = false;
    std::optional<QString> location;
    QString notes;
    std::optional<Participant> organizer;
    qint64 position = 0;
    std::optional<QStringList> recurrence;
    std::optional<QString> recurringEventId;
    std::optional<Date> originalStartTime;
    CalendarSource source;
    Date startDate;
    EventStatus status = EventStatus::confirmed;
    QString title;
    EventType type = EventType::defaultEvent;
    std::optional<QUrl> url;

    // From a system event. Without an explicit id the id is derived from the
    // event's identifier and start, so converting the same occurrence again
    // gives the same id.
    static Event fromEKEvent(const SystemEvent& event, const std::optional<QString>& id = std::nullopt);
    static QString convertEKRecurrenceToRRULE(const SystemRecurrenceRule& rule);
    // The id a system occurrence gets when the caller supplies none.
    static QString stableSystemEventID(const QString& eventIdentifier, Date startDate);

    bool isRecurring() const;
    bool isModifiedRecurringInstance() const;
    std::optional<EventRecurrence> structuredRecurrence() const;

    bool operator==(const Event&) const = default;

    QJsonValue toJson() const;
    static Event fromJson(const QJsonValue& json);

    VEL_FIELDS(attendees, calendarID, color, creator, endDate, id, eventID, isAllDay, location, notes, organizer,
               position, recurrence, recurringEventId, originalStartTime, source, startDate, status, title, type, url)
};

// The colour text of a system calendar colour: "#RRGGBB" from the first three
// components, each times 255 and truncated; "Invalid color" with fewer.
QString cgColorHexString(const QList<double>& components);
