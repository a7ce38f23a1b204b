/*
 * Handles one project row of the sidebar: what its drag writes into the shared drag keys, where a
 * drop lands, and the saves that follow. A drag fills the shared keys from the dragged row, the
 * row under the pointer writes its own id as the destination, and PerformDrop on the dragged row
 * reads that id, clears the keys and asks dropPlace for an area and position. The database work
 * runs in coroutines started from reduce, and a failure there ends in report, with a log line and
 * a banner.
 */
#include "Navigation/Sidebar/ProjectRowFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Platform/Log/Log.h"

#include <algorithm>

VEL_ACTION_MEMBERS(ProjectRowFeature)
bool ProjectRowFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(ProjectRowFeature::State)

VELBIN_LOG_CATEGORY(lcProjectRow, "ProjectRowFeature")

namespace {

using E = arch::Effect<ProjectRowFeature::Action>;

// A failure: one error line on the log and the banner with its title.
void report(const char* logText, const char* bannerTitle, const std::exception& error,
            const std::shared_ptr<arch::Clock>& clock)
{
    // logText is used as the format string, so it must hold exactly one %s, which error.what()
    // fills.
    qCCritical(lcProjectRow, logText, error.what());
    showWarning(LocalizedText(bannerTitle), std::nullopt, WarningType::error, clock);
}

} // namespace

// These ids name rows that keep their place. The check guards both ends of a move: such a row
// neither starts a drag nor serves as a project to drop behind.
bool ProjectRowFeature::isFixedRow(const QString& id)
{
    return id == Project::inboxID || id == Project::completedID || id == Project::deletedID
        || id == QLatin1String("today") || id == QLatin1String("planner");
}

// Works on the lists alone and changes nothing. The position counts places among the other
// projects of the target area, with the moved one already taken out.
std::optional<ProjectRowFeature::Place> ProjectRowFeature::dropPlace(const arch::IdentifiedArray<Project>& projects,
                                                                     const arch::IdentifiedArray<Area>& areas,
                                                                     const QString& movedID, const QString& destination)
{
    if (!projects.contains(movedID) || isFixedRow(movedID))
        return std::nullopt;
    // A fixed destination skips this branch and can then only match as an area.
    if (const Project* target = projects.byId(destination); target && !isFixedRow(destination)) {
        // Right after the destination among the other projects of its area.
        QList<Project> siblings;
        // The moved project is left out, so its old place does not shift the count when it moves
        // down within its own area.
        for (const Project& project : projects)
            if (project.areaID == target->areaID && project.id != movedID)
                siblings.append(project);
        // A stable sort keeps projects with equal indexes in list order, so the result does not
        // vary between calls.
        std::stable_sort(siblings.begin(), siblings.end(),
                         [](const Project& a, const Project& b) { return a.index < b.index; });
        qint64 at = 0;
        while (at < siblings.size() && siblings[at].id != destination)
            ++at;
        if (destination == movedID) {
            // Onto itself it stays where it is.
            QList<Project> all = siblings;
            // The siblings lack the moved project, which here is the target too, so it is put back
            // and its own rank is read. As the middle one of indexes 0, 1 and 2 it gets position
            // 1.
            all.append(*target);
            std::stable_sort(all.begin(), all.end(), [](const Project& a, const Project& b) { return a.index < b.index; });
            at = std::find_if(all.cbegin(), all.cend(), [&](const Project& p) { return p.id == movedID; }) - all.cbegin();
            return Place{target->areaID, at};
        }
        // With A, B and C in one area and A dropped on C, the siblings are B and C, at is 1 and
        // the position is 2: last, after C.
        return Place{target->areaID, at + 1};
    }
    // An id that belongs to a project is never taken as an area, so a drop on a fixed project row
    // gives no place.
    if (!projects.contains(destination) && areas.contains(destination))
        return Place{destination, 0};
    return std::nullopt;
}

// The binding reducer writes bound fields into the state, which is why reduce has nothing to do
// for a BindingAction.
arch::Reducer<ProjectRowFeature::State, ProjectRowFeature::Action> ProjectRowFeature::body()
{
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &ProjectRowFeature::reduce});
}

arch::Effect<ProjectRowFeature::Action> ProjectRowFeature::reduce(State& state, const Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const RowTapped&) { return E::none(); },
            [&](const RowDragged& a) {
                // The shared keys stay untouched for a fixed row, so no project is marked as
                // dragged.
                if (isFixedRow(state.project.id))
                    return E::none();
                state.dragPosition.withLock([&](QPointF& p) { p = a.value; });
                // The list is replaced, not added to: one project is dragged at a time.
                state.draggedProjects.withLock([&](QStringList& ids) { ids = QStringList{state.project.id}; });
                return E::none();
            },
            [&](const DragEntered&) {
                // Fixed rows write their id here as well; dropPlace turns them down at the drop.
                state.dropDestination.withLock([&](std::optional<QString>& d) { d = state.project.id; });
                return E::none();
            },
            [&](const PerformDrop&) {
                // The destination is copied before the keys are cleared. Clearing comes ahead of
                // every early return, so a drag that ends nowhere leaves no dragged project or
                // destination behind.
                const std::optional<QString> destination = state.dropDestination.value();
                state.draggedProjects.withLock([](QStringList& ids) { ids.clear(); });
                state.dragPosition.withLock([](QPointF& p) { p = QPointF(0, 0); });
                state.dropDestination.withLock([](std::optional<QString>& d) { d.reset(); });
                if (!destination)
                    return E::none();
                const std::optional<Place> place =
                    dropPlace(state.allProjects.value(), state.allAreas.value(), state.project.id, *destination);
                if (!place)
                    return E::none();
                // The dependencies and ids are copied into the task, because it can still be
                // running after reduce has returned and must not refer to state.
                const ProjectDatabase projects = arch::dependency<SwiftDataProvider>().projectDB;
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString id = state.project.id;
                const Place to = *place;
                return E::run([projects, clock, id, to](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        co_await projects.placeProject(id, to.areaID, to.position);
                    } catch (const std::exception& error) {
                        report("Error updating project indexes: %s", "Error updating project", error, clock);
                    }
                });
            },
            [&](const IconSelected& a) {
                const ProjectDatabase projects = arch::dependency<SwiftDataProvider>().projectDB;
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString id = state.project.id;
                const QString icon = a.icon;
                return E::run([projects, clock, id, icon](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        // The stored project, not the row's copy, so no other field goes back.
                        std::optional<Project> stored = co_await projects.fetchProject(id);
                        // A project deleted in the meantime ends the task without a banner, since
                        // there is nothing left to change.
                        if (!stored)
                            co_return;
                        // The copy is taken before the icon is set; taken after, both arguments of
                        // updateProject would be equal and show no change.
                        const Project base = *stored;
                        stored->icon = icon;
                        co_await projects.updateProject(*stored, base);
                    } catch (const std::exception& error) {
                        report("Error updating project icon: %s", "Error updating project", error, clock);
                    }
                });
            },
            [&](const DeleteConfirmationButtonTapped&) {
                const ProjectDatabase projects = arch::dependency<SwiftDataProvider>().projectDB;
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                return E::run([projects, id = state.project.id, clock](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        // Only the store is asked to delete; the row's state and the shared lists
                        // are not changed here.
                        co_await projects.deleteProject(id);
                    } catch (const std::exception& error) {
                        report("Error deleting project: %s", "Error deleting project", error, clock);
                    }
                });
            },
        },
        action);
}
