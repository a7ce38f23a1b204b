/*
 * Checks the onboarding reducer one step at a time, without the flow fixture. Tables pair a
 * starting stage and an action with the stage that must follow, and a loop builds a new test store
 * per row, sends the action and receives the refresh. Further tests cover failed authentication,
 * single-field actions and the closing stage. The permissions tests share a walk of three button
 * presses, with the notification status set before it starts.
 */
#include "StageTable.h"

#include "Support/RecordingNotificationCenter.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Models/SharedKeys.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace OnboardingTest;

namespace {

F::State at(S stage)
{
    F::State s(false, false);
    s.stage = stage;
    return s;
}

// A fixed date keeps the state the same on each run. nullopt stands for an account without a
// recovery code.
AuthState authenticated(std::optional<QString> code)
{
    AuthState state = F::signedOutState(Date(0));
    state.authenticationState = AuthenticationState::authenticated;
    state.user.id = "U";
    state.recoveryCode = std::move(code);
    return state;
}

} // namespace

TEST(OnboardingReducer, ButtonsOfTheSignInChoiceMoveAndRefresh)
{
    struct Case {
        S from;
        F::Action action;
        S to;
    };
    // The last two rows stay where they are: the primary button moves nothing on the sign-in
    // choices, yet the refresh still comes and has to be received.
    const QList<Case> cases{
        {S::servicesSignIn, F::ContinueWithEmailButtonTapped{}, S::emailSignIn},
        {S::emailSignIn, F::HasAccountButtonTapped{}, S::emailLogIn},
        {S::emailSignIn, F::NewAccountButtonTapped{}, S::emailCreation},
        {S::welcome, F::PrimaryButtonTapped{}, S::servicesSignIn},
        {S::recoveryCode, F::PrimaryButtonTapped{}, S::name},
        {S::privacy, F::PrimaryButtonTapped{}, S::allSet},
        {S::betaTesting, F::PrimaryButtonTapped{}, S::allSet},
        {S::servicesSignIn, F::PrimaryButtonTapped{}, S::servicesSignIn},
        {S::emailSignIn, F::PrimaryButtonTapped{}, S::emailSignIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(onboardingStageName(c.from).toStdString() + " -> " + onboardingStageName(c.to).toStdString());
        arch::TestStore<F> store(at(c.from));
        store.send(c.action, [&](F::State& s) { s.stage = c.to; });
        receiveRefresh(store);
        store.finish();
    }
}

TEST(OnboardingReducer, ANicknameOfWhiteSpaceAloneGoesNowhere)
{
    for (const QString& name : {QString(), QString("   "), QString(" \t ")}) {
        SCOPED_TRACE(name.toStdString());
        F::State state = at(S::name);
        state.userName = name;
        arch::TestStore<F> store(state);
        // No change and no refresh: the press is dropped whole. A stage that merely stays, as in
        // the table above, still gets its refresh.
        store.send(F::PrimaryButtonTapped{});
        store.finish();
    }
}

TEST(OnboardingReducer, GoBackLeadsToThePreviousChoiceOrStays)
{
    for (const S from : allOnboardingStages) {
        if (from == S::recoveryCodeRequest)
            continue; // Cancel there signs out (below)
        SCOPED_TRACE(onboardingStageName(from).toStdString());
        // Staying is the default expectation, so a stage added to the list is expected to stay
        // until it is named here. The log-in, creation and forgotten-password stages lead back to
        // emailSignIn, and emailSignIn leads to servicesSignIn.
        S to = from;
        if (from == S::emailSignIn)
            to = S::servicesSignIn;
        if (from == S::emailLogIn || from == S::emailCreation || from == S::emailForgot)
            to = S::emailSignIn;
        arch::TestStore<F> store(at(from));
        store.send(F::SecondaryButtonTapped{}, [&](F::State& s) { s.stage = to; });
        receiveRefresh(store);
        store.finish();
    }
}

TEST(OnboardingReducer, ForgotPasswordMovesOnlyWhenItsStageUpdateArrives)
{
    arch::TestStore<F> store(at(S::emailLogIn));
    // The tap changes nothing by itself; the move and the refresh hang on the UpdateStage that its
    // effect sends.
    store.send(F::ForgotPasswordButtonTapped{});
    store.receive(F::UpdateStage{S::emailForgot}, [](F::State& s) { s.stage = S::emailForgot; });
    receiveRefresh(store);
    store.finish();
}

TEST(OnboardingReducer, AnAuthenticatedStateMovesTheSignInStages)
{
    struct Case {
        S from;
        bool isNewUser;
        std::optional<QString> code;
        S to;
        bool stopsAuthenticating;
    };
    // What decides depends on the stage. On servicesSignIn a new user goes to the recovery code, a
    // known one with a code to the end, and a known one without a code stays. On emailLogIn the
    // code decides in these rows: with K it ends at allSet, without one at recoveryCode. Stages
    // outside the sign-in, such as name, take the state but do not move.
    const QList<Case> cases{
        {S::servicesSignIn, true, none, S::recoveryCode, true},
        {S::servicesSignIn, false, QString("K"), S::allSet, true},
        {S::servicesSignIn, false, QString(""), S::allSet, true}, // any text counts as a code
        {S::servicesSignIn, false, none, S::servicesSignIn, false},
        {S::emailCreation, false, none, S::recoveryCode, false},
        {S::emailLogIn, false, QString("K"), S::allSet, false},
        {S::emailLogIn, false, none, S::recoveryCode, false},
        {S::name, false, QString("K"), S::name, false},
        {S::recoveryCodeRequest, false, QString("K"), S::recoveryCodeRequest, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(onboardingStageName(c.from).toStdString());
        F::State initial = at(c.from);
        initial.isNewUser = c.isNewUser;
        // Starts as true so that a reset can be told from a field left alone: the rows expect
        // false only where servicesSignIn moves on.
        initial.isAuthenticating = true;
        arch::TestStore<F> store(initial);
        const AuthState state = authenticated(c.code);
        store.send(F::UpdateAuthState{state}, [&](F::State& s) {
            s.authState = state;
            s.stage = c.to;
            s.isAuthenticating = !c.stopsAuthenticating;
        });
        receiveRefresh(store);
        store.finish();
    }
}

TEST(OnboardingReducer, AStateThatIsNotAuthenticatedWarnsAndShowsBothButtons)
{
    // A state that still says authenticating is handled as a failure too when it arrives this way.
    for (const AuthenticationState failed : {AuthenticationState::unauthenticated, AuthenticationState::authenticating}) {
        SharedKey::warning().set(std::nullopt);
        F::State initial = at(S::emailLogIn);
        initial.showPrimaryButton = false;
        initial.showSecondaryButton = false;
        initial.emailAddress = "a@example.com";
        arch::TestStore<F> store(initial);
        AuthState state = F::signedOutState(Date(0));
        state.authenticationState = failed;
        store.send(F::UpdateAuthState{state}, [&](F::State& s) { s.authState = state; });
        store.receive(F::ChangeButtonVisibility{true}, [](F::State& s) { s.showPrimaryButton = true; });
        store.receive(F::ChangeSecondaryButtonVisibility{true}, [](F::State& s) { s.showSecondaryButton = true; });
        store.finish();
        EXPECT_EQ(SharedKey::warning().value(),
                  (Warning{LocalizedText("Unable to authenticate."), LocalizedText("Error signing in"),
                           WarningType::error}));
        expireWarnings();
    }
}

TEST(OnboardingReducer, SmallActionsSetTheirOwnField)
{
    // One store serves the whole list, so later steps build on earlier ones: the clipboard holds K
    // because UpdateRecoveryCode set it before the copy button was tapped.
    arch::TestStore<F> store(at(S::name));
    store.send(F::UpdateNickname{"Ada"}, [](F::State& s) { s.userName = "Ada"; });
    store.send(F::UpdateIsNewUser{true}, [](F::State& s) { s.isNewUser = true; });
    store.send(F::UpdateRecoveryCode{"K"}, [](F::State& s) { s.recoveryCode = "K"; });
    store.send(F::UpdatePasswordResetEmailSent{true}, [](F::State& s) { s.passwordResetEmailSent = true; });
    store.send(F::UpdateUpdatingRecoveryCode{true}, [](F::State& s) { s.updatingRecoveryCode = true; });
    store.send(F::ChangeButtonVisibility{false}, [](F::State& s) { s.showPrimaryButton = false; });
    store.send(F::ChangeSecondaryButtonVisibility{true}, [](F::State& s) { s.showSecondaryButton = true; });
    store.send(F::PetSelected{PetType::cat}, [](F::State& s) { s.selectedPet = PetType::cat; });
    store.receive(F::PetAction{OnboardingPetFeature::UpdateSelectedPet{PetType::cat}},
                  [](F::State& s) { s.petState.selectedPet = PetType::cat; });
    store.send(VEL_BINDING(F::State, petName, QString("Rex")), [](F::State& s) { s.petName = "Rex"; });
    store.send(F::CopySecurityCodeButtonTapped{}, [](F::State& s) { s.hasCopiedSecurityCode = true; });
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "K");
    store.send(F::HandleSignInWithAppleRequest{AppleIDRequest{{"email"}, "hash", "state"}});
    store.finish();
}

TEST(OnboardingReducer, TheClosingStageEndsOnboardingWithTheRootAndChangesNothing)
{
    // The primary button's work alone: the completion's store work is the flow tests' matter.
    arch::TestStore<F> store(at(S::allSet), [](F::State& s, const F::Action& a) {
        // Only the button press reaches the real code; the CompleteOnboarding it sends back comes
        // through this same closure and ends in none(), so no store work runs.
        return std::holds_alternative<F::PrimaryButtonTapped>(a) ? F::primaryButtonTappedAction(s) : F::E::none();
    });
    store.send(F::PrimaryButtonTapped{});
    store.receive(F::CompleteOnboarding{});
    store.finish();
}

// The permissions stage: notifications first, then the calendar, then on.
class OnboardingPermissionsTest : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;

    // Presses the same button three times: the first asks for notifications, the second for the
    // calendar, the third goes on to privacy. The two flags are the expected answers and set
    // nothing up, so the test must prepare the notification status first and start the store at
    // S::permissions.
    void pressThrough(arch::TestStore<F>& store, bool notificationsGranted, bool calendarGranted)
    {
        store.send(F::PrimaryButtonTapped{});
        store.receive(F::RequestNotificationPermission{});
        store.receive(F::UpdateNotificationAllowances{notificationsGranted}, [&](F::State& s) {
            s.hasAllowedNotifications = notificationsGranted;
            s.hasRequestedNotifications = true;
            // The card turns to the calendar whether the answer was yes or no, and the next press
            // relies on it.
            s.currentActiveCard = OnboardingCard::calendarAccess;
        });
        store.send(F::PrimaryButtonTapped{});
        store.receive(F::RequestCalendarAccess{});
        store.receive(F::UpdateCalendarAccess{calendarGranted}, [&](F::State& s) {
            s.hasAllowedCalendarAccess = calendarGranted;
            s.hasRequestedCalendar = true;
            s.primaryButtonText = "Continue";
        });
        store.send(F::PrimaryButtonTapped{}, [](F::State& s) { s.stage = S::privacy; });
        receiveRefresh(store);
        store.finish();
    }
};

TEST_F(OnboardingPermissionsTest, AllowedNotificationsAreNotAskedAgainAndARefusedCalendarStillGoesOn)
{
    notifications->setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
    arch::TestStore<F> store(at(S::permissions));
    // The test calendar's consent prompt refuses.
    pressThrough(store, true, false);
    // RequestNotificationPermission is still received, but a status already authorized answers it
    // without a request to the notification centre.
    EXPECT_EQ(notifications->authorizationRequests(), 0);
}

TEST_F(OnboardingPermissionsTest, RefusedNotificationsAreAskedAgainAndRecorded)
{
    notifications->setAuthorizationStatus(NotificationAuthorizationStatus::denied);
    arch::TestStore<F> store(at(S::permissions));
    pressThrough(store, false, false);
    // An earlier denial does not settle the matter: the centre is asked once more, and the refusal
    // is recorded as requested but not allowed.
    EXPECT_EQ(notifications->authorizationRequests(), 1);
}
