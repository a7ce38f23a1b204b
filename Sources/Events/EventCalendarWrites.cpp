/*
 * Carries out the event editor's changes, moves and deletions as coroutines against the system
 * calendar store or a Google account. Each write takes a turn in one shared queue under the
 * event's entry id, waits for it, and holds it through a guard until the coroutine ends. Only then
 * does it look up or change the event, so it works on what earlier writes left behind. Errors
 * become a log line and a banner where texts are given, and the caller gets a plain result.
 */
#include "Events/EventCalendarWrites.h"

#include "Events/EventLog.h"

#include "Components/Warning/WarningHelper.h"
#include "Data/Calendar/Google/GoogleCalendarControl.h"
#include "Data/Calendar/Google/GoogleKeys.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Platform/Error/CodedError.h"
#include "Tasks/Editor/TaskSaveQueue.h"

#include <qcoro/qcorofuture.h>

namespace EventCalendarWrites {

namespace {

// Ends the write's turn however the write ends.
struct TurnGuard {
    // Create it only after the turn has been awaited: its destructor hands the queue on, and doing
    // so earlier would let the next write start too soon. Being a local of the coroutine, it also
    // covers the early co_return paths.
    QString id;
    ~TurnGuard() { queue().done(id); }
};

// A null title means that this failure shows no banner, so callers can pass a report's field
// unchecked.
void banner(const char* title, const std::shared_ptr<arch::Clock>& clock)
{
    if (title)
        showWarning(LocalizedText(title), std::nullopt, WarningType::error, clock);
}

// `text` is used as the format string itself, so it must hold exactly one "%s", which takes the
// description. Null skips the log line.
void log(const char* text, const QString& description)
{
    if (text)
        qCCritical(lcEventEditorFeature, text, qUtf8Printable(description));
}

// Used where saveEvent() answers false, which brings no error text of its own.
const QString refused = QStringLiteral("The calendar store refused the change.");

} // namespace

// The function's static gives all writes the same queue; with separate queues, two edits of one
// event could overtake each other.
TaskSaveQueue& queue()
{
    static TaskSaveQueue events;
    return events;
}

// A CodedError supplies its localized text; other exceptions fall back to what(), read as UTF-8.
QString describe(const std::exception& error)
{
    if (const auto* coded = dynamic_cast<const CodedError*>(&error))
        return coded->localizedDescription();
    return QString::fromUtf8(error.what());
}

QCoro::Task<Outcome> changeSystemEvent(std::shared_ptr<CalendarControl> control, QString entryID, QString eventID,
                                       Date day, std::function<void(SystemEvent&)> change, Report report,
                                       std::shared_ptr<arch::Clock> clock)
{
    // The place in the queue is taken before the first wait, so it follows the order in which the
    // writes were started. A later write with the same entry id waits at the next line.
    TaskSaveQueue::Turn turn = queue().turn(entryID);
    co_await turn;
    const TurnGuard guard{entryID};
    std::optional<SystemEvent> found;
    try {
        // The lookup comes after the turn, so `change` is applied to the result of the previous
        // write and not to an older copy.
        found = co_await control->occurrence(eventID, day);
    } catch (const std::exception& error) {
        log(report.log, describe(error));
        banner(report.banner, clock);
        co_return Outcome::failed;
    }
    if (!found) {
        if (report.notFound)
            qCCritical(lcEventEditorFeature, "%s", report.notFound);
        // Deleted or moved elsewhere meanwhile: the edit went nowhere.
        if (report.bannerWhenGone && report.banner)
            showWarning(LocalizedText(report.banner), LocalizedText("The event is no longer in its calendar."),
                        WarningType::error, clock);
        co_return Outcome::notFound;
    }
    // The change is made on a copy, with *found kept for comparison. Setting a title of "Lunch" to
    // "Lunch" again leaves both equal, so the result is `written` without a save.
    SystemEvent event = *found;
    change(event);
    // What the store holds already is not written again (nor its revision counted).
    if (event == *found)
        co_return Outcome::written;
    const bool saved = co_await control->saveEvent(event, SystemEventSpan::thisEvent);
    if (!saved) {
        log(report.log, refused);
        banner(report.banner, clock);
        co_return Outcome::failed;
    }
    co_return Outcome::written;
}

// Checks the target calendar first, then the event, and saves only when both allow the move. An
// empty result means no move took place, so the caller must keep its old identifier.
QCoro::Task<std::optional<QString>> moveSystemEvent(std::shared_ptr<CalendarControl> control, QString entryID,
                                                    QString eventID, QString calendarID,
                                                    std::shared_ptr<arch::Clock> clock)
{
    TaskSaveQueue::Turn turn = queue().turn(entryID);
    co_await turn;
    const TurnGuard guard{entryID};
    const char* const failureLog = "Error updating event calendar: %s";
    const char* const failureBanner = "Error updating event calendar.";
    auto calendarsJob = [](VdirCalendarFolder& folder) { return folder.calendars(); };
    auto calendarsFuture = control->store->run(calendarsJob);
    // The calendars are read from the store within the turn, so the check uses the store's own
    // list and not the editor's shared one.
    const QList<SystemCalendar> calendars = co_await calendarsFuture;
    std::optional<SystemCalendar> target;
    for (const SystemCalendar& calendar : calendars)
        if (calendar.calendarIdentifier == calendarID) {
            target = calendar;
            break;
        }
    // A calendar of another source (or one that is gone): the event cannot go there.
    if (!target || !target->allowsContentModifications) {
        log(failureLog, QStringLiteral("The calendar %1 is not a writable system calendar.").arg(calendarID));
        banner(failureBanner, clock);
        co_return std::nullopt;
    }
    std::optional<SystemEvent> found;
    try {
        found = co_await control->systemEvent(eventID);
    } catch (const std::exception& error) {
        log(failureLog, describe(error));
        banner(failureBanner, clock);
        co_return std::nullopt;
    }
    if (!found)
        co_return std::nullopt;
    QString oldCalendar, uid;
    // The uid is kept for building the new identifier; the old calendar id shows whether a move is
    // needed at all.
    if (!VdirCalendarFolder::splitIdentifier(eventID, &oldCalendar, &uid)) {
        log(failureLog, QStringLiteral("The event identifier is not valid."));
        banner(failureBanner, clock);
        co_return std::nullopt;
    }
    // This stands before the series check, so a repeating event that is already in the chosen
    // calendar counts as a success and keeps its identifier.
    if (oldCalendar == calendarID)
        co_return eventID;
    // The store moves single events only; a series would silently stay where it is.
    if (found->hasRecurrenceRules) {
        log(failureLog, QStringLiteral("A repeating event cannot be moved to another calendar."));
        banner(failureBanner, clock);
        co_return std::nullopt;
    }
    SystemEvent event = *found;
    // Changing the calendar on the copy is what turns this save into a move.
    event.calendar = *target;
    const bool saved = co_await control->saveEvent(event, SystemEventSpan::thisEvent);
    if (!saved) {
        log(failureLog, refused);
        banner(failureBanner, clock);
        co_return std::nullopt;
    }
    // The uid stays the same and the calendar part changes, so the identifier passed in no longer
    // names the event's place. The caller has to store this one for later lookups.
    const QString moved = VdirCalendarFolder::identifier(calendarID, uid);
    co_return moved;
}

QCoro::Task<bool> deleteSystemEvent(std::shared_ptr<CalendarControl> control, Event event,
                                    std::optional<RecurringDeletionOption> option,
                                    std::shared_ptr<arch::Clock> clock)
{
    TaskSaveQueue::Turn turn = queue().turn(event.id);
    co_await turn;
    const TurnGuard guard{event.id};
    std::optional<SystemEvent> found;
    try {
        // The whole series goes from its first occurrence on; otherwise from the one shown.
        if (option == RecurringDeletionOption::allEvents)
            found = co_await control->systemEvent(event.eventID);
        else
            found = co_await control->occurrence(event.eventID, event.startDate);
    } catch (const std::exception&) {
        found.reset();
    }
    // With no event to delete, the answer is true, which lets the caller drop it from view.
    if (!found) {
        qCCritical(lcEventEditorFeature, "Could not fetch EKEvent for required id");
        co_return true;
    }
    // An empty option and thisEvent remove one occurrence. thisAndFollowing and allEvents both use
    // futureEvents and differ in the occurrence found above: for a series of ten with the fourth
    // shown, the first starts at the fourth, the second at the first.
    const SystemEventSpan span = option && option != RecurringDeletionOption::thisEvent ? SystemEventSpan::futureEvents
                                                                                           : SystemEventSpan::thisEvent;
    try {
        co_await control->deleteEvent(*found, span, event.id);
    } catch (const std::exception& error) {
        if (option) {
            log("Error deleting recurring event: %s", describe(error));
            banner("Error deleting recurring event.", clock);
        } else {
            banner("Error deleting event.", clock);
        }
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> updateGoogleEvent(std::shared_ptr<GoogleCalendarControl> control, Event event,
                                    QList<GoogleCalendarEventField> updates, const char* logText,
                                    const char* bannerTitle, std::shared_ptr<arch::Clock> clock)
{
    TaskSaveQueue::Turn turn = queue().turn(event.id);
    co_await turn;
    const TurnGuard guard{event.id};
    const QString email = event.source.email();
    // The queue is keyed by the full event id, while the service call takes the ids that
    // serviceID() derives.
    const QString calendarId = GoogleKeys::serviceID(event.calendarID);
    const QString eventId = GoogleKeys::serviceID(event.id);
    std::optional<QString> failure;
    try {
        // The update names only the given fields, so the event itself is not fetched first as it
        // is for the system store.
        co_await control->updateEvent(email, calendarId, eventId, updates);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (failure) {
        log(logText, *failure);
        banner(bannerTitle, clock);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> deleteGoogleEvent(std::shared_ptr<GoogleCalendarControl> control, Event event,
                                    std::optional<RecurringDeletionOption> option,
                                    std::shared_ptr<arch::Clock> clock)
{
    TaskSaveQueue::Turn turn = queue().turn(event.id);
    co_await turn;
    const TurnGuard guard{event.id};
    const QString none = QStringLiteral("none");
    bool failed = false;
    try {
        // An event deleted without an option goes straight to the account manager by its ids. With
        // an option, the control gets the whole event and a scope.
        if (!option) {
            const std::shared_ptr<GoogleAccountManager> manager = control->accountManager();
            co_await manager->deleteCalendarEvent(event.source.email(), GoogleKeys::serviceID(event.calendarID),
                                                  GoogleKeys::serviceID(event.id), none);
        } else {
            // The narrowest scope is the starting value, so thisInstanceOnly stands unless one of
            // the two wider options is matched.
            RecurringEventDeletionScope scope = RecurringEventDeletionScope::thisInstanceOnly;
            if (*option == RecurringDeletionOption::thisAndFollowing)
                scope = RecurringEventDeletionScope::thisAndFollowing;
            else if (*option == RecurringDeletionOption::allEvents)
                scope = RecurringEventDeletionScope::allEvents;
            co_await control->deleteEvent(event, scope, none);
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        banner(option ? "Error deleting recurring event." : "Error deleting event.", clock);
        co_return false;
    }
    co_return true;
}

} // namespace EventCalendarWrites
