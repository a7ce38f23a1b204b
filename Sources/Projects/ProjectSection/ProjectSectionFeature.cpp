/*
 * Decides how one project section answers clicks, edits, deletion and drags. Each action changes
 * the state, part of which is shared keys that other sections read too, and returns an effect:
 * nothing, a follow-up action or a coroutine that works on the database. The coroutines capture
 * copies of the ids and the data manager, because they can outlive the call that holds the state
 * reference. Title clicks and finished drops lead to FinishTaskEdit, which clears the task
 * selection and the drag keys.
 */
#include "Projects/ProjectSection/ProjectSectionFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Projects/ProjectSection/SectionDrop.h"
#include "Tasks/Editor/TaskSaveQueue.h"

#include <exception>

VEL_ACTION_MEMBERS(ProjectSectionFeature)
bool ProjectSectionFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(ProjectSectionFeature::State)

using E = arch::Effect<ProjectSectionFeature::Action>;

namespace {

const arch::Animation kQuickSpring = arch::Animation::spring(150);

// Saves of one section's title run one after another, in the order typed.
QString saveLine(const QString& id) { return QStringLiteral("section:") + id; }

// Writes the title once the earlier saves of this section have ended. The section is read again
// inside the turn, so only its title differs from base; a section that is no longer stored is
// skipped. A std::exception from the store is printed, not passed on, and the line is still
// released.
QCoro::Task<> saveTitle(DataManager data, QString id, QString title)
{
    TaskSaveQueue& queue = TaskSaveQueue::shared();
    const QString line = saveLine(id);
    TaskSaveQueue::Turn turn = queue.turn(line);
    co_await turn;
    try {
        std::optional<ProjectSection> stored = co_await data.database->fetchSection(id);
        if (stored) {
            const ProjectSection base = *stored;
            stored->title = title;
            const SectionDatabase sectionDB = data.sectionDB;
            co_await sectionDB.updateSection(*stored, base);
        }
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Error updating section title: ") + QString::fromUtf8(error.what()));
    }
    queue.done(line);
}

} // namespace

arch::Reducer<ProjectSectionFeature::State, ProjectSectionFeature::Action> ProjectSectionFeature::body()
{
    // The binding case of reduce reads state.title as already changed, so it relies on the binding
    // reducer having written it.
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &ProjectSectionFeature::reduce});
}

arch::Effect<ProjectSectionFeature::Action> ProjectSectionFeature::reduce(State& state, const Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) {
                // Any binding comes here, so the view's reset of showDeleteAlert saves the
                // unchanged title as well.
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const QString id = state.id;
                const QString title = state.title;
                return E::run([data, id, title](arch::Send<Action>) -> QCoro::Task<> {
                    co_await saveTitle(data, id, title);
                });
            },
            [&](const DeleteButtonTapped&) {
                // One task in the section is enough to ask first; an empty section goes straight
                // to deletion.
                for (const TaskDo& task : state.allTasks.value())
                    if (task.sectionID == state.id) {
                        // The view watches this flag and opens the confirmation, whose Delete
                        // button sends DeleteConfirmationButtonTapped.
                        state.showDeleteAlert = true;
                        return E::none();
                    }
                return E::send(DeleteConfirmationButtonTapped{});
            },
            [&](const DeleteConfirmationButtonTapped&) {
                // The tasks first, then the section, in one transaction.
                const DataManager data = arch::dependency<SwiftDataProvider>();
                // Fetched while the reducer runs and captured, so the coroutine does not look up
                // dependencies later, when others may be current.
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString id = state.id;
                return E::run([data, clock, id](arch::Send<Action>) -> QCoro::Task<> {
                    TaskDatabase taskDB = data.taskDB;
                    try {
                        co_await taskDB.trashSection(id);
                    } catch (const std::exception& error) {
                        printLine(QStringLiteral("Error deleting section: ") + QString::fromUtf8(error.what()));
                        // The section and its tasks stay where they were: say so.
                        showWarning(LocalizedText("Error deleting section"), std::nullopt, WarningType::error, clock);
                    }
                });
            },
            [&](const DropEntered&) { return E::none(); },
            [&](const FinishTaskEdit&) {
                // sectionDropDestination is not cleared here; PerformDrop and DragEnded do that
                // themselves.
                state.selectedTasks.set({});
                state.draggedSections.set({});
                state.draggedTasks.set({});
                state.taskDropDestination.set(QString());
                return E::none();
            },
            [&](const OnDrag&) {
                state.draggedSections.set({state.id});
                return E::none();
            },
            [&](const PerformDrop&) {
                // The request is built from the keys before they are cleared below; an empty
                // string stands for no dragged task or section. draggedTasks stays set until the
                // FinishTaskEdit sent after the drop.
                const QStringList sections = state.draggedSections.value();
                const QStringList tasks = state.draggedTasks.value();
                const SectionDrop::Request request{state.id, tasks.isEmpty() ? QString() : tasks.first(),
                                                   state.sectionDropDestination.value(),
                                                   sections.isEmpty() ? QString() : sections.first()};
                state.draggedSections.set({});
                state.sectionDropDestination.set(QString());
                const DataManager data = arch::dependency<SwiftDataProvider>();
                return E::run([data, request](arch::Send<Action> send) -> QCoro::Task<> {
                    auto drop = SectionDrop::perform(data, request);
                    co_await std::move(drop);
                    send(FinishTaskEdit{}, kQuickSpring);
                });
            },
            [&](const RenameButtonTapped&) {
                // Set ahead of the selection, which TitleTapped adds; the view shows the title
                // field only when both hold.
                state.isEditing = true;
                return E::send(TitleTapped{}, kQuickSpring);
            },
            [&](const SectionDropEntered&) {
                const QStringList dragged = state.draggedSections.value();
                const QString first = dragged.isEmpty() ? QString() : dragged.first();
                // Passing over the dragged section itself changes nothing, so the last destination
                // stays marked.
                if (state.allSections->contains(first) && first != state.id)
                    state.sectionDropDestination.set(state.id);
                return E::none();
            },
            [&](const TaskDropEntered&) {
                const QStringList dragged = state.draggedTasks.value();
                const auto tasks = state.allTasks.value();
                // The pointer from byId points into the local copy above, which must outlive its
                // use.
                const TaskDo* task = dragged.isEmpty() ? nullptr : tasks.byId(dragged.first());
                if (task && task->sectionID != state.id)
                    state.taskDropDestination.set(state.id);
                return E::none();
            },
            [&](const TitleDoubleTapped&) {
                state.isEditing = true;
                state.selectedSections.set({state.id});
                return E::send(FinishTaskEdit{}, kQuickSpring);
            },
            [&](const TitleTapped&) {
                // A second click on a selected section edits its title.
                if (state.selectedSections->contains(state.id))
                    state.isEditing = true;
                // The selection is replaced, not extended. It has to follow the test above, or the
                // first click would already start editing.
                state.selectedSections.set({state.id});
                return E::send(FinishTaskEdit{}, kQuickSpring);
            },
            [&](const DragEnded&) {
                // This follows an accepted drop too, after PerformDrop has cleared some of the
                // same keys; clearing them again is harmless.
                state.draggedSections.set({});
                state.sectionDropDestination.set(QString());
                state.taskDropDestination.set(QString());
                // The section views read (0, 0) as a drag that has not moved, and drop their drag
                // tint.
                SharedKey::dragPosition().set(QPointF(0, 0));
                return E::none();
            },
        },
        action);
}

QList<TaskDo> ProjectSectionFeature::sortedSectionTasks(const QString& sectionID,
                                                        const arch::IdentifiedArray<TaskDo>& allTasks, Date now)
{
    QList<TaskDo> tasks;
    for (const TaskDo& task : allTasks)
        if (task.sectionID == sectionID)
            tasks.append(task);
    // The completed and deleted lists come in as the entry of tasks in no section, whose id is the
    // id of the list itself.
    if (sectionID == Project::completedID) {
        std::stable_sort(tasks.begin(), tasks.end(), [now](const TaskDo& a, const TaskDo& b) {
            return a.completionDate.value_or(now) > b.completionDate.value_or(now);
        });
    } else if (sectionID == Project::deletedID) {
        std::stable_sort(tasks.begin(), tasks.end(), [now](const TaskDo& a, const TaskDo& b) {
            return a.deletionDate.value_or(now) > b.deletionDate.value_or(now);
        });
    } else {
        // Equal indexes keep the order of allTasks; ProjectSectionView::refreshRows repeats this
        // tie rule when it inserts single rows, so the two must change together.
        std::stable_sort(tasks.begin(), tasks.end(), [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
    }
    return tasks;
}
