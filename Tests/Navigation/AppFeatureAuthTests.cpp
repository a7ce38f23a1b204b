#include "AppFeatureFixture.h"
#include "Utilities/AwaitTask.h"
#include "Navigation/AppFeature/SignIn.h"
#include "Style/Fonts/FontManager.h"

#include <gtest/gtest.h>

using namespace NavigationTest;

namespace {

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
        root->send(A::UpdateAuthState{accountUnavailable()}, warned);
        root->finish();
        ASSERT_TRUE(root.fakes.tasks->drain());
        EXPECT_EQ(*root.fakes.calls, QStringList{"secretServiceAppeared"});
    }
}

TEST(AppFeatureAuth, SignedOutStateDuringOnboardingKeepsTheFlowWhereItIs)
{
    A::State initial;
    initial.onboardingState.stage = OnboardingStage::permissions;
    Root root(initial);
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
        const QString write = QStringLiteral("updateUserInfo ") + created.toQDateTime(QTimeZone::utc()).toString(Qt::ISODate);
        EXPECT_EQ(root.fakes.calls->contains(write), c.written) << root.fakes.calls->join(", ").toStdString();
        EXPECT_EQ(root.fakes.calls->size(), c.written ? 2 : 1);
    }
}

} // namespace
