/*
 * Reduces the column's actions: it passes child actions to the child features, loads the project
 * for the project page, flips the sidebar and starts badge updates. Loading takes two steps,
 * UpdateProject fetching in an effect and UpdateProjectState putting the answer in the state.
 * Since the selection can change while a fetch runs, the second step checks the answer against the
 * page now shown. OnAppear does no work itself but sends UpdateUserBadges.
 */
#include "Navigation/DetailColumnFeature.h"

#include "Arch/BackgroundTasks.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Navigation/AppFeature/RootServices.h"

VEL_ACTION_MEMBERS(DetailColumnFeature)
bool DetailColumnFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(DetailColumnFeature::State)

namespace {
bool isBuiltInProject(const QString& id)
{
    return id == Project::inboxID || id == Project::completedID || id == Project::deletedID;
}
const arch::Animation kQuickSpring = arch::Animation::spring(150);

// The project the page shows, if it shows one.
std::optional<QString> shownProjectID(const Panel& page)
{
    switch (page.kind()) {
    case Panel::Kind::project:
        return page.projectID();
    case Panel::Kind::inbox:
        return Project::inboxID;
    case Panel::Kind::completed:
        return Project::completedID;
    case Panel::Kind::recentlyDeleted:
        return Project::deletedID;
    // These pages show no project. An empty optional is unequal to every id, so UpdateProjectState
    // may then replace whatever state is left over.
    default:
        return std::nullopt;
    }
}
const arch::Animation kListSpring = arch::Animation::spring(500);
} // namespace

arch::Reducer<DetailColumnFeature::State, DetailColumnFeature::Action> DetailColumnFeature::body()
{
    // ifLet wraps this feature's own reducer and runs ProjectFeature on projectState, which is
    // optional; the other children have a state at all times.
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
                // Resolved while reducing, because the coroutine can outlive the scope in which
                // the dependencies are current.
                auto database = arch::dependency<SwiftDataProvider>().database;
                return E::run([database, id = a.projectID](arch::Send<Action> send) -> QCoro::Task<> {
                    std::optional<Project> project;
                    if (isBuiltInProject(id)) {
                        // Built-in projects are made from their id and need no fetch, so they
                        // can't fail here.
                        project = Project::fromBaseProjectID(id);
                    } else {
                        try {
                            project = co_await database->fetchProject(id);
                        } catch (const std::exception&) {
                            printLine(QStringLiteral("Error updating detail column project."));
                            // A failed fetch sends nothing, so the column keeps the state it had.
                            co_return;
                        }
                    }
                    if (project)
                        send(UpdateProjectState{ProjectFeature::State(isBuiltInProject(id) ? id : project->id, *project,
                                                                      false)});
                    // Follows UpdateProjectState, so that ProjectFeature acts on the project just
                    // put in place.
                    send(ProjectAction{ProjectFeature::UpdateProject{}}, kQuickSpring);
                });
            },
            [&](const UpdateProjectState& a) {
                // Say the page shows project A and the state is A's. An answer for A renews its
                // project; a late answer for B fails both tests and is dropped. If the page has
                // moved on to B, the shown id differs from A and B's state replaces A's.
                auto& current = state.projectState;
                if (current && current->id == a.state.id) {
                    // The page of this project keeps its own state; only the project is new.
                    current->project = a.state.project;
                } else if (!current || shownProjectID(state.selectedPage.value()) != current->id) {
                    current = a.state;
                }
                // else: a late answer for another page; the page shown keeps its state.
                return E::none();
            },
            [&](const OnAppear&) { return E::send(UpdateUserBadges{}, kListSpring); },
            [&](const ShowSidebarButtonTapped&) {
                // The flag is shared, so it is read and flipped under one lock; a separate get and
                // set could lose a change made in between.
                state.showSidebar.withLock([](bool& shown) { shown = !shown; });
                return E::none();
            },
            [&](const UpdateUserBadges&) {
                auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
                auto updateBadges = arch::dependency<RootServicesProvider>().updateBadges;
                return E::run([tasks, updateBadges](arch::Send<Action>) -> QCoro::Task<> {
                    // The work is handed to the background tasks and not awaited, so this effect
                    // ends at once.
                    tasks->run(arch::TaskPriority::medium, QStringLiteral("updateBadges"), updateBadges);
                    co_return;
                });
            },
        },
        action);
}
