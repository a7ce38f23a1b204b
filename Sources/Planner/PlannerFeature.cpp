/*
 * Reduces the planner page's actions to state changes and follow-up effects, and passes the child
 * features' actions to their own reducers. A date change is written to the shared selected date
 * first and then sent on as an action to the day page or the week board. The shared lists of
 * selected events and tasks drive the editors: exactly one id opens an editor, any other number
 * closes it. Closing a task editor through these handlers also starts a check that deletes the
 * task if it was left empty, so the editor state has to be copied before it is reset.
 */
#include "Planner/PlannerFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Planner/PlannerGeometry.h"
#include "Planner/PlannerLog.h"
#include "Tasks/Editor/TaskSaveQueue.h"

#include <VelCore/Models/Project.h>

namespace {
const arch::Animation kPlannerSpring = arch::Animation::spring(150);

// A task left without a title or notes when its editor closes was never
// meant: it goes, once the editor's saves of it have ended.
arch::Effect<PlannerFeature::Action> discardIfEmpty(const std::optional<TaskEditorFeature::State>& editor)
{
    // With no editor open there is no task to check, so callers can pass their copy without
    // testing it first.
    if (!editor)
        return arch::Effect<PlannerFeature::Action>::none();
    // The database handle and the id are taken by value now, because the page's editor state has
    // already been reset when the coroutine runs.
    const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
    return arch::Effect<PlannerFeature::Action>::run(
        [taskDB, id = editor->id](arch::Send<PlannerFeature::Action>) -> QCoro::Task<> {
            try {
                co_await TaskSaveQueue::deleteIfEmptyAfterSaves(taskDB, id);
            } catch (const std::exception& error) {
                // A failed check is only logged; the page gets no action back from this effect,
                // whatever the outcome.
                qCCritical(lcPlannerTask, "Error checking for task details for deletion: %s", error.what());
            }
        });
}
} // namespace

// The value lives under an in-memory key and starts as no project; holders that use the same key
// share it.
arch::Shared<std::optional<QString>> PlannerFeature::currentProjectKey()
{
    return {arch::InMemoryKey<std::optional<QString>>(QStringLiteral("currentProject")), std::nullopt};
}

DatePickerFeature::State PlannerFeature::pickerState(Date selectedDate, arch::Shared<Date> end, arch::Shared<Date> start)
{
    // Fields are set one by one so that the picker starts from the same look each time: hidden,
    // without a time, on the current month and with an empty title.
    DatePickerFeature::State picker(selectedDate, std::move(end), std::move(start));
    picker.appearance = DatePickerAppearance::light;
    picker.clearButtonState = ClearButton::State{};
    picker.currentMonthDifference = 0;
    picker.includeTimeSelected = false;
    picker.monthTitle.clear();
    picker.pickerVisibility = false;
    return picker;
}

PlannerFeature::State::State() : datePickerState(Date(), arch::Shared<Date>(Date()), arch::Shared<Date>(Date())) {}

PlannerFeature::State::State(std::optional<EventEditorFeature::State> eventEditor, double height)
    : datePickerState(Date(), arch::Shared<Date>(Date()), arch::Shared<Date>(Date())),
      eventEditorState(std::move(eventEditor)),
      hourHeight(height)
{
    // The clock is read once, so the picker, the day page and the week board all start from the
    // same instant.
    const Date now = arch::dependency<arch::DateProvider>()();
    // Not tied to the display range until the page has appeared.
    datePickerState = pickerState(now, arch::Shared<Date>(now), arch::Shared<Date>(now));
    plannerDayState = PlannerDayFeature::State(now, 20, true, height);
    plannerWeekState.day = now;
    plannerWeekState.hourHeight = height;
    plannerWeekState.id = arch::dependency<arch::UUIDProvider>()();

    const auto calendar = PlannerWeekFeature::boardCalendar();
    const Date weekStart = PlannerWeekFeature::startOfWeek(*selectedDate, calendar);
    displayStartDate.set(weekStart);
    // The range includes both ends: a week starting on the 3rd ends on the 9th, six days later.
    displayEndDate.set(PlannerGeometry::addingDays(weekStart, 6, calendar));
}

arch::BindingAction<PlannerFeature::State> PlannerFeature::selectedDateBinding(Date date)
{
    // Writes through the shared key, so every holder sees the page turn.
    struct Setter {
        // The binding assigns to whatever its accessor returns. This small proxy turns that
        // assignment into a set on the shared date, where a plain reference would need a field in
        // the state to point at.
        arch::Shared<Date> shared;
        Setter& operator=(const Date& value)
        {
            shared.set(value);
            return *this;
        }
    };
    return arch::BindingAction<State>::make(QStringLiteral("selectedDate"),
                                            [](State& s) { return Setter{s.selectedDate}; }, date);
}

TaskDo PlannerFeature::newTask(const QString& id, Date now, Date day)
{
    // The day becomes the start date without a time, and the inbox id serves as both project and
    // section. The id comes from the caller, which needs it for the selection and the editor as
    // well.
    return TaskDo(TaskDo::Arguments{
        .coins = 1,
        .creationDate = now,
        .id = id,
        .index = 0,
        .isRepeating = false,
        .priority = 1,
        .projectID = Project::inboxID,
        .sectionID = Project::inboxID,
        .startDate = day,
        .startDateIncludesTime = false,
    });
}

Date PlannerFeature::steppedDate(Date date, PlannerLayout layout, int direction, const arch::CalendarValue& calendar)
{
    // The direction is a sign: in a layout other than Day, -1 gives 7 * -1, so the 19th becomes
    // the 12th.
    const int days = layout == PlannerLayout::day ? 1 : 7;
    return PlannerGeometry::addingDays(date, days * direction, calendar);
}

arch::Reducer<PlannerFeature::State, PlannerFeature::Action> PlannerFeature::body()
{
    // Each editor's state is optional, so its reducer is attached with ifLet around the page's own
    // reducer, unlike the picker, day and week states below, which always exist and are scoped
    // directly.
    auto own = arch::ifLet<TaskEditorFeature>(
        arch::ifLet<EventEditorFeature>(arch::Reducer<State, Action>(&PlannerFeature::reduce),
                                              &State::eventEditorState, arch::caseOf<Action, EventEditorAction>()),
        &State::taskEditorState, arch::caseOf<Action, TaskEditorAction>());
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        arch::scope<DatePickerFeature>(&State::datePickerState, arch::caseOf<Action, DatePickerAction>()),
        arch::scope<PlannerDayFeature>(&State::plannerDayState, arch::caseOf<Action, PlannerDayAction>()),
        arch::scope<PlannerWeekFeature>(&State::plannerWeekState, arch::caseOf<Action, PlannerWeekAction>()),
        own,
    });
}

arch::Effect<PlannerFeature::Action> PlannerFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    using Week = PlannerWeekFeature;
    // Every layout but Day shows the week board, so a move there moves the board.
    auto moveTo = [&](Date date, PlannerLayout layout) {
        // This only sends the move and leaves the selected date alone; callers set that themselves
        // beforehand.
        if (layout == PlannerLayout::day)
            return E::send(PlannerDayAction{PlannerDayFeature::UpdateDay{date}});
        return E::send(PlannerWeekAction{Week::UpdateWeekDays{date}});
    };
    auto step = [&](int direction) {
        const PlannerLayout layout = *state.plannerLayout;
        const Date next = steppedDate(*state.selectedDate, layout, direction, arch::dependency<arch::CalendarProvider>());
        // The new date is stored before the move is sent, so the next step counts from it: two
        // steps forward by week from the 5th give the 12th and then the 19th.
        state.selectedDate.set(next);
        return moveTo(next, layout);
    };
    // There is no catch-all handler, so an action added to the variant without a lambda here fails
    // to compile. Actions that only concern a child are listed with an empty effect for that
    // reason.
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const DatePickerAction& a) {
                // A picked date goes through the same action as any other day choice, which keeps
                // the comparison and both updates in one place.
                if (const auto* picked = std::get_if<DatePickerFeature::DateSelected>(&a.action))
                    return E::send(NewDaySelected{picked->date});
                return E::none();
            },
            [&](const EventEditorAction&) { return E::none(); },
            [&](const NewDaySelected& a) {
                // Choosing the date already selected ends here, without a write or an update to
                // either view.
                if (a.date == *state.selectedDate)
                    return E::none();
                state.selectedDate.set(a.date);
                // Both views are told, whatever the layout, so the one not on show already has the
                // right day when the layout changes.
                return E::concatenate(E::send(PlannerWeekAction{Week::UpdateWeekDays{a.date}}),
                                      E::send(PlannerDayAction{PlannerDayFeature::UpdateDay{a.date}}));
            },
            [&](const PlannerDayAction&) { return E::none(); },
            [&](const PlannerDaysAction&) { return E::none(); },
            [&](const PlannerWeekAction&) { return E::none(); },
            [&](const TaskEditorAction&) { return E::none(); },
            [&](const UpdatePlannerLayout& a) {
                state.plannerLayout.set(a.newLayout);
                state.showPlannerLayoutSelection = false;
                return E::none();
            },
            [&](const BackgroundTapped&) {
                // The copy has to be made before the reset below; afterwards the state would be
                // empty and the check for an empty task would do nothing.
                const std::optional<TaskEditorFeature::State> closed = state.taskEditorState;
                state.eventEditorState.reset();
                state.taskEditorState.reset();
                state.draggedEvents.set({});
                state.selectedEvents.set({});
                state.selectedTasks.set({});
                // The check is merged and not chained, so the board's animated response doesn't
                // wait for pending saves or the database.
                return E::merge(E::send(PlannerWeekAction{Week::BackgroundTapped{}}, kPlannerSpring),
                                discardIfEmpty(closed));
            },
            [&](const CalendarSelectionButtonTapped&) {
                // Opening one of the two selectors closes the other, here and in the layout
                // button's handler, so these buttons never leave both open.
                state.showCalendarSelection = !state.showCalendarSelection;
                state.showPlannerLayoutSelection = false;
                return E::none();
            },
            [&](const CloseSelectors&) {
                state.showDatePicker = false;
                return E::none();
            },
            [&](const FinishEdits&) {
                // This clears the same editors and selections as a background tap, but also lowers
                // both sheet flags and sends nothing to the week board.
                const std::optional<TaskEditorFeature::State> closed = state.taskEditorState;
                state.eventEditorState.reset();
                state.taskEditorState.reset();
                state.showEventEditorSheet = false;
                state.showTaskEditorSheet = false;
                state.draggedEvents.set({});
                state.selectedEvents.set({});
                state.selectedTasks.set({});
                return discardIfEmpty(closed);
            },
            [&](const NextButtonTapped&) { return step(+1); },
            [&](const PreviousButtonTapped&) { return step(-1); },
            [&](const RequestCalendarAccess&) {
                auto control = arch::dependency<CalendarControlProvider>();
                return E::run([control](arch::Send<Action>) -> QCoro::Task<> {
                    auto request = control->requestAccess();
                    co_await std::move(request); // the page shows what the shared file holds either way
                });
            },
            [&](const OnAppear&) {
                state.currentProject.set(std::nullopt);
                // The picker is rebuilt whole, now holding the shared display range in place of
                // the separate dates it was constructed with. Its selected date returns to the
                // current time, not to the page's selected date.
                state.datePickerState = pickerState(arch::dependency<arch::DateProvider>()(), state.displayEndDate,
                                                    state.displayStartDate);
                return E::none();
            },
            [&](const OnSelectedDateChange&) {
                // The picker keeps a date of its own, so a change made elsewhere, such as by the
                // next button, has to be copied into it.
                state.datePickerState.selectedDate = *state.selectedDate;
                return E::none();
            },
            [&](const OnSelectedEventsChange&) {
                const QStringList ids = *state.selectedEvents;
                // None or several selected events leave nothing single to edit: going from one id
                // to two closes the editor just as clearing the selection does.
                if (ids.size() != 1) {
                    state.showEventEditorSheet = false;
                    state.eventEditorState.reset();
                    return E::none();
                }
                const auto events = state.allEvents.value();
                const Event* event = events.byId(ids.first());
                // An id not found among the loaded events leaves the sheet flag and any open
                // editor as they were.
                if (!event)
                    return E::none();
                state.showEventEditorSheet = true;
                // For the event already being edited only the times are taken over. Building a new
                // state here, as is done below for a different event, would replace whatever else
                // the editor holds.
                if (state.eventEditorState && state.eventEditorState->event.id == event->id) {
                    // Moved or resized in the grid meanwhile: the open editor shows the new times.
                    state.eventEditorState->takeTimes(*event);
                    return E::none();
                }
                state.eventEditorState = EventEditorFeature::State(*event);
                return E::send(EventEditorAction{EventEditorFeature::UpdateEditor{}});
            },
            [&](const OnSelectedTasksChange&) {
                const QStringList ids = *state.selectedTasks;
                if (ids.size() != 1) {
                    // Copied before the reset, so that deselecting a task, or selecting a second
                    // one, can still check the one whose editor closes.
                    const std::optional<TaskEditorFeature::State> closed = state.taskEditorState;
                    state.showTaskEditorSheet = false;
                    state.taskEditorState.reset();
                    return discardIfEmpty(closed);
                }
                const auto tasks = state.allTasks.value();
                const TaskDo* task = tasks.byId(ids.first());
                if (!task)
                    return E::none();
                // An editor state that already exists is kept, as it is right after a new task is
                // made; the update sent below hands it the selected id and the task's stored
                // contents.
                if (!state.taskEditorState) {
                    const Date now = arch::dependency<arch::DateProvider>()();
                    state.taskEditorState =
                        TaskEditorFeature::State(now, std::nullopt, ids.first(), false, std::nullopt, QString(), now, *task);
                }
                state.showTaskEditorSheet = true;
                return E::send(TaskEditorAction{TaskEditorFeature::UpdateEditor{ids.first(), *task}});
            },
            [&](const SelectPlannerLayoutButtonTapped&) {
                state.showPlannerLayoutSelection = !state.showPlannerLayoutSelection;
                state.showCalendarSelection = false;
                return E::none();
            },
            [&](const TodayButtonTapped&) {
                const Date now = arch::dependency<arch::DateProvider>()();
                // The date is set even if the page is already on today, and the move is sent
                // regardless, unlike a day chosen in the picker.
                state.selectedDate.set(now);
                return moveTo(now, *state.plannerLayout);
            },
            [&](const UpdatePlanner&) { return E::send(RequestCalendarAccess{}); },
            [&](const NewTaskButtonTapped&) {
                // A task of the day shown, open in the editor at once while the store takes it.
                const Date now = arch::dependency<arch::DateProvider>()();
                // The id is made here and not by the store, so the selection, the editor and the
                // stored record all refer to the same task before the save has finished.
                const QString id = arch::dependency<arch::UUIDProvider>()();
                const TaskDo task = newTask(id, now, *state.selectedDate);
                // The event editor and its selection are cleared first, so the new task's editor
                // is the only one open.
                state.eventEditorState.reset();
                state.showEventEditorSheet = false;
                state.selectedEvents.set({});
                state.selectedTasks.set({id});
                state.taskEditorState =
                    TaskEditorFeature::State(now, std::nullopt, id, false, std::nullopt, QString(), now, task);
                state.showTaskEditorSheet = true;
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                return E::run([taskDB, task](arch::Send<Action> send) -> QCoro::Task<> {
                    // Captures are const inside this lambda, so the coroutine works on its own
                    // copy of the handle.
                    TaskDatabase db = taskDB;
                    // The result is kept in a flag and sent after the try block, so the handler
                    // there covers the database call alone.
                    bool stored = true;
                    try {
                        co_await db.addTask(task.id, task, Project::inboxID, true);
                    } catch (const std::exception& error) {
                        qCCritical(lcPlannerTask, "Error adding task: %s", error.what());
                        stored = false;
                    }
                    if (stored)
                        send(TaskEditorAction{TaskEditorFeature::UpdateEditor{task.id, task}});
                    else
                        send(AddTaskFailed{task.id});
                });
            },
            [&](const AddTaskFailed& a) {
                // The editor must not stay open on a task that was never stored.
                if (state.taskEditorState && state.taskEditorState->id == a.id) {
                    // Reached only if the editor still shows the failed task; by the time the save
                    // fails another task may be open, and that editor stays.
                    state.taskEditorState.reset();
                    state.showTaskEditorSheet = false;
                }
                // Only the failed id is taken out, under the lock, so other tasks selected in the
                // meantime remain selected.
                state.selectedTasks.withLock([&](QStringList& selected) { selected.removeAll(a.id); });
                // The warning is shown even when the editor has already been closed, since the
                // task is lost either way.
                showWarning(LocalizedText("Error adding task"), LocalizedText("The new task could not be saved."),
                            WarningType::error);
                return E::none();
            },
        },
        action);
}
