/*
 * Turns one day's clicks and drops into selection changes, rescheduled tasks and events, and new
 * events. `reduce` changes the state at once and leaves database and calendar work to an effect,
 * which gets copies of what it needs because it can outlast the call. A double click stores its
 * start hour and sends `CreateNewEvent`, which reads it back. A drop finds its item by id, works
 * out the new interval from the pointer's y, and saves it through the task database or
 * `moveEvent`. Blocks aren't moved in the state here, so a failed save needs a warning but no
 * rollback.
 */
#include "Planner/PlannerDayEvents/PlannerDayEventsFeature.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Calendar/Google/GoogleCalendarControl.h"
#include "Data/Calendar/Google/GoogleKeys.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Planner/PlannerGeometry.h"
#include "Planner/PlannerLog.h"

#include <QLocale>

#include <cmath>

VEL_ACTION_MEMBERS(PlannerDayEventsFeature)
bool PlannerDayEventsFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(PlannerDayEventsFeature::State)

PlannerDayEventsFeature::State::State(Date day, QString id, double allDayEventsHeight)
    : allDayEventsHeight(allDayEventsHeight), day(day), id(std::move(id))
{
}

// The date is read in the calendar's time zone and the month name in its locale, so with an
// English locale 5 March gives "planner-day-events-view-5-March". The year isn't part of the id,
// so the same day of another year has an equal one.
QString PlannerDayEventsFeature::State::weekColumnID(Date day)
{
    const auto calendar = arch::dependency<arch::CalendarProvider>();
    const QDate date = day.toQDateTime(calendar.timeZone).date();
    return QStringLiteral("planner-day-events-view-%1-%2")
        .arg(date.day())
        .arg(calendar.locale.toString(date, QStringLiteral("MMMM")));
}

PlannerDayEventsFeature::State PlannerDayEventsFeature::State::forWeekColumn(Date day)
{
    return State(day, weekColumnID(day), 30);
}

namespace {

using F = PlannerDayEventsFeature;

// True when a move must be refused before anything is sent. An Apple event held in the shared file
// is read-only whatever its calendar says; otherwise the calendar's role decides. An event whose
// calendar isn't in the list counts as writable, so a refusal then has to come from the save
// itself.
bool isReadOnly(const Event& event, const arch::IdentifiedArray<UserCalendar>& calendars)
{
    if (event.source.isAppleCalendar() && VdirCalendarFolder::isInSharedFile(event.eventID))
        return true;
    const UserCalendar* calendar = calendars.byId(event.calendarID);
    return calendar && (calendar->accessRole == AccessRole::reader || calendar->accessRole == AccessRole::freeBusyReader);
}

// `event` keeps its old dates next to the new interval, because the local calendar finds an
// occurrence by the start it had before the move.
struct EventMove {
    Event event;
    Date start;
    Date end;
};

// Moves one event to its new interval in its own calendar; a refusal shows
// the warning (the block never moved: it follows the shared event file).
QCoro::Task<> moveEvent(std::shared_ptr<CalendarControl> calendarControl,
                        std::shared_ptr<GoogleCalendarControl> googleCalendarControl,
                        std::shared_ptr<arch::BackgroundTasks> tasks, std::shared_ptr<arch::Clock> clock, EventMove move)
{
    // Holds the clock by value, because the Google branch copies this into work that can go on
    // after `moveEvent` has returned.
    auto refused = [clock] {
        showWarning(LocalizedText("Error moving event"), LocalizedText("The calendar did not take the new time."),
                    WarningType::error, clock);
    };
    const Event& event = move.event;
    if (event.source.isGoogleCalendar()) {
        const QString email = event.source.email();
        // Google is addressed by the event's `id`, the local calendar further down by its
        // `eventID`. Only the two dates are sent.
        const QString calendarId = GoogleKeys::serviceID(event.calendarID);
        const QString eventId = GoogleKeys::serviceID(event.id);
        const QList<GoogleCalendarEventField> updates{GoogleCalendarEventField::startDate(move.start),
                                                      GoogleCalendarEventField::endDate(move.end)};
        auto work = [googleCalendarControl, email, calendarId, eventId, updates, refused]() -> QCoro::Task<> {
            try {
                auto update = googleCalendarControl->updateEvent(email, calendarId, eventId, updates);
                co_await std::move(update);
            } catch (const std::exception& error) {
                qCCritical(lcPlannerDayEvents, "Failed to update Google Calendar event: %s", error.what());
                refused();
            }
        };
        // The request is handed over rather than awaited, so the caller can't catch its failure;
        // that's why `work` catches its own errors and shows the warning itself.
        tasks->run(arch::TaskPriority::medium, QStringLiteral("move Google event"), work);
        co_return;
    }
    // The old start picks out one occurrence of a repeating event. Looking it up with `move.start`
    // would ask for a time at which the event doesn't stand yet.
    auto lookup = calendarControl->occurrence(event.eventID, event.startDate);
    std::optional<SystemEvent> stored = co_await std::move(lookup);
    if (!stored) {
        qCCritical(lcPlannerDayEvents, "Could not find event with id: %s", qUtf8Printable(event.eventID));
        refused();
        co_return;
    }
    // Starting from the stored event keeps its other fields as they are, and `thisEvent` limits
    // the save to this occurrence of a series.
    SystemEvent changed = *stored;
    changed.startDate = move.start;
    changed.endDate = move.end;
    auto save = calendarControl->saveEvent(changed, SystemEventSpan::thisEvent);
    // A false result is reported here, while an exception goes on to the `PerformDrop` effect,
    // which shows the same warning, so a failure is told once.
    if (!co_await std::move(save))
        refused();
}

} // namespace

arch::Effect<PlannerDayEventsFeature::Action> PlannerDayEventsFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(
        arch::Overloaded{
            [&](const BackgroundTapped&) {
                // A click on empty space drops both selections, then passes on the column's own
                // `state.day` rather than the date in the action. `DaySelected` by itself leaves
                // the selections alone.
                state.isSelected = true;
                state.showNewItemSelector = false;
                state.selectedEvents.set({});
                state.selectedTasks.set({});
                return E::send(DaySelected{state.day});
            },
            [&](const DaySelected&) {
                state.isSelected = true;
                return E::none();
            },
            [&](const DoubleTappedBackground& a) {
                state.selectedTasks.set({});
                state.selectedEvents.set({});
                state.isSelected = true;
                // The start must be stored before `CreateNewEvent` is sent, since that action
                // carries no time and reads `newItemStartDate`. Only the y of the location counts;
                // the day is the column's.
                state.newItemStartDate = PlannerGeometry::doubleClickStart(a.location.y(), state.hourHeight);
                return E::send(CreateNewEvent{});
            },
            [&](const DragEntered& a) {
                state.dragOverLocation = a.location;
                state.isDragging = true;
                return E::none();
            },
            [&](const DragUpdated& a) {
                state.dragOverLocation = a.location;
                return E::none();
            },
            [&](const DragExited&) {
                state.dragOverLocation.reset();
                state.isDragging = false;
                return E::none();
            },
            [&](const PerformDrop& a) {
                state.dropLocation = a.location;
                state.droppedURL = a.url;
                // The drag state ends here for every kind of drop, before the early returns below,
                // so a link or an unknown id leaves no drag showing. `dropLocation` and
                // `droppedURL` stay set afterwards.
                state.dragOverLocation.reset();
                state.isDragging = false;
                state.draggedEvents.set({});
                state.draggedTasks.set({});
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                const QString text = a.url.toString();
                if (a.kind == PlannerDropKind::link || text.isEmpty())
                    return E::none(); // a link names nothing of ours: nothing moves
                if (a.kind == PlannerDropKind::task) {
                    // A dropped task takes 60 minutes whatever its length was before: a drop
                    // minute of 570 gives 9:30 to 10:30.
                    const int minute = PlannerGeometry::dropMinute(a.location.y(), state.hourHeight, 60, a.labelHeight);
                    const Date start = PlannerGeometry::timeOnDay(state.day, minute, calendar);
                    const Date end = PlannerGeometry::timeOnDay(state.day, minute + 60, calendar);
                    const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                    auto clock = arch::dependency<arch::MainQueueProvider>();
                    return E::run([taskDB, clock, text, start, end](arch::Send<Action>) -> QCoro::Task<> {
                        TaskDatabase db = taskDB;
                        bool failed = false;
                        try {
                            std::optional<TaskDo> task = co_await db.fetchTask(text);
                            if (!task)
                                co_return;
                            // `base` is the task as fetched, copied before the edits, so the
                            // update receives both the old and the new values.
                            const TaskDo base = *task;
                            task->startDate = start;
                            task->startDateIncludesTime = true;
                            task->endDate = end;
                            task->endDateIncludesTime = true;
                            task->hadChanges = true;
                            const TaskDo changed = *task;
                            co_await db.updateTask(changed, base);
                        } catch (const std::exception& error) {
                            qCCritical(lcPlannerDayEvents, "Error updating task: %s", error.what());
                            failed = true;
                        }
                        // The block stays where it was: say why, or the drop seems ignored.
                        if (failed)
                            showWarning(LocalizedText("Error moving task"),
                                        LocalizedText("The task could not be saved at its new time."),
                                        WarningType::error, clock);
                    });
                }
                // `found` points into this local copy, so the copy must live until `move` below
                // has taken its own copy of the event.
                const auto events = state.allEvents.value();
                // Occurrences are addressed by their key in the shared event file.
                const Event* found = events.byId(text);
                if (!found)
                    return E::none();
                if (isReadOnly(*found, state.allCalendars.value())) {
                    showWarning(LocalizedText("Error moving event"),
                                LocalizedText("The event's calendar is read-only."), WarningType::error);
                    return E::none();
                }
                const double seconds = found->endDate.timeIntervalSince(found->startDate);
                // The length for placing the drop is in whole minutes, rounded up: 45 minutes 30
                // seconds is 2730 seconds and becomes 46. An event ending before it starts counts
                // as 0.
                const int duration = int(std::ceil(std::max(0.0, seconds) / 60));
                // An event with a known grab offset is placed so that the grabbed spot, not the
                // block's start, follows the pointer; without one the position is turned into a
                // drop minute using the event's length.
                const Date start =
                    a.grabMinutes
                        ? PlannerGeometry::wallTime(state.day,
                                                    PlannerGeometry::movedStartMinute(a.location.y(), state.hourHeight,
                                                                                      *a.grabMinutes, a.labelHeight),
                                                    calendar)
                        : PlannerGeometry::timeOnDay(
                              state.day,
                              PlannerGeometry::dropMinute(a.location.y(), state.hourHeight, duration, a.labelHeight),
                              calendar);
                // The end is the new start plus the exact seconds, not the rounded minutes, so
                // repeated moves don't lengthen the event: the 2730 seconds above stay 2730.
                const EventMove move{*found, start, start.addingTimeInterval(std::max(0.0, seconds))};
                auto calendarControl = arch::dependency<CalendarControlProvider>();
                // Left null for other sources; `moveEvent` uses it only in its Google branch.
                auto google = found->source.isGoogleCalendar() ? arch::dependency<GoogleCalendarControlProvider>()
                                                               : std::shared_ptr<GoogleCalendarControl>();
                auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
                auto clock = arch::dependency<arch::MainQueueProvider>();
                return E::run([calendarControl, google, tasks, clock, move](arch::Send<Action>) -> QCoro::Task<> {
                    bool failed = false;
                    try {
                        auto moving = moveEvent(calendarControl, google, tasks, clock, move);
                        co_await std::move(moving);
                    } catch (const std::exception& error) {
                        qCCritical(lcPlannerDayEvents, "Error updating task: %s", error.what());
                        failed = true;
                    }
                    if (failed)
                        showWarning(LocalizedText("Error moving event"),
                                    LocalizedText("The calendar did not take the new time."), WarningType::error,
                                    clock);
                });
            },
            [&](const CreateNewEvent&) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                // Hours become minutes: 9.25 times 60 is 555, so the event runs from 9:15 to 10:15
                // (minute 615).
                const int startMinute = int(std::lround(double(state.newItemStartDate) * 60));
                Event event;
                event.startDate = PlannerGeometry::timeOnDay(state.day, startMinute, calendar);
                event.endDate = PlannerGeometry::timeOnDay(state.day, startMinute + 60, calendar);
                event.id = arch::dependency<arch::UUIDProvider>()();
                event.eventID = arch::dependency<arch::UUIDProvider>()();
                event.source = CalendarSource::appleCalendar();
                event.status = EventStatus::confirmed;
                event.type = EventType::defaultEvent;
                const std::optional<QString> wanted = state.selectedCalendar;
                auto control = arch::dependency<CalendarControlProvider>();
                auto clock = arch::dependency<arch::MainQueueProvider>();
                // Copies of the shared handles go into the effect, because the `state` reference
                // can't be relied on once `reduce` has returned.
                const arch::Shared<QStringList> selectedEvents = state.selectedEvents;
                const arch::Shared<arch::IdentifiedArray<UserCalendar>> allCalendars = state.allCalendars;
                return E::run([control, clock, event, wanted, selectedEvents,
                               allCalendars](arch::Send<Action>) -> QCoro::Task<> {
                    struct Found {
                        QList<SystemCalendar> calendars;
                        std::optional<SystemCalendar> target;
                    };
                    // Calendars and target are read in one job, so both come from the same visit
                    // to the folder. A wanted calendar that isn't there falls back to the default,
                    // which may be missing too.
                    auto job = [wanted](VdirCalendarFolder& folder) {
                        Found found{folder.calendars(), std::nullopt};
                        if (wanted)
                            for (const SystemCalendar& c : found.calendars)
                                if (c.calendarIdentifier == *wanted)
                                    found.target = c;
                        if (!found.target)
                            found.target = folder.defaultCalendarForNewEvents();
                        return found;
                    };
                    auto future = control->store->run(job);
                    const Found found = co_await future;
                    if (!found.target) {
                        showWarning(LocalizedText("No calendar for new events"),
                                    LocalizedText("The calendar folder holds no calendar that can be written to."),
                                    WarningType::error, clock);
                        co_return;
                    }
                    Event created = event;
                    const UserCalendar user = UserCalendar::fromEKCalendar(*found.target);
                    created.calendarID = user.id;
                    created.color = user.color;
                    bool failed = false;
                    try {
                        auto creating = control->createEvent(created);
                        const QString id = co_await std::move(creating);
                        // The editor takes the event's calendar from the list: a
                        // calendar made since the list was read must be in it.
                        allCalendars.withLock([&](arch::IdentifiedArray<UserCalendar>& list) {
                            CalendarControl::mergeCalendars(found.calendars, list);
                        });
                        // Selects by the id that `createEvent` returned, not by the one generated
                        // above, and only after the calendar list was merged. When `createEvent`
                        // throws, both the list and the selection stay as they were.
                        selectedEvents.set({id});
                    } catch (const std::exception& error) {
                        qCCritical(lcPlannerDayEvents, "Error adding event: %s", error.what());
                        failed = true;
                    }
                    if (failed)
                        showWarning(LocalizedText("Error adding event"),
                                    LocalizedText("The calendar did not take the new event."), WarningType::error,
                                    clock);
                });
            },
            [&](const DeselectAllEvents&) {
                state.selectedEvents.set({});
                return E::none();
            },
            [&](const DeselectAllTasks&) {
                state.selectedTasks.set({});
                return E::none();
            },
            [&](const NewEventButtonTapped&) { return E::none(); },
            [&](const NewTaskButtonTapped&) { return E::none(); },
        },
        action);
}
