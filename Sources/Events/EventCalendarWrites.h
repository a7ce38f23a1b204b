#pragma once

#include "Components/Alert/RecurringEventDeletionView.h"
#include "Data/Calendar/Google/GoogleCalendarEventField.h"
#include "Models/Event.h"
#include "Platform/Calendar/SystemEvent.h"

#include "Arch/Clock.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CalendarControl;
class GoogleCalendarControl;
class TaskSaveQueue;

// The event editor's writes to the two kinds of calendar. Every write of one
// event waits for the writes of that event started before it, so they reach
// the calendar in the order of the edits. Failures are reported here (log and
// warning banner); the callers learn only whether the write was taken.
namespace EventCalendarWrites {

// The queue of every event's writes, keyed by the event's entry id.
TaskSaveQueue& queue();

// How a failed system-store write is reported: a log line ("%s" is the
// error's text), a banner title, and the log line when the event is not found.
// With `bannerWhenGone` an event gone from its calendar shows the banner too.
struct Report {
    const char* log = nullptr;
    const char* banner = nullptr;
    const char* notFound = nullptr;
    bool bannerWhenGone = false;
};

enum class Outcome { written, notFound, failed };

// The occurrence of `eventID` on the day of `day`, changed and saved with the
// this-event span.
QCoro::Task<Outcome> changeSystemEvent(std::shared_ptr<CalendarControl> control, QString entryID, QString eventID,
                                       Date day, std::function<void(SystemEvent&)> change, Report report,
                                       std::shared_ptr<arch::Clock> clock);

// Moves a system event into another system calendar; gives the event's new
// identifier. A calendar the store does not hold, or a series the store cannot
// move, is refused with a banner.
QCoro::Task<std::optional<QString>> moveSystemEvent(std::shared_ptr<CalendarControl> control, QString entryID,
                                                    QString eventID, QString calendarID,
                                                    std::shared_ptr<arch::Clock> clock);

// Deletes the event (`option` none), the occurrence, this and the following
// occurrences, or the whole series. True when the event is gone from the store.
QCoro::Task<bool> deleteSystemEvent(std::shared_ptr<CalendarControl> control, Event event,
                                    std::optional<RecurringDeletionOption> option,
                                    std::shared_ptr<arch::Clock> clock);

// Sends one change of a Google event to its account.
QCoro::Task<bool> updateGoogleEvent(std::shared_ptr<GoogleCalendarControl> control, Event event,
                                    QList<GoogleCalendarEventField> updates, const char* log, const char* banner,
                                    std::shared_ptr<arch::Clock> clock);

// Deletes a Google event, or a scope of its series; true when the service took it.
QCoro::Task<bool> deleteGoogleEvent(std::shared_ptr<GoogleCalendarControl> control, Event event,
                                    std::optional<RecurringDeletionOption> option,
                                    std::shared_ptr<arch::Clock> clock);

// The error's text for a log line.
QString describe(const std::exception& error);

} // namespace EventCalendarWrites
