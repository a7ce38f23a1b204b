/*
 * Holds the state changes behind a task row. A drag passes through OnDrag, which records the
 * dragged id, then DropEntered, which keeps direction and target up to date, then PerformDrop,
 * which starts the write and ends with FinishTaskDrag. Those values sit in shared keys, so the row
 * that receives the drop can read what the dragged row wrote. Store writes run as effects after
 * the reducer returns; they capture values, not the state, and report back by sending actions.
 */
#include "Tasks/TaskFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Schema/StoreError.h"
#include "Models/SharedKeys.h"
#include "Tasks/TaskDrop.h"
#include "Tasks/TaskLog.h"

VEL_ACTION_MEMBERS(TaskFeature)
bool TaskFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(TaskFeature::State)

arch::Shared<DragDirection> TaskFeature::dragDirectionKey()
{
    // Handles built with the same key name reach the same in-memory value; the second argument is
    // its default. Renaming a key in one place would split the rows from each other.
    return {arch::InMemoryKey<DragDirection>(QStringLiteral("dragDirection")), DragDirection::none};
}

arch::Shared<QPointF> TaskFeature::initialDragPositionKey()
{
    return {arch::InMemoryKey<QPointF>(QStringLiteral("initialDragPosition")), QPointF(0, 0)};
}

arch::Shared<QString> TaskFeature::taskDropDestinationKey()
{
    return {arch::InMemoryKey<QString>(QStringLiteral("taskDropDestination")), QString()};
}

TaskFeature::State::State(bool inToday, TaskDo t)
    : task(std::move(t)),
      dragPosition(SharedKey::dragPosition()),
      dragDirection(dragDirectionKey()),
      draggedTasks(SharedKey::draggedTasks()),
      id(task.id),
      initialDragPosition(initialDragPositionKey()),
      isTaskInToday(inToday),
      selectedTasks(SharedKey::selectedTasks()),
      taskDropDestination(taskDropDestinationKey())
{
}

void TaskFeature::clearDragKeys()
{
    // The planner's slot and day are cleared along with the ids because a leftover pair would make
    // the next drop schedule its task instead of placing it in a list.
    SharedKey::draggedTasks().set({});
    taskDropDestinationKey().set(QString());
    SharedKey::plannerDropPosition().set(std::nullopt);
    SharedKey::plannerDropDate().set(std::nullopt);
}

arch::Reducer<TaskFeature::State, TaskFeature::Action> TaskFeature::body()
{
    // Writes to bound fields are handled by the binding reducer, which is why reduce has nothing
    // to do for a BindingAction.
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &TaskFeature::reduce});
}

arch::Effect<TaskFeature::Action> TaskFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const DoneButtonTapped&) {
                // The row shows the new value at once, before the store has confirmed it.
                state.task.done = !state.task.done;
                state.selectedTasks.set({});
                // Not cancellable: a row rebuilt meanwhile must not cut the write short.
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString id = state.id;
                // The flag has been flipped above, so negating it gives the old value: an open
                // task is now true and before is false, which CompletionFailed puts back if the
                // write fails.
                const bool before = !state.task.done;
                return E::run([taskDB, clock, id, before](arch::Send<Action> send) -> QCoro::Task<> {
                    // Captures are const inside this lambda; the local copy gives a mutable
                    // handle.
                    TaskDatabase db = taskDB;
                    try {
                        co_await db.toggleTaskCompletion(id);
                    } catch (const std::exception& error) {
                        showWarning(LocalizedText("Error completing task"), StoreError::userReason(error), WarningType::error, clock);
                        qCCritical(lcTaskFeature, "Error marking task as completed: %s", error.what());
                        send(CompletionFailed{before});
                    }
                });
            },
            [&](const DropEntered& a) {
                // dropUpdated sends this for the dragged row as well, so the check here is what
                // keeps a row from becoming its own target.
                if (state.draggedTasks->contains(state.id))
                    return E::none();
                // Positive means the pointer moved up. The reference point follows once a move
                // exceeds 5, so small jitter does not flip the direction: from y = 40, a move to
                // 46 gives -6 and sets down, and then the pointer has to rise above 41 to set top.
                const double d = state.initialDragPosition->y() - a.position.y();
                if (d < -5) {
                    state.dragDirection.set(DragDirection::down);
                    state.initialDragPosition.set(a.position);
                } else if (d > 5) {
                    state.dragDirection.set(DragDirection::top);
                    state.initialDragPosition.set(a.position);
                }
                // Every move over the row lands here: the lists holding the key hear only of a new target.
                if (*state.taskDropDestination != state.id)
                    state.taskDropDestination.set(state.id);
                return E::none();
            },
            [&](const FinishTaskEdit&) {
                state.selectedTasks.set({});
                state.draggedTasks.set({});
                return E::none();
            },
            [&](const OnDrag& a) {
                // The key's default (0, 0) counts as no reference point yet; one already set is
                // kept.
                if (*state.initialDragPosition == QPointF(0, 0))
                    state.initialDragPosition.set(a.position);
                state.selectedTasks.set({});
                state.draggedTasks.set({state.id});
                state.dragPosition.set(a.position);
                return E::none();
            },
            [&](const ShiftHighlight&) {
                // This adds the row to the selection, where TaskTapped replaces the selection with
                // the row alone.
                state.selectedTasks.withLock([&](QStringList& ids) { ids.append(state.id); });
                return E::none();
            },
            [&](const TaskDragChanged& a) {
                state.dragPosition.set(a.location);
                return E::none();
            },
            [&](const TaskSelected&) { return E::none(); },
            [&](const TaskTapped&) {
                state.selectedTasks.set({state.id});
                state.draggedTasks.set({});
                // Selecting a task drops any selected events, so the two kinds are not selected
                // together.
                SharedKey::selectedEvents().set({});
                return E::none();
            },
            [&](const FinishTaskDrag&) {
                // The dragged ids become the selection again, since OnDrag cleared it. They have
                // to be copied before the next step empties them.
                state.selectedTasks.set(*state.draggedTasks);
                state.draggedTasks.set({});
                state.taskDropDestination.set(QString());
                return E::none();
            },
            [&](const PerformDrop&) {
                const QString destination = *state.taskDropDestination;
                const QStringList dragged = *state.draggedTasks;
                // Without a dragged id there is nothing to move, and first() below requires a
                // non-empty list.
                if (dragged.isEmpty())
                    return E::none();
                // The request takes its values now, because the shared keys may change while the
                // write runs. It carries the first dragged id.
                const TaskDrop::Request request{dragged.first(), destination, *state.dragDirection};
                const TaskDatabase taskDB = arch::dependency<SwiftDataProvider>().taskDB;
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                return E::run([taskDB, calendar, clock, request](arch::Send<Action> send) -> QCoro::Task<> {
                    auto drop = TaskDrop::perform(taskDB, calendar, clock, request);
                    co_await std::move(drop);
                    // This is sent after a failed write too, as perform reports store errors
                    // itself, so the row does not stay in its dragged look.
                    send(FinishTaskDrag{}, arch::Animation::spring(500));
                    // The slot is cleared after perform has finished with it. Left in place, it
                    // would take precedence over the target of the next drop.
                    SharedKey::plannerDropPosition().set(std::nullopt);
                    SharedKey::plannerDropDate().set(std::nullopt);
                });
            },
            [&](const TaskDragEnded&) {
                state.selectedTasks.set({state.task.id});
                return E::none();
            },
            [&](const CompletionFailed& a) {
                // The saved value is written back instead of flipping the current one, so the
                // result does not depend on what the flag holds now.
                state.task.done = a.done;
                return E::none();
            },
        },
        action);
}
