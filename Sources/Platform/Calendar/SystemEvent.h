#pragma once

#include "Platform/Calendar/SystemCalendar.h"
#include "Platform/Calendar/SystemParticipant.h"
#include "Platform/Calendar/SystemRecurrenceRule.h"

#include "VelCore/Date.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace SystemEventStatus {
enum : int { none = 0, confirmed = 1, tentative = 2, canceled = 3 };
}

// One occurrence of an event of the system calendar store.
struct SystemEvent {
    // The store's identifier of the event, shared by the occurrences of a
    // repeating event.
    std::optional<QString> eventIdentifier;
    QString title;
    Date startDate;
    Date endDate;
    bool isAllDay = false;
    std::optional<SystemCalendar> calendar;
    std::optional<QString> notes;
    // The title of the event's structured location.
    std::optional<QString> locationTitle;
    std::optional<QUrl> url;
    std::optional<SystemParticipant> organizer;
    std::optional<QList<SystemParticipant>> attendees;
    std::optional<QList<SystemRecurrenceRule>> recurrenceRules;
    // Whether the event belongs to a repeating series; the store may know this
    // without handing out the rules.
    bool hasRecurrenceRules = false;
    int status = SystemEventStatus::none;
    // The occurrence's original start within its series (what an override's
    // RECURRENCE-ID names); none for an event that does not repeat. Saves and
    // removals of one occurrence find it by this.
    std::optional<Date> occurrenceDate;

    bool operator==(const SystemEvent&) const = default;
};
