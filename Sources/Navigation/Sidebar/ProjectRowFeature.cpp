#include "Navigation/Sidebar/ProjectRowFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Platform/Log/Log.h"

#include <algorithm>

VELBIN_LOG_CATEGORY(lcProjectRow, "ProjectRowFeature")

namespace {

using E = arch::Effect<ProjectRowFeature::Action>;

QString what(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QList<Project> ofArea(const arch::IdentifiedArray<Project>& projects, const QString& areaID)
{
    QList<Project> list;
    for (const Project& project : projects)
        if (project.areaID == areaID)
            list.append(project);
    std::stable_sort(list.begin(), list.end(), [](const Project& a, const Project& b) { return a.index < b.index; });
    return list;
}

} // namespace

bool ProjectRowFeature::isFixedRow(const QString& id)
{
    return id == Project::inboxID || id == Project::completedID || id == Project::deletedID
        || id == QLatin1String("today") || id == QLatin1String("planner");
}

QList<Project> ProjectRowFeature::reorder(const arch::IdentifiedArray<Project>& projects,
                                          const arch::IdentifiedArray<Area>& areas, const QString& movedID,
                                          const QString& destination)
{
    const Project* moved = projects.byId(movedID);
    if (!moved || isFixedRow(movedID) || destination == movedID)
        return {};
    QString areaID;
    qsizetype place = 0;
    if (const Project* target = projects.byId(destination); target && !isFixedRow(destination)) {
        areaID = target->areaID;
        QList<Project> siblings = ofArea(projects, areaID);
        siblings.removeIf([&](const Project& p) { return p.id == movedID; });
        place = std::find_if(siblings.begin(), siblings.end(), [&](const Project& p) { return p.id == destination; })
            - siblings.begin() + 1;
    } else if (areas.contains(destination)) {
        areaID = destination;
        place = 0;
    } else {
        return {};
    }
    const QString fromArea = moved->areaID;
    QList<Project> target = ofArea(projects, areaID);
    target.removeIf([&](const Project& p) { return p.id == movedID; });
    Project movedProject = *moved;
    movedProject.areaID = areaID;
    target.insert(std::min(place, target.size()), movedProject);
    QList<Project> numbered;
    auto renumber = [&](QList<Project> list) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            Project p = list[i];
            p.index = i;
            const Project* before = projects.byId(p.id);
            if (!before || before->index != p.index || before->areaID != p.areaID)
                numbered.append(p);
        }
    };
    renumber(target);
    if (fromArea != areaID) {
        QList<Project> source = ofArea(projects, fromArea);
        source.removeIf([&](const Project& p) { return p.id == movedID; });
        renumber(source);
    }
    return numbered;
}

arch::Reducer<ProjectRowFeature::State, ProjectRowFeature::Action> ProjectRowFeature::body()
{
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &ProjectRowFeature::reduce});
}

arch::Effect<ProjectRowFeature::Action> ProjectRowFeature::reduce(State& state, const Action& action)
{
    // Failures show in the warning banner, timed on the store's main clock.
    auto warn = [clock = arch::dependency<arch::MainQueueProvider>()](const QString& title) {
        showWarning(LocalizedText(title), std::nullopt, WarningType::error, clock);
    };
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const RowTapped&) { return E::none(); },
            [&](const RowDragged& a) {
                if (isFixedRow(state.project.id))
                    return E::none();
                state.dragPosition.withLock([&](QPointF& p) { p = a.value; });
                state.draggedProjects.withLock([&](QStringList& ids) { ids = QStringList{state.project.id}; });
                state.canDragRow = false;
                return E::none();
            },
            [&](const DragEntered&) {
                state.dropDestination.withLock([&](std::optional<QString>& d) { d = state.project.id; });
                return E::none();
            },
            [&](const PerformDrop&) {
                const std::optional<QString> destination = state.dropDestination.value();
                state.draggedProjects.withLock([](QStringList& ids) { ids.clear(); });
                state.dragPosition.withLock([](QPointF& p) { p = QPointF(0, 0); });
                state.dropDestination.withLock([](std::optional<QString>& d) { d.reset(); });
                if (!destination)
                    return E::none();
                state.canDragRow = true;
                const QList<Project> changed =
                    reorder(state.allProjects.value(), state.allAreas.value(), state.project.id, *destination);
                if (changed.isEmpty())
                    return E::none();
                const ProjectDatabase projects = arch::dependency<SwiftDataProvider>().projectDB;
                return E::run([projects, changed, warn](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        for (const Project& project : changed)
                            co_await projects.updateProject(project);
                    } catch (const std::exception& error) {
                        qCWarning(lcProjectRow, "Error updating project indexes: %s", qPrintable(what(error)));
                        warn(QStringLiteral("Error updating project"));
                    }
                });
            },
            [&](const IconSelected& a) {
                Project project = state.project;
                project.icon = a.icon;
                const ProjectDatabase projects = arch::dependency<SwiftDataProvider>().projectDB;
                return E::run([projects, project, warn](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        co_await projects.updateProject(project);
                    } catch (const std::exception& error) {
                        qCWarning(lcProjectRow, "Error updating project icon: %s", qPrintable(what(error)));
                        warn(QStringLiteral("Error updating project"));
                    }
                });
            },
            [&](const DeleteConfirmationButtonTapped&) {
                const ProjectDatabase projects = arch::dependency<SwiftDataProvider>().projectDB;
                return E::run([projects, id = state.project.id, warn](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        co_await projects.deleteProject(id);
                    } catch (const std::exception& error) {
                        qCWarning(lcProjectRow, "Error deleting project: %s", qPrintable(what(error)));
                        warn(QStringLiteral("Error deleting project"));
                    }
                });
            },
        },
        action);
}
