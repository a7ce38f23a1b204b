/*
 * Covers the end of onboarding in the root feature, for a new user and for a returning one.
 * Completing the flow marks onboarding as done, lists the built-in projects and reads the account,
 * and the signed-in state then starts the session's work. A new user also gets a tutorial project,
 * checked both in the database and in the shared keys. Background work is drained before those
 * results are read.
 */
#include "AppFeatureFixture.h"
#include "Utilities/AwaitTask.h"
#include "Navigation/AppFeature/SignIn.h"
#include "Style/Fonts/FontManager.h"

#include <gtest/gtest.h>

using namespace NavigationTest;

namespace {

TEST(AppFeatureChildren, FinishingOnboardingMakesTheTutorialOnce)
{
    A::State initial;
    // This flag sets the run apart from the returning user below, who leaves it at its default and
    // gets no tutorial.
    initial.onboardingState.isNewUser = true;
    initial.onboardingState.stage = OnboardingStage::allSet;
    Root root(initial);
    *root.fakes.authState = signedIn();
    // Completes the flow twice on one root, to show that the second time adds neither another
    // tutorial nor another sync start.
    for (int completion = 0; completion < 2; ++completion) {
        SCOPED_TRACE(completion);
        root->send(A::OnboardingAction{OnboardingFeature::CompleteOnboarding{}}, [&](A::State& s) {
            s.onboardingComplete = true;
            // The helper adds just the lists that are missing, so in the second round it expects
            // no change.
            withBuiltInProjects(s);
        });
        root->receive(A::UpdateAuthState{signedIn()}, [](A::State& s) { s.authState = signedIn(); });
        // In the second round the state is already signed in, so reading the account again brings
        // no pet-store check or day summary.
        if (completion == 0) {
            // The new account's session starts as at a start.
            root->receive(A::CheckForPetStore{});
            root->receive(A::GetDaySummary{});
        }
        root->finish();
        ASSERT_TRUE(root.fakes.tasks->drain());
    }
    // The local sync is marked as finished on both completions, but the sync itself starts once,
    // with the first sign-in.
    EXPECT_EQ(root.fakes.calls->count(QStringLiteral("markLocalSyncFinished")), 2);
    EXPECT_EQ(root.fakes.calls->count(QStringLiteral("startSync")), 1);

    // The store of the root's scope is the one it wrote to.
    const DataManager data = root.data;
    const QList<Project> projects = awaitTask(data.database->fetchProjects());
    // One project after two completions. The built-in lists are in the state's project list but
    // are not among the rows fetched here.
    ASSERT_EQ(projects.size(), 1);
    const Project& tutorial = projects.first();
    EXPECT_EQ(tutorial.title, QStringLiteral("Tutorial Project"));
    EXPECT_EQ(tutorial.icon, QStringLiteral("puzzlepiece.fill"));
    EXPECT_EQ(tutorial.areaID, QStringLiteral("noArea"));
    // Its area is listed, once, so the sidebar shows the project at once.
    const arch::IdentifiedArray<Area> areas = SharedKey::allAreas().value();
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas.toList().first().id, QStringLiteral("noArea"));
    QList<TaskDo> tasks = SharedKey::allTasks().value().toList();
    // Sorted by index first, so that the checks below do not depend on the order in which the
    // shared array holds the tasks.
    std::sort(tasks.begin(), tasks.end(), [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
    ASSERT_EQ(tasks.size(), 6);
    const QStringList titles{"Start here (Click me!)", "More about tasks", "About projects",
                             "About areas", "Pets :)", "You are all set!"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tasks[i].title, titles[i]);
        EXPECT_EQ(tasks[i].index, i);
        EXPECT_EQ(tasks[i].projectID, tutorial.id);
        // The tasks sit directly in the project, which is expressed by using the project's own id
        // as the section id.
        EXPECT_EQ(tasks[i].sectionID, tutorial.id);
        EXPECT_EQ(tasks[i].coins, 1);
        EXPECT_FALSE(tasks[i].done);
        EXPECT_FALSE(tasks[i].startDateIncludesTime);
        EXPECT_FALSE(tasks[i].notes.isEmpty());
    }
}

// Logged in during the flow (after a sign-out, or on a new computer): the
// session's data comes as at a start, without a tutorial.
TEST(AppFeatureChildren, ReturningUserFinishesOnboardingWithTheSyncAndWithoutTutorial)
{
    Root root;
    *root.fakes.authState = signedIn();
    root->send(A::OnboardingAction{OnboardingFeature::CompleteOnboarding{}}, [](A::State& s) {
        s.onboardingComplete = true;
        withBuiltInProjects(s);
    });
    // The account is read as signed in after the flow ends, and this change from the initial state
    // is what brings the pet-store check and the day summary.
    root->receive(A::UpdateAuthState{signedIn()}, [](A::State& s) { s.authState = signedIn(); });
    root->receive(A::CheckForPetStore{});
    root->receive(A::GetDaySummary{});
    root->finish();
    ASSERT_TRUE(root.fakes.tasks->drain());
    EXPECT_EQ(root.fakes.calls->count(QStringLiteral("startSync")), 1);
    // The database stays empty of projects, so the built-in lists expected in the state above were
    // not saved as rows.
    EXPECT_TRUE(awaitTask(root.data.database->fetchProjects()).isEmpty());
}

} // namespace
