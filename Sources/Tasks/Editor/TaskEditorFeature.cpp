/*
 * Reduces the actions of the task editor. An edit typically changes the shown task in the state at
 * once and returns a save effect, which re-reads the stored task, sets the edited fields on it and
 * writes it back in its turn. The focused field links the steps: it decides whether a picked date
 * or time goes to the start, end, deadline or reminder, and which fields a change from the store
 * must leave alone. Moving a task to another project works the other way round: the store changes
 * first, then the editor loads the result.
 */
#include "Tasks/Editor/TaskEditorFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Schema/StoreError.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Tasks/Editor/TaskSaveQueue.h"
#include "Tasks/Editor/TaskTimeText.h"
#include "Tasks/TaskLog.h"
#include "Utilities/DateHelpers.h"

#include <cstdio>
#include <functional>
#include <tuple>
#include <utility>

VEL_ACTION_MEMBERS(TaskEditorFeature)
bool TaskEditorFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(TaskEditorFeature::State)

using E = arch::Effect<TaskEditorFeature::Action>;

namespace {

// Gives 24-hour text with leading zeros: five past nine reads "09:05" in the morning and "21:05"
// in the evening.
QString timeText(Date date)
{
    return date.toQDateTime().toString(QStringLiteral("HH:mm"));
}

// Where a failed write is told: log goes to the logging category, print writes the fixed text to
// stdout, and printWithDescription adds the exception's message to it.
enum class Report { log, print, printWithDescription, silent };

// With Report::log the text is a format string and needs one %s for the exception's message; the
// print kinds write it as it stands. It is a bare pointer read after the reducer has returned, so
// pass string literals. banner asks for a warning on screen whatever the error was.
struct Failure {
    Report report = Report::silent;
    const char* text = "";
    bool banner = false;
};

void reportFailure(const Failure& failure, const std::exception& error, const std::shared_ptr<arch::Clock>& clock)
{
    switch (failure.report) {
    case Report::log:
        qCCritical(lcTaskEditorFeature, failure.text, error.what());
        break;
    case Report::print:
        std::printf("%s\n", failure.text);
        break;
    case Report::printWithDescription:
        std::printf("%s%s\n", failure.text, error.what());
        break;
    case Report::silent:
        break;
    }
    // Stdout may be buffered when it isn't a terminal, so without the flush the message could show
    // up late.
    std::fflush(stdout);
    // A full disk or a read-only folder is said whatever the write: the user can act on it.
    const std::optional<LocalizedText> reason = StoreError::userReason(error);
    if (failure.banner || reason)
        showWarning(LocalizedText("Error updating task"), reason, WarningType::error, clock);
}

// Re-reads the stored task, changes the edited fields and writes it back, in
// turn with the other saves of the task. A task no longer stored is left alone.
E save(const QString& id, std::function<void(TaskDo&)> change, Failure failure)
{
    // The dependencies are read while the reducer runs and captured by value for the coroutine.
    // change also runs after the reducer has returned, so it must capture copies and no references
    // to the state or the action.
    const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
    const auto clock = arch::dependency<arch::MainQueueProvider>();
    return E::run([taskDB, clock, id, change, failure](arch::Send<TaskEditorFeature::Action>) -> QCoro::Task<> {
        TaskDatabase db = taskDB;
        TaskSaveQueue& queue = TaskSaveQueue::shared();
        // The turn is awaited before the read, so that reading, changing and writing belong to one
        // turn. Otherwise two saves of the same task could both start from the same stored values.
        TaskSaveQueue::Turn turn = queue.turn(id);
        co_await turn;
        try {
            std::optional<TaskDo> stored = co_await db.fetchTask(id);
            if (stored) {
                // Copied before change alters the task, so that updateTask receives it both as it
                // was read and as it was edited.
                const TaskDo base = *stored;
                change(*stored);
                co_await db.updateTask(*stored, base);
            }
        } catch (const std::exception& error) {
            reportFailure(failure, error, clock);
        }
        // Placed after the try block so that the turn is given back after a write, after a
        // std::exception and when the task was not found. Later saves of this id wait for it.
        queue.done(id);
    });
}

// Builds a whole new picker state around the date, so nothing from an earlier opening of the
// picker is carried over.
DatePickerFeature::State freshDatePicker(Date selected)
{
    return DatePickerFeature::State::withNewRange(selected);
}

Date now() { return arch::dependency<arch::DateProvider>()(); }

} // namespace

TaskEditorFeature::State::State(Date endPicker, std::optional<EditorField> focused, QString taskID, bool hovering,
                                std::optional<ProjectSelectionFeature::State> projectSelection, QString reminder,
                                Date startPicker, TaskDo t)
    : allProjects(SharedKey::allProjects()),
      datePickerState(freshDatePicker(arch::dependency<arch::DateProvider>()())),
      endTimePickerDate(endPicker),
      focusedField(focused),
      id(std::move(taskID)),
      isHoveringDelete(hovering),
      projectSelectionState(std::move(projectSelection)),
      reminderString(std::move(reminder)),
      selectedTasks(SharedKey::selectedTasks()),
      startTimePickerDate(startPicker),
      task(std::move(t))
{
    // Both texts hang on the start having a time here. A start at 09:00 and an end at 10:30 give
    // "09:00" and "10:30"; a start that is only a day sets neither.
    if (task.startDateIncludesTime) {
        startTimeString = task.startDate ? timeText(*task.startDate) : QString();
        endTimeString = task.endDate ? timeText(*task.endDate) : QString();
    }
}

QString TaskEditorFeature::reminderBody(Date date, Date current)
{
    return NotificationManager::reminderBody(date, current, QTimeZone::systemTimeZone());
}

void TaskEditorFeature::replaceReminderNotification(NotificationManager& manager, Date date, const TaskDo& task,
                                                    Date current)
{
    // The task's id is also the id of its notification. Removing the pending one first leaves the
    // task with just the new reminder, and the handlers that clear a reminder can find it by the
    // same id.
    manager.center->removePendingNotificationRequests({task.id});
    manager.scheduleNotification(task.title, manager.reminderBody(date, current), date, task.id,
                                 InterruptionLevel::timeSensitive);
}

// Turns the name of an interval into a rule that begins at the start date, or at the present
// moment if there is none. Case doesn't matter, so "Weekly" and "weekly" give the same rule; a
// name outside the four gives nullopt, which the caller takes as no change.
std::optional<Recurrence> TaskEditorFeature::recurrence(const QString& interval, std::optional<Date> startDate)
{
    const QString name = interval.toLower();
    const Date start = startDate.value_or(Date::now());
    for (const auto& [text, type] : {std::pair{"daily", RecurrenceType::daily}, std::pair{"weekly", RecurrenceType::weekly},
                                     std::pair{"monthly", RecurrenceType::monthly},
                                     std::pair{"yearly", RecurrenceType::yearly}})
        if (name == QLatin1String(text))
            return Recurrence::fromStartDate(type, start, 1);
    return std::nullopt;
}

// Merges three versions of the task field by field. A field takes the stored value only if the
// editor still shows the previous stored one and the user isn't typing in it. With notes "a"
// before and "b" stored now, a shown "a" becomes "b", while a shown "ax" stays because it was
// edited here.
TaskDo TaskEditorFeature::followStored(const TaskDo& shown, const TaskDo& previous, const TaskDo& stored,
                                       std::optional<EditorField> focused)
{
    // Typing in one time field holds back the start, the end and both flags together, so that a
    // change from the store can't replace half of the pair that the times are built from.
    QStringList typedIn;
    if (focused == EditorField::title)
        typedIn = {QStringLiteral("title")};
    else if (focused == EditorField::notes)
        typedIn = {QStringLiteral("notes")};
    else if (focused == EditorField::startTime || focused == EditorField::endTime)
        typedIn = {QStringLiteral("startDate"), QStringLiteral("startDateIncludesTime"), QStringLiteral("endDate"),
                   QStringLiteral("endDateIncludesTime")};
    // Names and field tuples are matched by position, so names must list the fields in the same
    // order as velFields; otherwise the wrong field would be held back while typing.
    const QStringList& names = VelCoreFields::names<TaskDo>();
    TaskDo merged = shown;
    // Calls take once for every position of the field tuples. The writes go through the tuple into
    // merged, and a field added to velFields is merged without a change here.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto mine = merged.velMutableFields();
        const auto before = previous.velFields();
        const auto now = stored.velFields();
        const auto take = [&](auto& field, const auto& was, const auto& is, std::size_t index) {
            if (field == was && !typedIn.contains(names[qsizetype(index)]))
                field = is;
        };
        (take(std::get<I>(mine), std::get<I>(before), std::get<I>(now), I), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(merged.velFields())>>{});
    return merged;
}

arch::Reducer<TaskEditorFeature::State, TaskEditorFeature::Action> TaskEditorFeature::body()
{
    // The core reducer is wrapped twice by ifLet because the project and recurrence selections
    // have optional states, present only once their row has been opened. The date picker's state
    // is no optional, so it is scoped directly below.
    arch::Reducer<State, Action> core = &TaskEditorFeature::reduce;
    auto withProjects = arch::ifLet<ProjectSelectionFeature>(core, &State::projectSelectionState,
                                                             arch::caseOf<Action, ProjectSelectionAction>());
    auto withRecurrence = arch::ifLet<RecurrenceSelectionFeature>(withProjects, &State::recurrenceSelectionState,
                                                                  arch::caseOf<Action, RecurrenceSelectionAction>());
    // The order matters: the binding reducer puts typed text into the state before the core
    // reducer saves it, and the date picker's reducer stores the picked date before the core
    // reducer reads it.
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        arch::scope<DatePickerFeature>(&State::datePickerState, arch::caseOf<Action, DatePickerAction>()),
        withRecurrence,
    });
}

arch::Effect<TaskEditorFeature::Action> TaskEditorFeature::reduce(State& state, const Action& action)
{
    // Schedules with the title the state holds at the moment of the call. It captures the state by
    // reference, so call it only while the reducer runs and not from an effect.
    const auto notify = [&](Date date) {
        auto manager = arch::dependency<NotificationManagerProvider>();
        replaceReminderNotification(*manager, date, state.task, now());
    };
    // Pressing a row that has the focus closes it and returns false; pressing another one moves
    // the focus there and returns true. Callers prepare the picker only on true.
    const auto toggle = [&](EditorField field) {
        if (state.focusedField == field) {
            state.focusedField.reset();
            return false;
        }
        state.focusedField = field;
        return true;
    };
    // A copy, because the effects run after the reducer has returned, when UpdateEditor may
    // already have put another task into the state.
    const QString id = state.id;
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>& a) {
                // Only the bound field: the other one may hold a value that another
                // device has since replaced in the store.
                const Failure failure{Report::log, "Error updating task bindings on SwiftData: %s"};
                if (a.is(QStringLiteral("task.title"))) {
                    const QString title = state.task.title;
                    return save(state.task.id, [title](TaskDo& t) { t.title = title; }, failure);
                }
                if (a.is(QStringLiteral("task.notes"))) {
                    const QString notes = state.task.notes;
                    return save(state.task.id, [notes](TaskDo& t) { t.notes = notes; }, failure);
                }
                // Other bound fields change in the state only and cause no write.
                return E::none();
            },
            [&](const ClearDeadlineButtonTapped&) {
                state.task.deadline.reset();
                return save(id, [](TaskDo& t) { t.deadline.reset(); }, {Report::log, "Error updating task deadline: %s"});
            },
            [&](const ClearReminderButtonTapped&) {
                state.reminderString.clear();
                state.task.reminder.reset();
                // A cleared reminder must not fire.
                arch::dependency<NotificationManagerProvider>()->center->removePendingNotificationRequests({id});
                return save(id, [](TaskDo& t) { t.reminder.reset(); t.hadChanges = true; },
                            {Report::log, "Error updating task reminder: %s"});
            },
            [&](const ClearRepeatButtonTapped&) {
                state.task.recurrence.reset();
                state.task.isRepeating = false;
                return save(id, [](TaskDo& t) { t.isRepeating = false; t.recurrence.reset(); t.hadChanges = true; },
                            {Report::log, "Error updating task repeat: %s"});
            },
            [&](const ClearStartDateButtonTapped&) {
                state.startTimeString.clear();
                state.task.startDate.reset();
                state.task.startDateIncludesTime = false;
                state.task.endDate.reset();
                // Must be read before the reset below, or it would be false in every case and the
                // pending notification would still fire for a task that has lost its date.
                const bool hadReminder = state.task.reminder.has_value();
                state.task.reminder.reset();
                if (hadReminder)
                    arch::dependency<NotificationManagerProvider>()->center->removePendingNotificationRequests({id});
                // The true at the end of the failure asks for the warning banner on any
                // std::exception here, not just on errors that have a reason for the user.
                return save(id,
                            [](TaskDo& t) {
                                t.startDate.reset();
                                t.startDateIncludesTime = false;
                                t.endDateIncludesTime = false;
                                t.endDate.reset();
                                t.reminder.reset();
                                t.hadChanges = true;
                            },
                            {Report::log, "Error updating task on SwiftData: %s", true});
            },
            [&](const ClearTimeButtonTapped&) {
                // The start date itself stays, and the cleared flag makes it count as a day
                // without a time. The end goes entirely.
                state.task.startDateIncludesTime = false;
                state.startTimeString.clear();
                state.task.endDateIncludesTime = false;
                state.endTimeString.clear();
                state.task.endDate.reset();
                return save(id,
                            [](TaskDo& t) {
                                t.startDateIncludesTime = false;
                                t.endDateIncludesTime = false;
                                t.endDate.reset();
                            },
                            {Report::log, "Error updating task times: %s", true});
            },
            [&](const CloseEditorAndUpdateProject&) {
                state.selectedTasks.set({});
                return E::none();
            },
            [&](const CloseSelectors&) {
                state.focusedField.reset();
                state.projectSelectionState.reset();
                return E::none();
            },
            [&](const DatePickerAction& a) {
                if (std::holds_alternative<DatePickerFeature::DateSelected>(a.action)) {
                    // The picker's action isn't read for a date; the date comes from the picker
                    // state, which the scoped reducer has updated by now. Without a field, the
                    // handler of DateSelected falls back on the focused row.
                    return E::send(DateSelected{state.datePickerState.selectedDate, std::nullopt});
                }
                if (std::holds_alternative<DatePickerFeature::UpdateStartTimeString>(a.action)) {
                    // Kept because applyStartTimeText changes the start in place, and the end then
                    // moves by the difference. Typing 10:30 over a start of 09:00 moves an end at
                    // 11:00 to 12:30.
                    const std::optional<Date> before = state.task.startDate;
                    TaskTimeText::applyStartTimeText(state.datePickerState.startTimeString, state.task,
                                                     arch::dependency<arch::CalendarProvider>());
                    if (before && state.task.startDate && state.task.endDate)
                        state.task.endDate = state.task.endDate->addingTimeInterval(
                            state.task.startDate->timeIntervalSince(*before));
                }
                return E::none();
            },
            [&](const DateSelected& a) {
                // A field named in the action wins over the focused one. If the result is neither
                // the deadline nor the start date, the date is dropped without a change.
                const std::optional<EditorField> target = a.field ? a.field : state.focusedField;
                if (target != EditorField::deadline && target != EditorField::startDate)
                    return E::none();
                std::optional<Date> reminder;
                std::optional<Date> endDate;
                Date date = a.date;
                if (target == EditorField::deadline) {
                    state.task.deadline = a.date;
                } else {
                    const std::optional<Date> before = state.task.startDate;
                    // The picker gives the start of the day: a start with a
                    // time of day keeps it on the new day.
                    if (before && state.task.startDateIncludesTime) {
                        // Takes the time of day from the old start and the day from the picker,
                        // both in the calendar's time zone. A start on 3 March at 14:30 moved to 5
                        // March becomes 5 March 14:30. If no such moment can be made, the picked
                        // date is used as it is.
                        const auto calendar = arch::dependency<arch::CalendarProvider>();
                        const QTime time = before->toQDateTime(calendar.timeZone).time();
                        if (const std::optional<Date> moved = TaskTimeText::atTimeOfDay(
                                a.date.toQDateTime(calendar.timeZone).date(), time.hour(), time.minute(),
                                time.second(), calendar.timeZone))
                            date = *moved;
                    }
                    state.task.startDate = date;
                    // The end keeps its distance from the start.
                    if (before && state.task.endDate) {
                        // Shifts the end by as much as the start moved. A start going from 3 March
                        // 14:30 to 5 March 14:30 moves by 48 hours, so an end on 3 March at 15:30
                        // lands on 5 March at 15:30, given no clock change between.
                        state.task.endDate = state.task.endDate->addingTimeInterval(date.timeIntervalSince(*before));
                        endDate = state.task.endDate;
                    }
                    // The reminder goes to the picked day and keeps its own time: 08:00 on 3 March
                    // becomes 08:00 on 5 March. Its notification is replaced as well, since the
                    // old one would still fire on the old day.
                    if (state.task.reminder) {
                        if (auto moved = TaskTimeText::combineTime(*state.task.reminder, a.date,
                                                                   arch::dependency<arch::CalendarProvider>())) {
                            state.task.reminder = *moved;
                            reminder = *moved;
                            notify(*moved);
                        }
                    }
                }
                // Closes the picker. The target was worked out above, so losing the focus doesn't
                // affect which field is saved.
                state.focusedField.reset();
                const bool deadline = target == EditorField::deadline;
                // The empty failure at the end keeps log and stdout quiet; an error with a reason
                // for the user still shows the warning.
                return save(id,
                            [deadline, date, reminder, endDate](TaskDo& t) {
                                // For a deadline, date is the picked date unchanged, as only the
                                // start branch adjusts it.
                                if (deadline) {
                                    t.deadline = date;
                                    return;
                                }
                                t.startDate = date;
                                // The moved reminder and end are stored with the start.
                                if (reminder)
                                    t.reminder = reminder;
                                if (endDate)
                                    t.endDate = endDate;
                            },
                            {});
            },
            [&](const DeadlineButtonTapped&) {
                if (toggle(EditorField::deadline))
                    state.datePickerState = freshDatePicker(state.task.deadline.value_or(now()));
                return E::none();
            },
            [&](const DeleteButtonHovered& a) {
                state.isHoveringDelete = a.hover;
                return E::none();
            },
            [&](const DeleteButtonTapped&) {
                // The panel loses its selection at once, before the task is in the trash. After a
                // successful delete CloseEditorAndUpdateProject empties the selection again, this
                // time with an animation.
                state.selectedTasks.set({});
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                return E::run([taskDB, id](arch::Send<Action> send) -> QCoro::Task<> {
                    TaskDatabase db = taskDB;
                    try {
                        co_await db.trashTask(id);
                    } catch (const std::exception& error) {
                        std::printf("Error deleting task: %s\n", error.what());
                        co_return;
                    }
                    send(CloseEditorAndUpdateProject{}, arch::Animation::spring(500));
                });
            },
            [&](const TimeSelected& a) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                // The same action serves three rows, and the focus tells them apart. A reminder
                // takes the picked moment whole, day included, while the start and end below use
                // only its time of day.
                if (state.focusedField == EditorField::reminder) {
                    state.task.reminder = a.date;
                    state.reminderString = timeText(a.date);
                    state.focusedField.reset();
                    notify(a.date);
                    // Copied out of the action, which the save may outlive.
                    const Date date = a.date;
                    return save(id, [date](TaskDo& t) { t.reminder = date; },
                                {Report::printWithDescription, "Failed to update reminder: "});
                }
                if (state.focusedField == EditorField::startTime && state.task.startDate) {
                    // Combines the picked time with the day the task already starts on: 16:45
                    // picked for a task on 3 March gives 3 March 16:45, whatever day the picker's
                    // value carries.
                    const std::optional<Date> moment = TaskTimeText::combineTime(a.date, *state.task.startDate, calendar);
                    if (!moment)
                        return E::none();
                    const Date before = *state.task.startDate;
                    state.task.startDate = *moment;
                    state.startTimeString = timeText(*moment);
                    state.task.startDateIncludesTime = true;
                    std::optional<Date> endDate;
                    if (state.task.endDate) {
                        // A start moved from 09:00 to 10:00 takes an end at 09:30 along to 10:30,
                        // so the length stays the same. The end's text follows only if the end has
                        // a time of its own.
                        state.task.endDate = state.task.endDate->addingTimeInterval(moment->timeIntervalSince(before));
                        endDate = state.task.endDate;
                        if (state.task.endDateIncludesTime)
                            state.endTimeString = timeText(*endDate);
                    }
                    const Date start = *moment;
                    return save(id,
                                [start, endDate](TaskDo& t) {
                                    t.startDate = start;
                                    t.startDateIncludesTime = true;
                                    if (endDate)
                                        t.endDate = endDate;
                                    t.hadChanges = true;
                                },
                                {Report::printWithDescription, "Failed to update start time: "});
                }
                if (state.focusedField == EditorField::endTime && state.task.startDate) {
                    // The end takes its day from the start: 17:15 picked for a task starting on 3
                    // March gives 3 March 17:15. This is why a task without a start date can't get
                    // an end time here.
                    const std::optional<Date> moment = TaskTimeText::combineTime(a.date, *state.task.startDate, calendar);
                    if (!moment)
                        return E::none();
                    state.task.endDate = *moment;
                    state.endTimeString = timeText(*moment);
                    state.task.endDateIncludesTime = true;
                    const Date end = *moment;
                    return save(id,
                                [end](TaskDo& t) {
                                    t.endDate = end;
                                    t.endDateIncludesTime = true;
                                    t.hadChanges = true;
                                },
                                {Report::printWithDescription, "Failed to update end time: "});
                }
                return E::none();
            },
            [&](const ProjectFieldPressed&) {
                // Unlike the rows that use toggle, a second press leaves the list open, and the
                // state it already has is kept rather than built again.
                if (state.focusedField != EditorField::projectSelection)
                    state.projectSelectionState = ProjectSelectionFeature::State(state.task.projectID);
                state.focusedField = EditorField::projectSelection;
                return E::none();
            },
            [&](const ProjectSelectionAction& a) {
                state.focusedField.reset();
                // The project list has a single action, so std::get can't fail. With a second one
                // it would throw std::bad_variant_access, and this handler would have to tell them
                // apart.
                const QString projectID = std::get<ProjectSelectionFeature::ProjectSelectionButtonAction>(a.action).projectID;
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                return E::run([taskDB, id, projectID](arch::Send<Action> send) -> QCoro::Task<> {
                    TaskDatabase db = taskDB;
                    std::optional<TaskDo> moved;
                    try {
                        // The shown task isn't changed beforehand. It is read again after the move
                        // and handed to UpdateEditor, so the editor shows the task as stored,
                        // including whatever the move changed in it.
                        co_await db.moveTask(id, projectID);
                        moved = co_await db.fetchTask(id);
                    } catch (const std::exception&) {
                        std::printf("Error trying to move task to another project.\n");
                        co_return;
                    }
                    // Nothing is sent if the task was no longer found after the move.
                    if (moved)
                        send(UpdateEditor{moved->id, *moved}, arch::Animation::spring(500));
                });
            },
            [&](const ReminderButtonTapped&) {
                toggle(EditorField::reminder);
                return E::none();
            },
            [&](const RecurrenceButtonTapped&) {
                // Opening the row builds a new selection state with the present interval, or none
                // for a task that doesn't repeat; closing the row drops that state.
                if (toggle(EditorField::recurrence)) {
                    std::optional<QString> interval;
                    if (state.task.recurrence)
                        interval = RecurrenceTypes::rawValue(state.task.recurrence->type);
                    state.recurrenceSelectionState = RecurrenceSelectionFeature::State(interval, state.task.startDate);
                } else {
                    state.recurrenceSelectionState.reset();
                }
                return E::none();
            },
            [&](const RecurrenceSelectionAction& a) {
                const QString interval = std::get<RecurrenceSelectionFeature::IntervalButtonTapped>(a.action).interval;
                // Read before the start is reset below, because the rule begins at this date.
                // Taken afterwards it would be empty, and the rule would begin at the present
                // moment instead.
                const std::optional<Date> oldStart = state.task.startDate;
                const std::optional<Recurrence> chosen = recurrence(interval, oldStart);
                // "Custom..." opens no repetition of its own here: the task keeps the one it has.
                if (!chosen)
                    return E::none();
                state.task.isRepeating = true;
                state.task.recurrence = chosen;
                // The start date lives on in the rule only: the task loses it here, and the save
                // removes it from the stored task in the same way.
                state.task.startDate.reset();
                state.task.startDateIncludesTime = false;
                return save(id,
                            [interval, oldStart](TaskDo& t) {
                                t.isRepeating = true;
                                t.recurrence = recurrence(interval, oldStart);
                                t.startDate.reset();
                                t.startDateIncludesTime = false;
                            },
                            {Report::printWithDescription, "Error updating task recurrence: "});
            },
            [&](const SetFocusedField& a) {
                state.focusedField = a.field;
                return E::none();
            },
            [&](const StartDateButtonTapped&) {
                state.focusedField.reset();
                state.focusedField = EditorField::startDate;
                // A task that has a start only gets its picker opened on that date, and nothing is
                // written.
                if (state.task.startDate) {
                    state.datePickerState = freshDatePicker(*state.task.startDate);
                    return E::none();
                }
                // Pressing the row of a task without a start already gives it one. The moment is
                // read once, so the picker, the shown task and the stored task get the same value.
                const Date current = now();
                state.datePickerState = freshDatePicker(current);
                state.task.startDate = current;
                return save(id, [current](TaskDo& t) { t.startDate = current; t.hadChanges = true; },
                            {Report::printWithDescription, "Error updating task start date: "});
            },
            [&](const UpdateEditor& a) {
                // The id and the task must change together: the saves of title and notes go by
                // state.task.id, most others by state.id.
                state.id = a.newTaskID;
                state.task = a.task;
                // The texts of the previous task go; the new task's are rebuilt next.
                state.startTimeString.clear();
                state.endTimeString.clear();
                state.reminderString.clear();
                // These actions fill a text only if the task has that time and don't empty it
                // otherwise. Without the clearing above, a task with no reminder would show the
                // reminder time of the task before it.
                return E::concatenate(E::send(UpdateStartTimeString{}), E::send(UpdateEndTimeString{}),
                                      E::send(UpdateReminderString{}));
            },
            [&](const UpdateReminderString&) {
                if (state.task.reminder)
                    state.reminderString = timeText(*state.task.reminder);
                return E::none();
            },
            [&](const UpdateEndTimeString&) {
                if (state.task.endDateIncludesTime)
                    state.endTimeString = timeText(state.task.endDate.value_or(now()));
                return E::none();
            },
            [&](const UpdateStartTimeString&) {
                if (state.task.startDateIncludesTime)
                    state.startTimeString = timeText(state.task.startDate.value_or(now()));
                return E::none();
            },
            [&](const UpdateTaskTimes& a) {
                state.task.startDate = a.startDate;
                state.task.endDate = a.endDate;
                state.task.startDateIncludesTime = true;
                state.task.endDateIncludesTime = true;
                // An existing reminder is set to the new start itself and doesn't keep its
                // distance: with a start moved to 10:00, it fires at 10:00. A task without a
                // reminder doesn't gain one.
                if (state.task.reminder) {
                    state.task.reminder = a.startDate;
                    notify(a.startDate);
                }
                const Date start = a.startDate;
                const Date end = a.endDate;
                return save(id,
                            [start, end](TaskDo& t) {
                                t.startDate = start;
                                t.endDate = end;
                                t.startDateIncludesTime = true;
                                t.endDateIncludesTime = true;
                                // Goes by the stored task and not by the shown one, so a reminder
                                // that has been removed from the store meanwhile isn't brought
                                // back.
                                if (t.reminder)
                                    t.reminder = start;
                            },
                            {Report::printWithDescription, "Error updating task times: "});
            },
            [&](const StoredTaskChanged& a) {
                // A change may concern a task other than the one now shown, for example after
                // UpdateEditor has switched tasks; merging it would mix the two.
                if (a.task.id != state.task.id)
                    return E::none();
                // Merged first, since the texts below are built from the result.
                state.task = followStored(state.task, a.previous, a.task, state.focusedField);
                // The texts of the times follow too, except the one being typed.
                const auto focused = state.focusedField;
                // Unlike UpdateStartTimeString, this also empties the text when the start has lost
                // its time. Rewriting it while it has the focus would overwrite what the user is
                // typing.
                if (focused != EditorField::startTime)
                    state.startTimeString = state.task.startDateIncludesTime && state.task.startDate
                        ? timeText(*state.task.startDate) : QString();
                if (focused != EditorField::endTime)
                    state.endTimeString = state.task.endDateIncludesTime && state.task.endDate
                        ? timeText(*state.task.endDate) : QString();
                state.reminderString = state.task.reminder ? timeText(*state.task.reminder) : QString();
                return E::none();
            },
            [&](const SaveTaskNotes&) {
                // Saves the notes as the state holds them at this moment; text typed later needs a
                // save of its own.
                const QString notes = state.task.notes;
                return save(state.task.id, [notes](TaskDo& t) { t.notes = notes; },
                            {Report::print, "Error updating task on SwiftData"});
            },
            [&](const SaveTaskTitle&) {
                const QString title = state.task.title;
                return save(state.task.id, [title](TaskDo& t) { t.title = title; },
                            {Report::print, "Error updating task on SwiftData"});
            },
        },
        action);
}
