/*
 * Reduces the actions of one task block in two stages. While a drag runs, only the view state
 * changes: positions, height and the pending offsets, measured from values saved at the drag's
 * first step. PerformDrop or PerformLengthUpdate then turns the pending offsets into dates and
 * starts an effect that reads the task from the store and writes it back. An exception there
 * returns as SaveFailed, which rebuilds the block from the task as it was shown. The drag actions
 * must therefore come before the action that ends them.
 */
#include "Planner/PlannerTask/PlannerTaskFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Planner/Event/EventFeature.h"
#include "Planner/Event/EventUtils.h"
#include "Planner/PlannerGeometry.h"
#include "Planner/PlannerLog.h"

#include <cmath>

VEL_ACTION_MEMBERS(PlannerTaskFeature)
bool PlannerTaskFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(PlannerTaskFeature::State)

namespace {

using F = PlannerTaskFeature;
// In seconds, the unit addingTimeInterval is given here, whereas PlannerGeometry::kSnap counts
// minutes.
constexpr double kQuarter = 15 * 60;

// Called on each step of an edge drag, but it saves the geometry only on the first. Later steps
// carry the whole translation since the start, so overwriting the saved height would add the same
// distance again.
void beginResize(F::State& state, F::Edge edge)
{
    if (!state.yPositionBeforeResize)
        state.yPositionBeforeResize = state.yPosition;
    if (!state.verticalSizeBeforeResize)
        state.verticalSizeBeforeResize = state.taskHeight;
    state.resizingEdge = edge;
}

// A missing date counts as the current time. Callers pass one `now` to both helpers, so a task
// with neither date has length zero rather than a tiny random one.
Date startOf(const TaskDo& task, Date now) { return task.startDate.value_or(now); }
Date endOf(const TaskDo& task, Date now) { return task.endDate.value_or(now); }

// The moved edge of a resize, kept at least 15 minutes from the other one
// (an item already shorter keeps its length).
std::pair<Date, Date> resized(Date start, Date end, F::Edge edge, int minutes)
{
    // The smallest length allowed is 15 minutes, or the present length if that is shorter; an end
    // before the start counts as zero.
    const double least = std::min(kQuarter, std::max(0.0, end.timeIntervalSince(start)));
    if (edge == F::Edge::top) {
        Date moved = start.addingTimeInterval(minutes * 60.0);
        // For 10:00 to 11:00 with the top edge moved by 55 minutes, 10:55 would leave only 5
        // minutes, so the start becomes 10:45.
        if (end.timeIntervalSince(moved) < least)
            moved = end.addingTimeInterval(-least);
        return {moved, end};
    }
    Date moved = end.addingTimeInterval(minutes * 60.0);
    if (moved.timeIntervalSince(start) < least)
        moved = start.addingTimeInterval(least);
    return {start, moved};
}

} // namespace

arch::Effect<PlannerTaskFeature::Action> PlannerTaskFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(
        arch::Overloaded{
            [&](const OnBottomDrag& a) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                const Date now = arch::dependency<arch::DateProvider>()();
                beginResize(state, Edge::bottom);
                const int steps = EventFeature::quarterSteps(a.yTranslation, state.hourHeight);
                // Replaced on each step, not accumulated, as the translation is a total. Two
                // quarter steps ask for 0.5 hours, which boundedHoursToAdd may limit in view of
                // the task's length.
                state.hoursToAdd = EventFeature::boundedHoursToAdd(float(steps) * 0.25f, state.eventHours);
                state.taskHeight = double(state.hoursToAdd) * state.hourHeight + *state.verticalSizeBeforeResize;
                // The start does not move here, but the position is computed from the height as
                // well, so it must follow the new height.
                state.yPosition =
                    EventUtils::yPosition(startOf(state.task, now), state.taskHeight, state.hourHeight, calendar);
                return E::none();
            },
            [&](const OnTopDrag& a) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                const Date now = arch::dependency<arch::DateProvider>()();
                beginResize(state, Edge::top);
                const int steps = EventFeature::quarterSteps(a.yTranslation, state.hourHeight);
                // The sign is reversed because an upward drag has a negative translation yet
                // lengthens the task: -2 steps ask for +0.5 hours.
                state.hoursToAdd = EventFeature::boundedHoursToAdd(float(steps) * -0.25f, state.eventHours);
                state.taskHeight = double(state.hoursToAdd) * state.hourHeight + *state.verticalSizeBeforeResize;
                // Added length at the top means an earlier start, so 0.5 hours shifts it by -30
                // minutes. Only the drawing uses this date; state.task stays as it was.
                const Date start =
                    startOf(state.task, now).addingTimeInterval(double(int(state.hoursToAdd * -60.0f)) * 60);
                state.yPosition = EventUtils::yPosition(start, state.taskHeight, state.hourHeight, calendar);
                return E::none();
            },
            [&](const PerformLengthUpdate&) {
                // Read before the reset below, since the edge decides both the sign of the change
                // and which date is saved.
                const Edge edge = state.resizingEdge;
                state.isDragging = false;
                state.yPositionBeforeDrag.reset();
                state.yPositionBeforeResize.reset();
                state.verticalSizeBeforeResize.reset();
                state.timeYPosition = state.yPosition;
                state.resizingEdge = Edge::none;
                // No edge drag came before this action, so there is no length to save and only the
                // clean-up above applies.
                if (edge == Edge::none)
                    return E::none();
                // The signed shift of the dragged edge: 0.5 added hours gives -30 minutes at the
                // top and 30 at the bottom.
                const int minutes = int(state.hoursToAdd * (edge == Edge::top ? -60.0f : 60.0f));
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                const Date now = arch::dependency<arch::DateProvider>()();
                const QString id = state.id;
                const TaskDo shown = state.task;
                // The coroutine can outlive this call to reduce, so it captures copies and never
                // the `state` reference.
                return E::run([taskDB, id, edge, minutes, now, shown](arch::Send<Action> send) -> QCoro::Task<> {
                    // Unlike the capture, which is const in this lambda, the local copy can be
                    // modified, and it lives in the coroutine's frame across the awaits.
                    TaskDatabase db = taskDB;
                    bool failed = false;
                    try {
                        std::optional<TaskDo> task = co_await db.fetchTask(id);
                        // A task no longer in the store ends the effect quietly: nothing is
                        // written and no SaveFailed is sent.
                        if (!task)
                            co_return;
                        // Taken before the edits, so that updateTask receives both the task as
                        // fetched and the changed one.
                        const TaskDo base = *task;
                        // The shift is applied to the stored dates, not the shown ones, and only
                        // the dragged edge is written back.
                        const auto [start, end] = resized(startOf(*task, now), endOf(*task, now), edge, minutes);
                        if (edge == Edge::top)
                            task->startDate = start;
                        else
                            task->endDate = end;
                        task->hadChanges = true;
                        const TaskDo changed = *task;
                        co_await db.updateTask(changed, base);
                    } catch (const std::exception& error) {
                        qCCritical(lcPlannerTask, "Error editing task: %s", error.what());
                        failed = true;
                    }
                    // Sent outside the try block, so an exception from sending is not mistaken for
                    // a failed save.
                    if (failed)
                        send(SaveFailed{shown});
                });
            },
            [&](const UpdatePosition& a) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                const Date now = arch::dependency<arch::DateProvider>()();
                if (!state.yPositionBeforeDrag)
                    state.yPositionBeforeDrag = float(state.yPosition);
                // yPosition follows the pointer freely, while timeYPosition below is the snapped
                // target. The action's yPosition is a distance from the drag's start, hence the
                // saved base.
                state.yPosition = double(*state.yPositionBeforeDrag) + double(a.yPosition);
                const int steps = EventFeature::quarterSteps(a.yPosition, state.hourHeight);
                const Date target = startOf(state.task, now).addingTimeInterval(steps * kQuarter);
                state.timeYPosition = EventUtils::yPosition(target, state.taskHeight, state.hourHeight, calendar);
                state.dateOffset = steps;
                if (!state.xPositionBeforeDrag)
                    state.xPositionBeforeDrag = float(state.xPosition);
                state.xPosition = a.xTranslation + double(*state.xPositionBeforeDrag);
                // Whole days: the pointer's column, one column width a day.
                const int days = state.dayFrameWidth > 0 && std::isfinite(a.xTranslation)
                                     ? int(std::lround(a.xTranslation / state.dayFrameWidth))
                                     : 0;
                // With columns 200 wide, a translation of 250 rounds to one day and puts the
                // target 200 to the right of the saved position.
                state.timeXPosition = double(*state.xPositionBeforeDrag) + days * state.dayFrameWidth;
                state.dayOffset = days;
                return E::none();
            },
            [&](const OnDrag&) {
                state.isDragging = true;
                return E::none();
            },
            [&](const PerformDrop&) {
                // The block jumps from the pointer to the snapped target at once, before the store
                // has answered.
                state.yPosition = state.timeYPosition;
                state.xPosition = state.timeXPosition;
                const std::optional<int> quarters = state.dateOffset;
                const std::optional<int> days = state.dayOffset;
                state.isDragging = false;
                state.xPositionBeforeDrag.reset();
                state.yPositionBeforeDrag.reset();
                state.yPositionBeforeResize.reset();
                state.verticalSizeBeforeResize.reset();
                state.hoursToAdd = 0;
                // The offset is set by UpdatePosition; without one there is no move to save.
                if (!quarters)
                    return E::none();
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                const Date now = arch::dependency<arch::DateProvider>()();
                // Both dates get the same shift, which keeps the length: 3 quarters adds 2700
                // seconds to each.
                Date start = startOf(state.task, now).addingTimeInterval(*quarters * kQuarter);
                Date end = endOf(state.task, now).addingTimeInterval(*quarters * kQuarter);
                // Days are added through the calendar rather than as 24-hour spans, so 10:45 stays
                // 10:45 across a clock change.
                if (days && *days != 0) {
                    start = PlannerGeometry::addingDays(start, *days, calendar);
                    end = PlannerGeometry::addingDays(end, *days, calendar);
                }
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                const QString id = state.id;
                const TaskDo shown = state.task;
                return E::run([taskDB, id, start, end, shown](arch::Send<Action> send) -> QCoro::Task<> {
                    TaskDatabase db = taskDB;
                    bool failed = false;
                    try {
                        std::optional<TaskDo> task = co_await db.fetchTask(id);
                        if (!task)
                            co_return;
                        const TaskDo base = *task;
                        // Writes the dates worked out from the shown task, while the other fields
                        // come from the fetched one and so keep what the store holds.
                        task->startDate = start;
                        task->endDate = end;
                        task->hadChanges = true;
                        const TaskDo changed = *task;
                        co_await db.updateTask(changed, base);
                    } catch (const std::exception& error) {
                        qCCritical(lcPlannerTask, "Error updating event dates: %s", error.what());
                        failed = true;
                    }
                    if (failed)
                        send(SaveFailed{shown});
                });
            },
            [&](const SaveFailed& a) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                const Date now = arch::dependency<arch::DateProvider>()();
                state.task = a.task;
                state.isDragging = false;
                state.resizingEdge = Edge::none;
                state.hoursToAdd = 0;
                // The order matters: the hours give the height, and the height goes into the
                // position.
                state.eventHours = EventUtils::eventHours(startOf(a.task, now), endOf(a.task, now));
                state.taskHeight = EventUtils::eventHeight(state.eventHours, state.hourHeight);
                state.yPosition =
                    EventUtils::yPosition(startOf(a.task, now), state.taskHeight, state.hourHeight, calendar);
                state.timeYPosition = state.yPosition;
                state.timeXPosition = state.xPosition = state.xPositionBeforeDrag.value_or(float(state.xPosition));
                showWarning(LocalizedText("Error updating task"), LocalizedText("The task could not be saved."),
                            WarningType::error);
                return E::none();
            },
            [&](const DoneButtonTapped&) {
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                const QString id = state.id;
                // The store is changed first and the checkbox follows only on success; a failure
                // is logged and leaves the block as it was.
                return E::run([taskDB, id](arch::Send<Action> send) -> QCoro::Task<> {
                    TaskDatabase db = taskDB;
                    bool done = false;
                    try {
                        co_await db.toggleTaskCompletion(id);
                        done = true;
                    } catch (const std::exception& error) {
                        qCCritical(lcPlannerTask, "Error completing task: %s", error.what());
                    }
                    if (done)
                        send(ToggleDoneValue{}, arch::Animation::spring(500));
                });
            },
            [&](const TaskTapped&) {
                // Events and tasks have separate shared selections, so the events are cleared to
                // leave this task as the sole selection.
                state.selectedEvents.set({});
                state.selectedTasks.set({state.id});
                return E::none();
            },
            [&](const ToggleDoneValue&) {
                // Flips the shown value instead of setting it, so it must arrive exactly once for
                // each completed toggle in the store.
                state.task.done = !state.task.done;
                return E::none();
            },
            [&](const UpdateDayTasks&) { return E::none(); },
        },
        action);
}
