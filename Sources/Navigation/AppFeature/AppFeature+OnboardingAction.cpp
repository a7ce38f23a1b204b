#include "Navigation/AppFeature/AppFeature.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Data/LocalStore/Areas/AreaDatabase.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Projects/ProjectDatabase.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Navigation/AppFeature/SignIn.h"
#include "Navigation/AppFeature/TutorialProject.h"

namespace {

// Stores the project, then its tasks in order; the first failure ends it.
QCoro::Task<> storeTutorial(DataManager data, Project project, QList<TaskDo> tasks)
{
    try {
        co_await data.database->addProject(project);
        SharedKey::allProjects().withLock([&](arch::IdentifiedArray<Project>& all) { all.appendIfAbsent(project); });
        // The sidebar lists projects under their areas: a first run has loaded none yet, so the project
        // would stay hidden until the next start without the No Area entry it belongs to.
        SharedKey::allAreas().withLock([](arch::IdentifiedArray<Area>& all) { all.insert(0, AreaDatabase::noArea()); });
        for (const TaskDo& task : tasks)
            co_await data.taskDB.addTask(task.id, task, project.id, false);
    } catch (const std::exception&) {
        printLine(QStringLiteral("error saving tutorial project"));
    }
}

} // namespace

AppFeature::E AppFeature::onboardingAction(State& state, const OnboardingFeature::Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const OnboardingFeature::CompleteOnboarding&) {
                auto services = arch::dependency<RootServicesProvider>();
                // Only the first completion makes the tutorial: a second one
                // (the flow finished again in the same run) finds it made.
                const bool makeTutorial = state.onboardingState.isNewUser && !state.onboardingComplete;
                const bool signedInBefore = state.onboardingComplete && state.authState && isSignedIn(*state.authState);
                state.onboardingComplete = true;
                // A session that began signed out never loaded the store, which is what lists the
                // built-in projects: they are in place from the first session on.
                state.detailColumnState.allProjects.withLock([](arch::IdentifiedArray<Project>& all) {
                    const QList<Project> builtIn = ProjectDatabase::builtInProjects();
                    for (qsizetype i = builtIn.size() - 1; i >= 0; --i)
                        if (!all.contains(builtIn[i].id))
                            all.insert(0, builtIn[i]);
                });
                std::vector<E> effects;
                effects.push_back(E::run([services](arch::Send<Action>) -> QCoro::Task<> {
                    services.markLocalSyncFinished();
                    co_return;
                }));
                if (makeTutorial) {
                    const auto uuid = arch::dependency<arch::UUIDProvider>();
                    const Date now = arch::dependency<arch::DateProvider>()();
                    const TutorialProject tutorial = TutorialProject::make(uuid, now);
                    auto data = arch::dependency<SwiftDataProvider>();
                    auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
                    effects.push_back(E::run([data, tasks, tutorial](arch::Send<Action>) -> QCoro::Task<> {
                        auto work = [data, tutorial]() { return storeTutorial(data, tutorial.project, tutorial.tasks); };
                        tasks->run(arch::TaskPriority::high, QStringLiteral("storeTutorialProject"), work);
                        co_return;
                    }));
                }
                // A sign-in made in this flow is a new session: its data comes as at a
                // start (the sync, the pet-store check, the day summary); a sign-out
                // before it emptied the store.
                effects.push_back(signedInBefore ? authStateRecheck(false) : readAccountAgain());
                return E::concatenate(std::move(effects));
            },
            // The flow's other actions are its own business.
            [&](const auto&) { return E::none(); },
        },
        action);
}
