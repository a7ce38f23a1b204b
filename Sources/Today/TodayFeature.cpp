/*
 * Drives the Today page as a reducer: actions change the state at once, and work that takes time
 * runs in effects that answer with further actions. Appearing fans out into the reminder pass,
 * calendar access, today's events and the new-features check. The shared selections of tasks and
 * events decide which editor is open, so adding, closing and deleting all write the task
 * selection. The reminder pass and the event refresh run as background tasks beside the store's
 * effects. Static helpers build the new task and its editor state and work out which days' tasks
 * the page needs.
 */
#include "Today/TodayFeature.h"

#include "Tasks/Editor/TaskSaveQueue.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/Cloud/Analytics/ViewTracker.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Schema/StoreError.h"
#include "Notifications/NotificationManager.h"
#include "Today/TodayTasks/DayTaskGrouping.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace {

using E = arch::Effect<TodayFeature::Action>;
const arch::Animation kListSpring = arch::Animation::spring(500);

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// The date is read when the state is built, so a page that lives past midnight keeps the old day
// until UpdateDay reaches the timeline; OnAppear sends it.
PlannerDayFeature::State TodayFeature::State::todayTimeline()
{
    return PlannerDayFeature::State(arch::dependency<arch::DateProvider>()(), 24, false, 60);
}

// Start and creation date are the same moment, and startDateIncludesTime stays false:
// DayTaskFilter rejects timed tasks, so a start with a time would keep the new task out of the
// list.
TaskDo TodayFeature::newInboxTask(const QString& id, Date now)
{
    return TaskDo(TaskDo::Arguments{
        .beforeDoneProjectID = std::nullopt,
        .beforeDoneSectionID = std::nullopt,
        .coins = 1,
        .creationDate = now,
        .completionDate = std::nullopt,
        .deadline = std::nullopt,
        .deletionDate = std::nullopt,
        .done = false,
        .endDate = std::nullopt,
        .endDateIncludesTime = false,
        .endRepeatDate = std::nullopt,
        .id = id,
        .index = 0,
        .isEncrypted = false,
        .isRepeating = false,
        .lastRepeatDate = std::nullopt,
        .notes = QString(),
        .priority = 1,
        .projectID = Project::inboxID,
        .recurrence = std::nullopt,
        .reminder = std::nullopt,
        .sectionID = Project::inboxID,
        .startDate = now,
        .startDateIncludesTime = false,
        .title = QString(),
    });
}

// The editor state carries the task's id beside the task itself; AddTaskFailed and FinishTaskEdit
// read that id to tell which task the editor is on.
TaskEditorFeature::State TodayFeature::editorState(const TaskDo& task, Date now)
{
    return TaskEditorFeature::State(now, std::nullopt, task.id, false, std::nullopt, QString(), now, task);
}

// Starts from the list's own span and adds today's unless one span already covers it. On 10 March,
// "tomorrow" gives 11 March and then 10 March, two spans, while "thisWeek" runs from 10 March to
// the start of 18 March and stays a single one. "overdue" and "allTasks" have no span, so the
// result is empty, which means any day may be needed.
std::optional<QList<DateSpan>> TodayFeature::shownTaskSpans(const QString& option, Date now, const QTimeZone& zone)
{
    std::optional<QList<DateSpan>> list = DayTaskFilter{option, now, now, zone}.spans();
    if (!list)
        return std::nullopt;
    // The timeline shows today's timed tasks, whatever the list shows.
    const std::optional<QList<DateSpan>> today = DayTaskFilter{QStringLiteral("today"), now, now, zone}.spans();
    // The dereference relies on the rule for "today" having a span in every case.
    for (const DateSpan& span : *today)
        if (!std::any_of(list->cbegin(), list->cend(), [&](const DateSpan& s) {
                return !(span.start < s.start) && !(s.end < span.end);
            }))
            list->append(span);
    return list;
}

std::optional<QList<DateSpan>> TodayFeature::firstPageTaskSpans()
{
    if (SharedKey::selectedPage().value().kind() != Panel::Kind::today)
        return std::nullopt;
    return shownTaskSpans(TodayDisplayOptions::selected().value(), arch::dependency<arch::DateProvider>()(),
                          arch::dependency<arch::CalendarProvider>().timeZone);
}

QString TodayFeature::reminderBody(Date reminder, Date now, const QTimeZone& zone)
{
    return NotificationManager::reminderBody(reminder, now, zone);
}

// Runs in a fixed order: fetch the tasks, drop their pending requests, then add a request for each
// reminder still ahead. A completed or deleted task that was fetched therefore loses its request
// and gets none back. The parameters are taken by value because the coroutine is suspended during
// the fetch and must own what it uses afterwards.
QCoro::Task<> TodayFeature::scheduleTaskReminders(TaskDatabase taskDB, std::shared_ptr<NotificationCenter> center,
                                                  std::function<Date()> now, QTimeZone zone)
{
    // Only the tasks the pass touches are read: those of pending requests and
    // those reminded ahead (not all 50,000 while the start-up load waits).
    QStringList pendingIDs;
    for (const NotificationRequest& pending : center->pendingNotificationRequests())
        pendingIDs.append(pending.identifier);
    TaskDatabase::Tasks tasks;
    try {
        tasks = co_await taskDB.fetchRemindedTasks(pendingIDs, now());
    } catch (const std::exception&) {
        // Nothing was removed: the reminders already pending stay.
        printLine(QStringLiteral("Error setting up notifications"));
        co_return;
    }
    // Task reminders live under their task's id; every other request is someone else's.
    QStringList taskReminders;
    // The pending requests are read again because the list may have changed while the fetch was
    // awaited.
    for (const NotificationRequest& pending : center->pendingNotificationRequests())
        if (tasks.contains(pending.identifier))
            taskReminders.append(pending.identifier);
    // Removal has to come before the loop below: the new requests use the same task ids and would
    // be removed with the old ones.
    if (!taskReminders.isEmpty())
        center->removePendingNotificationRequests(taskReminders);
    for (const TaskDo& task : tasks) {
        if (!task.reminder || task.projectID == Project::deletedID || task.projectID == Project::completedID)
            continue;
        // The clock is read anew for each task, so a reminder that falls due during the loop is
        // skipped. A reminder equal to the current moment is skipped as well.
        const Date current = now();
        if (!(*task.reminder > current))
            continue;
        QDateTime moment = task.reminder->toQDateTime(zone);
        moment.setTime(QTime(moment.time().hour(), moment.time().minute())); // the start of its minute
        NotificationRequest request;
        request.identifier = task.id;
        request.content.title = task.title;
        request.content.body = reminderBody(*task.reminder, current, zone);
        request.content.interruptionLevel = InterruptionLevel::timeSensitive;
        request.trigger = NotificationTrigger::matching(moment);
        center->add(request);
    }
}

// Each ifLet wraps the reducer before it, so withSelector already contains reduce and the three
// optional children. Listing core in combine as well would handle every action twice. The planner
// day is not optional, so it uses scope.
arch::Reducer<TodayFeature::State, TodayFeature::Action> TodayFeature::body()
{
    arch::Reducer<State, Action> core = &TodayFeature::reduce;
    auto withEventEditor =
        arch::ifLet<EventEditorFeature>(core, &State::eventEditorState, arch::caseOf<Action, EventEditorAction>());
    auto withTaskEditor = arch::ifLet<TaskEditorFeature>(withEventEditor, &State::taskEditorState,
                                                         arch::caseOf<Action, TaskEditorAction>());
    auto withSelector = arch::ifLet<TodayDisplayOptionSelectorFeature>(
        withTaskEditor, &State::displayOptionSelectorState, arch::caseOf<Action, DisplayOptionSelectorAction>());
    return arch::combine<State, Action>(
        {arch::bindingReducer<State, Action>(),
         arch::scope<PlannerDayFeature>(&State::plannerDayState, arch::caseOf<Action, PlannerDayAction>()),
         withSelector});
}

// std::visit needs a handler for each action type, so a new action without one fails to compile.
// The state reference is good only for the duration of the call; effects capture copies of what
// they need.
arch::Effect<TodayFeature::Action> TodayFeature::reduce(State& state, const Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const EventEditorAction&) { return E::none(); },
            [&](const PlannerDayAction&) { return E::none(); },
            [&](const TaskEditorAction&) { return E::none(); },
            [&](const DisplayOptionSelectorAction&) {
                // The option tap is the selector's only action, so any action from it closes the
                // sheet. The selector's state is left in place; TitleButtonTapped replaces it.
                state.showDisplayOptionsSheet = false;
                return E::none();
            },
            [&](const AddTaskButtonTapped&) {
                const Date now = arch::dependency<arch::DateProvider>()();
                const QString id = arch::dependency<arch::UUIDProvider>()();
                const TaskDo task = newInboxTask(id, now);
                // Selection and editor are set before the task is stored, so the user can type at
                // once. If the selection change is handled while the task is not yet in allTasks,
                // OnSelectedTasksChange finds nothing and leaves this editor open.
                state.selectedTasks.withLock([&](QStringList& selected) { selected = QStringList{id}; });
                state.taskEditorState = editorState(task, now);
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                return E::run([taskDB, task](arch::Send<Action> send) -> QCoro::Task<> {
                    TaskDatabase db = taskDB;
                    // The outcome is kept in locals and sent after the try block, so an exception
                    // thrown while sending is not taken for a failed store.
                    bool stored = true;
                    QString reason;
                    try {
                        co_await db.addTask(task.id, task, Project::inboxID, true);
                    } catch (const std::exception& error) {
                        stored = false;
                        reason = StoreError::userReason(error).value_or(LocalizedText()).key;
                    }
                    if (stored) {
                        send(TaskEditorAction{TaskEditorFeature::UpdateEditor{task.id, task}});
                    } else {
                        printLine(QStringLiteral("Error trying to add new task to inbox via dashboard."));
                        send(AddTaskFailed{task.id, reason});
                    }
                });
            },
            [&](const AddTaskFailed& a) {
                // The editor must not stay open on a task that was never stored.
                if (state.taskEditorState && state.taskEditorState->id == a.id)
                    state.taskEditorState.reset();
                state.selectedTasks.withLock([&](QStringList& selected) { selected.removeAll(a.id); });
                showWarning(LocalizedText(QStringLiteral("Error adding task")),
                            LocalizedText(a.reason.isEmpty() ? QStringLiteral("The new task could not be saved.")
                                                             : QStringLiteral("The new task could not be saved. ")
                                                                 + a.reason),
                            WarningType::error);
                return E::none();
            },
            [&](const CloseEditor&) {
                state.showDisplayOptionsSheet = false;
                return E::send(FinishTaskEdit{}, kListSpring);
            },
            [&](const FinishTaskEdit&) {
                // The id has to be read before the editor state is reset, because the check after
                // the saves needs it. With no editor open the selections are still cleared but no
                // check runs.
                const std::optional<QString> id =
                    state.taskEditorState ? std::optional<QString>(state.taskEditorState->id) : std::nullopt;
                state.selectedTasks.withLock([](QStringList& selected) { selected.clear(); });
                state.taskEditorState.reset();
                state.selectedEvents.withLock([](QStringList& selected) { selected.clear(); });
                if (!id)
                    return E::none();
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                return E::run([taskDB, id = *id](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        co_await TaskSaveQueue::deleteIfEmptyAfterSaves(taskDB, id);
                    } catch (const std::exception& error) {
                        printLine(QStringLiteral("Error checking for task details for deletion: ") + errorText(error));
                    }
                });
            },
            [&](const OnAppear&) {
                state.currentProject.withLock([](std::optional<QString>& project) { project.reset(); });
                auto tracker = arch::dependency<ViewTrackerProvider>();
                auto calendar = arch::dependency<CalendarControlProvider>();
                // The provider is kept rather than a date, so the day sent to the timeline is read
                // after the access request has returned, which may be on the other side of
                // midnight.
                const auto now = arch::dependency<arch::DateProvider>();
                return E::run([tracker, calendar, now](arch::Send<Action> send) -> QCoro::Task<> {
                    {
                        // The inner block ends the dependency scope before the first co_await, so
                        // it is not held across a suspension.
                        const arch::DependencyScope scope(*send.dependencies());
                        tracker->trackScreen(ViewTracker::ViewName::today);
                    }
                    send(SetupNotifications{});
                    // Turns false only when the request throws. The event refresh is then left
                    // out, but the timeline's day and the new-features check still go ahead.
                    bool asked = true;
                    try {
                        co_await calendar->requestAccess();
                    } catch (const std::exception& error) {
                        asked = false;
                        printLine(QStringLiteral("Error updating events: ") + errorText(error));
                    }
                    if (asked)
                        send(UpdateEvents{}, kListSpring);
                    // After midnight the timeline moves on to the new day.
                    send(PlannerDayAction{PlannerDayFeature::UpdateDay{now()}});
                    send(UpdateNewFeaturesValues{});
                });
            },
            [&](const OnSelectedEventsChange&) {
                const QStringList selected = state.selectedEvents.value();
                if (selected.size() != 1) {
                    state.eventEditorState.reset();
                    state.showEventEditorSheet = false;
                    return E::none();
                }
                // The selection names an occurrence; the system store is asked for its event, so an
                // occurrence of an online account, or one the store no longer holds, opens nothing.
                const arch::IdentifiedArray<Event> events = SharedKey::allEvents().value();
                const Event* entry = events.byId(selected.first());
                if (!entry || !entry->source.isAppleCalendar())
                    return E::none();
                auto calendar = arch::dependency<CalendarControlProvider>();
                // The entry is copied into the effect because the pointer leads into the local
                // events array, which is gone when this case returns.
                return E::run([calendar, entry = *entry](arch::Send<Action> send) -> QCoro::Task<> {
                    const std::optional<Event> stored = co_await calendar->event(entry.eventID);
                    // The stored event only confirms that the store still holds it; the editor
                    // gets the selected occurrence, whose id SelectedEventFound compares with the
                    // selection.
                    if (stored)
                        send(SelectedEventFound{entry});
                }).cancellable(QStringLiteral("TodayFeature.selectedEvent"), true);
            },
            [&](const SelectedEventFound& a) {
                // Only while that event is still the one selected; a fresh editor each time.
                if (state.selectedEvents.value() != QStringList{a.event.id})
                    return E::none();
                // An answer can arrive late, since clearing the selection does not stop a lookup
                // already running; the check above drops it. The state is set before UpdateEditor
                // is sent because the event editor's reducer works on that optional state.
                state.eventEditorState = EventEditorFeature::State(a.event);
                state.showEventEditorSheet = true;
                return E::send(EventEditorAction{EventEditorFeature::UpdateEditor{}});
            },
            [&](const OnShownEventStored&) {
                // The shared file holds other times for the event the editor shows (moved or
                // resized in the timeline): the editor takes them over. Only the shown times
                // change, so nothing is written back.
                if (!state.eventEditorState)
                    return E::none();
                const arch::IdentifiedArray<Event> events = SharedKey::allEvents().value();
                if (const Event* stored = events.byId(state.eventEditorState->event.id))
                    state.eventEditorState->takeTimes(*stored);
                return E::none();
            },
            [&](const OnSelectedTasksChange&) {
                const QStringList selected = state.selectedTasks.value();
                if (selected.size() != 1) {
                    state.taskEditorState.reset();
                    return E::none();
                }
                const arch::IdentifiedArray<TaskDo> tasks = state.allTasks.value();
                const TaskDo* task = tasks.byId(selected.first());
                if (!task)
                    return E::none();
                // An editor that is already open keeps its state, and UpdateEditor below hands it
                // the selected task; only a closed one gets a new state.
                if (!state.taskEditorState)
                    state.taskEditorState = editorState(*task, arch::dependency<arch::DateProvider>()());
                return E::send(TaskEditorAction{TaskEditorFeature::UpdateEditor{task->id, *task}});
            },
            [&](const SetupNotifications&) {
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                const auto center = arch::dependency<NotificationManagerProvider>()->center;
                const auto now = arch::dependency<arch::DateProvider>();
                const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
                auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
                // Outside the store's effects: leaving the page does not stop it.
                tasks->run(arch::TaskPriority::utility, QStringLiteral("todayReminders"),
                           [taskDB, center, now, zone]() -> QCoro::Task<> {
                               return scheduleTaskReminders(taskDB, center, now, zone);
                           });
                return E::none();
            },
            [&](const UpdateEvents&) {
                auto calendar = arch::dependency<CalendarControlProvider>();
                const Date now = arch::dependency<arch::DateProvider>()();
                auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
                tasks->run(arch::TaskPriority::userInitiated, QStringLiteral("todayEvents"),
                           [calendar, now]() -> QCoro::Task<> {
                               const QList<Date> days{now};
                               try {
                                   co_await calendar->refreshEvents(days);
                               } catch (const std::exception&) {
                                   // Not awaited nor reported: the page shows what the event file holds.
                               }
                           });
                return E::none();
            },
            [&](const UpdateNewFeaturesValues&) {
                const QString version = QCoreApplication::applicationVersion();
                // An empty version would differ from a stored one and raise the notice for no
                // reason.
                if (version.isEmpty())
                    return E::none();
                // The test is for difference, not for a newer version: with "2.1" stored, running
                // "2.0" shows the notice too. The stored value is not changed here.
                if (version != state.userInfo.value().updateNotification)
                    state.showNewFeatures.withLock([](bool& show) { show = true; });
                return E::none();
            },
            [&](const DeleteKeyPressed&) {
                const QStringList selected = state.selectedTasks.value();
                if (selected.isEmpty())
                    return E::none();
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                // A copy of the shared handle, because the effect outlives the state reference and
                // clears the selection through it.
                auto selection = state.selectedTasks;
                return E::run([taskDB, selected, selection](arch::Send<Action>) -> QCoro::Task<> {
                    TaskDatabase db = taskDB;
                    // Tasks are trashed one after another and the first failure ends the run. If
                    // the third of five fails, two are already trashed and the selection keeps all
                    // five ids.
                    try {
                        for (const QString& id : selected)
                            co_await db.trashTask(id);
                    } catch (const std::exception& error) {
                        printLine(QStringLiteral("Error deleting selected tasks: ") + errorText(error));
                        co_return;
                    }
                    selection.withLock([](QStringList& ids) { ids.clear(); });
                });
            },
            [&](const TitleButtonTapped&) {
                state.displayOptionSelectorState = TodayDisplayOptionSelectorFeature::State{};
                state.showDisplayOptionsSheet = true;
                return E::none();
            },
        },
        action);
}
