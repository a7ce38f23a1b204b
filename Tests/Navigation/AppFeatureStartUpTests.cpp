/*
 * Runs the root feature's store through a launch, the day-summary fetch and the reading of the
 * sidebar width, and checks the actions it produces and the calls its fakes record. A test builds
 * a Root, sends an action, then receives what the effects send back in the exact order expected;
 * the closure beside an action spells out the state change, and no closure means that no change is
 * expected. finish() ends the effects, while work running beside them is ended by drain().
 */
#include "AppFeatureFixture.h"
#include "Utilities/AwaitTask.h"
#include "Navigation/AppFeature/SignIn.h"
#include "Style/Fonts/FontManager.h"

#include <gtest/gtest.h>

using namespace NavigationTest;

namespace {

TEST(AppFeatureStartUp, SignedInUserGetsSyncPetStoreCheckAndDaySummaryInOrder)
{
    Root root;
    *root.fakes.authState = signedIn();
    // The fake account is set before this send, because the launch effect reads it and hands it
    // back as UpdateAuthState.
    root->send(A::OnAppear{});
    receiveSettingsReads(*root);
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
    // Background work may record in any order, so the names are sorted; compared as one text, a
    // repeated call would fail too.
    calls.sort();
    EXPECT_EQ(calls.join(", ").toStdString(), "addStateListener, checkForPetStore, fetchCloudUserInfo, startSync");
    EXPECT_EQ(FontManager::shared().fontDesign(), FontDesign::Rounded);
    EXPECT_EQ(root.fakes.defaults->value(UserDefaultsKeys::fontDesign).toString(), QStringLiteral("rounded"));
}

TEST(AppFeatureStartUp, SecondWindowRegistersNoSecondListener)
{
    Root root;
    // Both passes use one Root, so the second OnAppear repeats the reads and the account update
    // but must find the listener already added.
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
    // Clearing the id alone is enough to be signed out: the recovery code and the id are both
    // required.
    noId.user.id.clear();
    EXPECT_FALSE(isSignedIn(noId));

    Root root;
    *root.fakes.authState = accountWithoutRecoveryCode();
    root->send(A::OnAppear{});
    receiveSettingsReads(*root);
    root->receive(A::UpdateAuthState{accountWithoutRecoveryCode()},
                  [](A::State& s) { s.authState = accountWithoutRecoveryCode(); });
    root->receive(A::CheckForPetStore{}); // from the sign-out clean-up, not from the start-up
    root->finish();
    ASSERT_TRUE(root.fakes.tasks->drain());
    EXPECT_FALSE(root.fakes.calls->contains(QStringLiteral("startSync")));
    // Not a sign-out anybody chose: the local data stays.
    EXPECT_FALSE(root.fakes.calls->contains(QStringLiteral("deleteAllLocalData")));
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
    // "stored yesterday" holds nothing, so it fetches, gets a summary 86400 seconds old and goes
    // on to generate; "held from today" stops before the fetch.
    const Case cases[] = {
        {"off", false, std::nullopt, today, {}, std::nullopt},
        {"held from today", true, today, today, {}, today},
        {"stored today", true, yesterday, today, {"fetchDaySummary"}, today},
        {"stored yesterday", true, std::nullopt, yesterday, {"fetchDaySummary", "generateDaySummary"}, std::nullopt},
        {"none stored", true, std::nullopt, std::nullopt, {"fetchDaySummary", "generateDaySummary"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared key outlives each Root, so every case sets it afresh before the store is
        // made.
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
    // QVariant keeps the C++ type it was given, so 220.0f is told apart from 220.0 and sets the
    // width.
    root.fakes.defaults->insert(UserDefaultsKeys::sideBarSize, QVariant::fromValue(220.0f));
    root->send(A::GetSideBarSize{}, [](A::State& s) { s.sidebarWidth = 220; });
    root->finish();
}

} // namespace
