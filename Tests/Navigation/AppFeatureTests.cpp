/*
 * Tests the root feature as a whole: launch, changes of the account, the day summary, the
 * sidebar's size and peek, and what the child features' actions set off at the root. Each test
 * shapes an initial state and the fakes, sends actions through the test store held by Root, and
 * receives the follow-up actions in order. Closures beside the actions write out the expected
 * change of state. The database, the shared keys and the calls recorded by the fakes show the
 * effects that the state does not. Where work runs beside the effects, it is drained from the
 * fakes' task list as well.
 */
#include "Arch/TestStore.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Fakes.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"
#include "Utilities/AwaitTask.h"
#include "Navigation/AppFeature/AppFeature.h"
#include "Navigation/AppFeature/SignIn.h"
#include "Style/Fonts/FontManager.h"

#include <gtest/gtest.h>

using namespace NavigationTest;
using A = AppFeature;

namespace {

// Members are constructed in the order declared, so the recording notifications and cloud are in
// place before the database is made, and the test store comes last because it needs the database
// and the fakes. Destruction runs the other way: the store goes first, while what its effects use
// still exists.
struct Root {
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud cloud;
    // Made in the scope of the recording cloud and notifications (the swiftData test value is made without it).
    DataManager data = DataManager::make(false);
    // The dependency closure holds a copy of this, yet a test can still set *root.fakes.authState
    // after the store is made: such fields point to shared values, so both copies see the change.
    Fakes fakes;
    std::unique_ptr<arch::TestStore<AppFeature>> store;

    // Takes the state the store begins with, so a test can start in the middle of a session or of
    // onboarding without sending the actions that lead there.
    explicit Root(A::State initial = A::State{})
    {
        store = std::make_unique<arch::TestStore<AppFeature>>(std::move(initial),
                                                              [f = fakes, data = data](arch::DependencyValues& d) {
                                                                  f.install(d);
                                                                  d.set<SwiftDataProvider>(data);
                                                              });
    }
    arch::TestStore<AppFeature>& operator*() { return *store; }
    arch::TestStore<AppFeature>* operator->() { return store.get(); }
};

// The built-in lists first, in their order, as the store's load lists them.
void withBuiltInProjects(A::State& s)
{
    s.detailColumnState.allProjects.withLock([](arch::IdentifiedArray<Project>& all) {
        // The position advances just on an insertion: in an empty list the three land at 0, 1 and
        // 2. When all three are there nothing is inserted, which lets a second completion of
        // onboarding expect an unchanged list.
        int at = 0;
        for (const QString& id : {Project::inboxID, Project::completedID, Project::deletedID})
            if (!all.contains(id))
                all.insert(at++, Project::fromBaseProjectID(id));
    });
}

// Consumes the three settings reads that OnAppear sets off ahead of the account update. They must
// come in this order, and no closure is given because they are expected to leave the state as it
// is.
void receiveSettingsReads(arch::TestStore<AppFeature>& store)
{
    store.receive(A::GetFontDesign{});
    store.receive(A::GetFontFactor{});
    store.receive(A::GetSideBarSize{});
}

TEST(AppFeatureStartUp, SignedInUserGetsSyncPetStoreCheckAndDaySummaryInOrder)
{
    Root root;
    *root.fakes.authState = signedIn();
    root->send(A::OnAppear{});
    receiveSettingsReads(*root);
    // A fresh state goes straight to complete here, whereas a flow already at the permissions
    // stage stays open when the account signs in.
    root->receive(A::UpdateAuthState{signedIn()}, [](A::State& s) {
        s.onboardingComplete = true; // signed in at launch: straight to the two columns
        s.authState = signedIn();
    });
    root->receive(A::CheckForPetStore{});
    root->receive(A::GetDaySummary{}); // summaries are off: nothing more
    root->finish();
    ASSERT_TRUE(root.fakes.tasks->drain());
    // The background work runs beside the effect; each piece once.
    QStringList calls = *root.fakes.calls;
    calls.sort();
    EXPECT_EQ(calls.join(", ").toStdString(), "addStateListener, checkForPetStore, fetchCloudUserInfo, startSync");
    EXPECT_EQ(FontManager::shared().fontDesign(), FontDesign::Rounded);
    EXPECT_EQ(root.fakes.defaults->value(UserDefaultsKeys::fontDesign).toString(), QStringLiteral("rounded"));
}

TEST(AppFeatureStartUp, SecondWindowRegistersNoSecondListener)
{
    Root root;
    // One Root stands for a process with two windows: the second pass expects the full launch
    // sequence again, and just the listener is held to one call.
    for (int window = 0; window < 2; ++window) {
        root->send(A::OnAppear{});
        receiveSettingsReads(*root);
        root->receive(A::UpdateAuthState{signedOut()}, [](A::State& s) { s.authState = signedOut(); });
        root->receive(A::CheckForPetStore{});
        root->finish();
    }
    EXPECT_EQ(root.fakes.calls->count(QStringLiteral("addStateListener")), 1);
    ASSERT_TRUE(root.fakes.tasks->drain());
}

// One test of "signed in": an account whose recovery code is not in the
// keychain is signed out however its e-mail and id look.
TEST(AppFeatureStartUp, AccountWithoutRecoveryCodeIsSignedOut)
{
    EXPECT_TRUE(isSignedIn(signedIn()));
    EXPECT_FALSE(isSignedIn(accountWithoutRecoveryCode()));
    AuthState noId = signedIn();
    noId.user.id.clear();
    EXPECT_FALSE(isSignedIn(noId));

    Root root;
    *root.fakes.authState = accountWithoutRecoveryCode();
    root->send(A::OnAppear{});
    receiveSettingsReads(*root);
    // The state takes the account as it was read, but onboarding stays incomplete because
    // isSignedIn refuses it.
    root->receive(A::UpdateAuthState{accountWithoutRecoveryCode()},
                  [](A::State& s) { s.authState = accountWithoutRecoveryCode(); });
    root->receive(A::CheckForPetStore{}); // from the sign-out clean-up, not from the start-up
    root->finish();
    ASSERT_TRUE(root.fakes.tasks->drain());
    EXPECT_FALSE(root.fakes.calls->contains(QStringLiteral("startSync")));
    // Not a sign-out anybody chose: the local data stays.
    EXPECT_FALSE(root.fakes.calls->contains(QStringLiteral("deleteAllLocalData")));
}

// Signed out restarts onboarding; the local data goes only when the account
// service refused the kept session (a sign-out the user chose deletes in its own step).
TEST(AppFeatureAuth, SignOutFromTheColumnsRestartsOnboardingAndWipesOnlyARefusedSession)
{
    const struct {
        bool refused;
        QStringList calls;
    } cases[] = {
        {false, {"checkForPetStore"}},
        {true, {"deleteAllLocalData", "checkForPetStore"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused ? "refused" : "signed out");
        A::State initial;
        // A sign-out is a change from signed in, so the session and the finished flow are set up
        // first; from a fresh state the same action changes nothing but authState.
        initial.authState = signedIn();
        initial.onboardingComplete = true;
        initial.onboardingState.stage = OnboardingStage::allSet;
        Root root(initial);
        *root.fakes.sessionRefused = c.refused;
        root->send(A::UpdateAuthState{signedOut()}, [](A::State& s) {
            s.onboardingState = OnboardingFeature::State(false, false);
            s.onboardingState.authState.user.memberSince = fixedNow(); // a fresh flow joins at the store's now
            s.onboardingComplete = false;
            s.authState = signedOut();
        });
        // The pet-store check does not wait for the deletion.
        root->receive(A::CheckForPetStore{});
        root->finish();
        ASSERT_TRUE(root.fakes.tasks->drain());
        // This list is compared unsorted: with a refused session the deletion has to be recorded
        // before the pet-store check, though it is not awaited.
        EXPECT_EQ(*root.fakes.calls, c.calls);
    }
}

// An account that cannot be read is neither signed in nor out: the columns
// and onboarding stay, nothing is deleted, the user is told why, and once the
// secret service appears the account is read again and its work starts.
TEST(AppFeatureAuth, UnreadableAccountKeepsEverythingAndIsReadAgain)
{
    const auto warned = [](A::State& s) {
        s.warning.withLock([](std::optional<Warning>& w) {
            w = Warning{LocalizedText(accountUnavailable().errorMessage),
                        LocalizedText("The keychain could not be opened"), WarningType::error};
        });
    };
    {
        SCOPED_TRACE("at launch");
        Root root;
        *root.fakes.secretServiceAppears = true;
        *root.fakes.authState = signedIn(); // readable once the service is there
        // The unreadable account is stored as such, and the effect waits for the secret service.
        // Since the fake says it appears, RetryReadingAccount follows, reads the fake's account
        // and brings in signedIn(), after which the session's work runs as at a launch.
        root->send(A::UpdateAuthState{accountUnavailable()}, [&](A::State& s) {
            s.authState = accountUnavailable();
            warned(s);
        });
        root->receive(A::RetryReadingAccount{});
        root->receive(A::UpdateAuthState{signedIn()}, [](A::State& s) {
            s.onboardingComplete = true;
            s.authState = signedIn();
        });
        root->receive(A::CheckForPetStore{});
        root->receive(A::GetDaySummary{});
        root->finish();
        ASSERT_TRUE(root.fakes.tasks->drain());
        EXPECT_TRUE(root.fakes.calls->contains(QStringLiteral("startSync")));
        EXPECT_FALSE(root.fakes.calls->contains(QStringLiteral("deleteAllLocalData")));
    }
    {
        SCOPED_TRACE("while signed in, no bus to watch");
        A::State initial;
        initial.authState = signedIn();
        initial.onboardingComplete = true;
        initial.onboardingState.stage = OnboardingStage::allSet;
        Root root(initial);
        // The closure leaves authState alone: an account already signed in is kept over the
        // unreadable one, and just the warning is new.
        root->send(A::UpdateAuthState{accountUnavailable()}, warned);
        root->finish();
        ASSERT_TRUE(root.fakes.tasks->drain());
        // The one recorded call is the watch for the secret service, which leads to no retry here;
        // a sync or a deletion would lengthen the list.
        EXPECT_EQ(*root.fakes.calls, QStringList{"secretServiceAppeared"});
    }
}

TEST(AppFeatureAuth, SignedOutStateDuringOnboardingKeepsTheFlowWhereItIs)
{
    A::State initial;
    initial.onboardingState.stage = OnboardingStage::permissions;
    Root root(initial);
    // The stage stays at permissions through both updates. No CheckForPetStore is expected after
    // the sign-in, since the session's start is held back until the flow is completed.
    root->send(A::UpdateAuthState{signedOut()}, [](A::State& s) { s.authState = signedOut(); });
    root->receive(A::CheckForPetStore{});
    // Signing in mid-flow does not skip the rest of it.
    root->send(A::UpdateAuthState{signedIn()}, [](A::State& s) { s.authState = signedIn(); });
    root->finish();
    ASSERT_TRUE(root.fakes.tasks->drain());
}

TEST(AppFeatureAuth, FailedPetStoreCheckIsOnlyLogged)
{
    Root root;
    *root.fakes.petStoreFails = true;
    // The fake fails the check and no action is expected after it, so an error sent back as an
    // action, or a second attempt, would fail the test.
    root->send(A::CheckForPetStore{});
    root->finish();
    ASSERT_TRUE(root.fakes.tasks->drain());
    EXPECT_EQ(*root.fakes.calls, QStringList{"checkForPetStore"});
}

// The record's member-since moves back to the account's creation; before, it
// was compared with the present moment and never moved.
TEST(AppFeatureAuth, MemberSinceIsCorrectedToTheAccountCreation)
{
    const Date created = fixedNow().addingTimeInterval(-30 * 86400);
    struct Case {
        const char* name;
        double recordOffset; // seconds from the account's creation
        bool written;
    };
    // Counted from the creation, which is 30 days before now: a record 7 days later is moved back,
    // an equal one is left, and one a day earlier is left too, because the date is moved back and
    // not forward.
    for (const Case& c : {Case{"later record", 7 * 86400, true}, Case{"equal record", 0, false},
                          Case{"earlier record", -86400, false}}) {
        SCOPED_TRACE(c.name);
        Root root;
        *root.fakes.accountCreated = created;
        UserInfo record = signedIn().user;
        record.memberSince = created.addingTimeInterval(c.recordOffset);
        *root.fakes.cloudRecord = record;
        root->send(A::UpdateAuthState{signedIn()}, [](A::State& s) {
            s.authState = signedIn();
            s.onboardingComplete = true;
        });
        root->finish();
        ASSERT_TRUE(root.fakes.tasks->drain());
        // The fake records the written date as part of the call's text, so finding this text
        // proves the value as well as the write.
        const QString write = QStringLiteral("updateUserInfo ") + created.toQDateTime(QTimeZone::utc()).toString(Qt::ISODate);
        EXPECT_EQ(root.fakes.calls->contains(write), c.written) << root.fakes.calls->join(", ").toStdString();
        // One call is made in either case, so a write brings the total to two and a needless
        // second write would show.
        EXPECT_EQ(root.fakes.calls->size(), c.written ? 2 : 1);
    }
}

TEST(AppFeatureDaySummary, FetchedGeneratedOrLeftAlone)
{
    DaySummary today;
    today.creationDate = fixedNow();
    DaySummary yesterday;
    yesterday.creationDate = fixedNow().addingTimeInterval(-86400);
    struct Case {
        const char* name;
        bool wanted;
        std::optional<DaySummary> held;
        std::optional<DaySummary> stored;
        QStringList calls;
        std::optional<DaySummary> heldAfter;
    };
    // In "stored today" the summary held from yesterday does not count, so the fetch runs, today's
    // replaces it and nothing is generated. In the two cases that generate, the held value is
    // still empty afterwards.
    const Case cases[] = {
        {"off", false, std::nullopt, today, {}, std::nullopt},
        {"held from today", true, today, today, {}, today},
        {"stored today", true, yesterday, today, {"fetchDaySummary"}, today},
        {"stored yesterday", true, std::nullopt, yesterday, {"fetchDaySummary", "generateDaySummary"}, std::nullopt},
        {"none stored", true, std::nullopt, std::nullopt, {"fetchDaySummary", "generateDaySummary"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedKey::daySummary().set(c.held);
        A::State initial;
        initial.showDaySummary.set(c.wanted);
        Root root(initial);
        *root.fakes.storedSummary = c.stored;
        root->send(A::GetDaySummary{});
        root->finish();
        EXPECT_EQ(*root.fakes.calls, c.calls);
        EXPECT_EQ(SharedKey::daySummary().value(), c.heldAfter);
    }
}

TEST(AppFeatureSettings, SideBarSizeIsReadOnlyWhenAFloatIsStored)
{
    Root root;
    root->send(A::GetSideBarSize{});
    root.fakes.defaults->insert(UserDefaultsKeys::sideBarSize, QVariant(220.0)); // a double: not taken
    root->send(A::GetSideBarSize{});
    root.fakes.defaults->insert(UserDefaultsKeys::sideBarSize, QVariant::fromValue(220.0f));
    root->send(A::GetSideBarSize{}, [](A::State& s) { s.sidebarWidth = 220; });
    root->finish();
}

TEST(AppFeatureSidebar, ResizeKeepsToTheOpenRangeAndSavesOnceAtTheEnd)
{
    using S = SidebarFeature;
    A::State initial;
    initial.sidebarWidth = 200;
    Root root(initial);
    // Each offset counts from previousSidebarWidth, the width at the start of the drag, not from
    // the last move. 200 - 40 = 160 and 200 + 100 = 300 leave the width alone; 200 + 60 = 260 is
    // taken.
    root->send(A::SidebarAction{S::SidebarResized{-40}}, [](A::State& s) { s.previousSidebarWidth = 200; }); // 160
    root->send(A::SidebarAction{S::SidebarResized{100}}); // 300
    root->send(A::SidebarAction{S::SidebarResized{60}}, [](A::State& s) { s.sidebarWidth = 260; });
    root->send(A::SidebarAction{S::PerformSidebarResize{}});
    // Ending the drag makes 260 the base of the next one and then saves; the moves themselves send
    // no save.
    root->receive(A::PerformSidebarResize{}, [](A::State& s) { s.previousSidebarWidth = 260; });
    root->receive(A::SaveSideBarSize{});
    root->finish();
    EXPECT_EQ(root.fakes.defaults->value(UserDefaultsKeys::sideBarSize), QVariant::fromValue(260.0f));
}

TEST(AppFeatureSidebar, PeekOpensFromTheBorderAndClosesFromTheSidebar)
{
    A::State initial;
    initial.showSidebar.set(false);
    Root root(initial);
    root->send(A::SidebarAction{SidebarFeature::HoveredSidebarPeek{true}});
    // With the sidebar hidden, hovering over the peek does nothing until the border has opened it.
    // Leaving the border keeps it open, so that the pointer can go on into the sidebar; leaving
    // the sidebar closes it.
    root->send(A::HoveredLeftScreenBorder{true}, [](A::State& s) { s.showSidebarPeek = true; });
    root->send(A::HoveredLeftScreenBorder{false});
    root->send(A::SidebarAction{SidebarFeature::HoveredSidebarPeek{false}}, [](A::State& s) { s.showSidebarPeek = false; });
    root->send(A::SidebarAction{SidebarFeature::SettingsButtonTapped{}},
               [](A::State& s) { s.selectedPage.set(Panel::profile()); });
    root->send(A::FullScreenToggled{true}, [](A::State& s) {
        // The flag is copied into both child states, and the three must stay equal.
        s.isAppInFullScreen = s.detailColumnState.isAppInFullScreen = s.sidebarState.isAppInFullScreen = true;
    });
    root->finish();
}

TEST(AppFeatureChildren, AnyProfileActionRechecksTheSignIn)
{
    A::State initial;
    initial.authState = signedIn();
    initial.onboardingComplete = true;
    Root root(initial);
    *root.fakes.authState = signedIn();
    // The profile action is wrapped in a settings action and that in a detail-column action; the
    // root reacts to it from the outside, resets onboarding and reads the account again.
    root->send(A::DetailColumnAction{DetailColumnFeature::SettingsAction{
        SettingsFeature::ProfileAction{ProfileFeature::UpdateUserStrings{}}}});
    root->receive(A::ResetOnboarding{}, [](A::State& s) {
        s.onboardingState.authState.user.memberSince = fixedNow(); // a fresh flow joins at the store's now
    });
    // The account read is the one already held, so no session start follows: CheckForPetStore
    // would be an unexpected action here.
    root->receive(A::UpdateAuthState{signedIn()}); // the main layout stays
    root->finish();
    ASSERT_TRUE(root.fakes.tasks->drain());
}

TEST(AppFeatureChildren, FinishingOnboardingMakesTheTutorialOnce)
{
    A::State initial;
    initial.onboardingState.isNewUser = true;
    initial.onboardingState.stage = OnboardingStage::allSet;
    Root root(initial);
    *root.fakes.authState = signedIn();
    // Completing twice checks that the first-time work is not repeated: the second pass marks the
    // local sync finished again, but starts no sync, sends no session actions and adds no second
    // tutorial.
    for (int completion = 0; completion < 2; ++completion) {
        SCOPED_TRACE(completion);
        root->send(A::OnboardingAction{OnboardingFeature::CompleteOnboarding{}}, [&](A::State& s) {
            s.onboardingComplete = true;
            withBuiltInProjects(s);
        });
        root->receive(A::UpdateAuthState{signedIn()}, [](A::State& s) { s.authState = signedIn(); });
        if (completion == 0) {
            // The new account's session starts as at a start.
            root->receive(A::CheckForPetStore{});
            root->receive(A::GetDaySummary{});
        }
        root->finish();
        ASSERT_TRUE(root.fakes.tasks->drain());
    }
    EXPECT_EQ(root.fakes.calls->count(QStringLiteral("markLocalSyncFinished")), 2);
    EXPECT_EQ(root.fakes.calls->count(QStringLiteral("startSync")), 1);

    // The store of the root's scope is the one it wrote to.
    const DataManager data = root.data;
    // Read from the database itself, so the tutorial is known to be saved. The built-in lists are
    // not among the projects it returns, which is why one is expected.
    const QList<Project> projects = awaitTask(data.database->fetchProjects());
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
    // The shared list is not relied on to be in index order, so the tasks are sorted before they
    // are compared with the titles. Their number is asserted before the loop reads six entries by
    // position.
    std::sort(tasks.begin(), tasks.end(), [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
    ASSERT_EQ(tasks.size(), 6);
    const QStringList titles{"Start here (Click me!)", "More about tasks", "About projects",
                             "About areas", "Pets :)", "You are all set!"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tasks[i].title, titles[i]);
        EXPECT_EQ(tasks[i].index, i);
        EXPECT_EQ(tasks[i].projectID, tutorial.id);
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
    // isNewUser is left at its default here; the test that expects a tutorial sets it.
    Root root;
    *root.fakes.authState = signedIn();
    root->send(A::OnboardingAction{OnboardingFeature::CompleteOnboarding{}}, [](A::State& s) {
        s.onboardingComplete = true;
        withBuiltInProjects(s);
    });
    root->receive(A::UpdateAuthState{signedIn()}, [](A::State& s) { s.authState = signedIn(); });
    root->receive(A::CheckForPetStore{});
    root->receive(A::GetDaySummary{});
    root->finish();
    ASSERT_TRUE(root.fakes.tasks->drain());
    EXPECT_EQ(root.fakes.calls->count(QStringLiteral("startSync")), 1);
    // The built-in lists are in the state by now, but the database returns no project.
    EXPECT_TRUE(awaitTask(root.data.database->fetchProjects()).isEmpty());
}

} // namespace
