#include "Navigation/DetailColumnFeature.h"

#include "Arch/BackgroundTasks.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Navigation/AppFeature/RootServices.h"

namespace {
bool isBuiltInProject(const QString& id)
{
    return id == Project::inboxID || id == Project::completedID || id == Project::deletedID;
}
const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kListSpring = arch::Animation::spring(500);
} // namespace

arch::Reducer<DetailColumnFeature::State, DetailColumnFeature::Action> DetailColumnFeature::body()
{
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        arch::scope<PlannerFeature>(&State::plannerState, arch::caseOf<Action, PlannerAction>()),
        arch::scope<SettingsFeature>(&State::settingsState, arch::caseOf<Action, SettingsAction>()),
        arch::scope<TodayFeature>(&State::todayState, arch::caseOf<Action, TodayAction>()),
        arch::ifLet<ProjectFeature>(arch::Reducer<State, Action>(&DetailColumnFeature::reduce), &State::projectState,
                                    arch::caseOf<Action, ProjectAction>()),
    });
}

arch::Effect<DetailColumnFeature::Action> DetailColumnFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const PlannerAction&) { return E::none(); },
            [&](const ProjectAction&) { return E::none(); },
            [&](const SettingsAction&) { return E::none(); },
            [&](const TodayAction&) { return E::none(); },
            [&](const UpdateProject& a) {
                auto database = arch::dependency<SwiftDataProvider>().database;
                return E::run([database, id = a.projectID](arch::Send<Action> send) -> QCoro::Task<> {
                    std::optional<Project> project;
                    if (isBuiltInProject(id)) {
                        project = Project::fromBaseProjectID(id);
                    } else {
                        try {
                            project = co_await database->fetchProject(id);
                        } catch (const std::exception&) {
                            printLine(QStringLiteral("Error updating detail column project."));
                            co_return;
                        }
                    }
                    if (project)
                        send(UpdateProjectState{ProjectFeature::State(isBuiltInProject(id) ? id : project->id, *project,
                                                                      false)});
                    send(ProjectAction{ProjectFeature::UpdateProject{}}, kQuickSpring);
                });
            },
            [&](const UpdateProjectState& a) {
                state.projectState = a.state;
                return E::none();
            },
            [&](const OnAppear&) { return E::send(UpdateUserBadges{}, kListSpring); },
            [&](const ShowSidebarButtonTapped&) {
                state.showSidebar.withLock([](bool& shown) { shown = !shown; });
                return E::none();
            },
            [&](const UpdateUserBadges&) {
                auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
                auto updateBadges = arch::dependency<RootServicesProvider>().updateBadges;
                return E::run([tasks, updateBadges](arch::Send<Action>) -> QCoro::Task<> {
                    tasks->run(arch::TaskPriority::medium, QStringLiteral("updateBadges"), updateBadges);
                    co_return;
                });
            },
        },
        action);
}
