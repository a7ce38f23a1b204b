/*
 * Walks the onboarding feature through sign-up, log-in, password-reset and recovery-code stories,
 * from the tap to what is stored. A test prepares an account if the story needs one, builds a
 * store, sends the actions that taps and typing produce, and receives in order the actions the
 * effects send back. The closure beside an action gives the state change expected from it; an
 * action without one is expected to change nothing. finish() comes before the checks on the
 * keychain, the records and the shared warning, because effects write those outside the state.
 */
#include "FlowFixture.h"

using namespace OnboardingTest;

namespace {

// Strong enough for the service to open a new account with it, which the first test depends on;
// "Ab1" is refused as too weak further down.
const QString kPassword = QStringLiteral("Secret-123");

// Makes the predicate for receiveWhere when an action carries a value made at run time, such as a
// new account's id. The matching action is copied into the caller's optional, and the closure with
// the expected change reads it from there.
template <typename Case>
std::function<bool(const F::Action&)> capture(std::optional<Case>& into)
{
    // The optional is held by reference, so it must outlive the receiveWhere call; the tests keep
    // it in a local variable.
    return [&into](const F::Action& action) {
        if (const auto* found = std::get_if<Case>(&action))
            into = *found;
        // The answer tells whether the optional holds a value, not whether this very action
        // matched. One filled earlier would accept any next action, so each wait starts with a
        // new, empty optional.
        return into.has_value();
    };
}

} // namespace

// A newcomer: e-mail account, recovery code, name, pet, permissions, privacy,
// all set, and the end of onboarding storing the user record.
TEST_F(OnboardingFlowTest, ANewEmailAccountGoesThroughEveryStageToTheEnd)
{
    auto store = makeStore(F::State(false, false));
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) { s.stage = S::servicesSignIn; });
    receiveRefresh(*store);
    store->send(F::ContinueWithEmailButtonTapped{}, [](F::State& s) { s.stage = S::emailSignIn; });
    receiveRefresh(*store);
    store->send(F::NewAccountButtonTapped{}, [](F::State& s) { s.stage = S::emailCreation; });
    receiveRefresh(*store);
    store->send(VEL_BINDING(F::State, emailAddress, QString("ada@example.com")),
                [](F::State& s) { s.emailAddress = "ada@example.com"; });
    store->send(VEL_BINDING(F::State, password, kPassword), [](F::State& s) { s.password = kPassword; });
    store->send(F::PrimaryButtonTapped{},
                [](F::State& s) { s.authState.authenticationState = AuthenticationState::authenticating; });
    // The new-user mark and the recovery code arrive first; the authentication state comes last
    // and is the one that moves the stage.
    store->receive(F::UpdateIsNewUser{true}, [](F::State& s) { s.isNewUser = true; });
    std::optional<F::UpdateRecoveryCode> code;
    store->receiveWhere(capture(code), "UpdateRecoveryCode", [&](F::State& s) { s.recoveryCode = code->value; });
    std::optional<F::UpdateAuthState> signedIn;
    store->receiveWhere(capture(signedIn), "UpdateAuthState", [&](F::State& s) {
        // The user id is made during the sign-up, so the expected state is taken whole from the
        // captured action. Its values are checked separately below, since a state compared with
        // itself would prove nothing.
        s.authState = signedIn->newState;
        s.stage = S::recoveryCode;
    });
    receiveRefresh(*store);

    const QString uid = signedIn->newState.user.id;
    ASSERT_FALSE(uid.isEmpty());
    EXPECT_EQ(signedIn->newState.authenticationState, AuthenticationState::authenticated);
    EXPECT_EQ(code->value.size(), 32);
    EXPECT_EQ(signedIn->newState.recoveryCode, code->value);
    // Two items are kept for the account: the password under the id itself, and the recovery code
    // under the name that recoveryCodeItem() derives from the id.
    EXPECT_EQ(keychainItem(uid), kPassword);
    EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), code->value);
    EXPECT_EQ(auth->authState->recoveryCode(), code->value);

    store->send(F::CopySecurityCodeButtonTapped{}, [](F::State& s) { s.hasCopiedSecurityCode = true; });
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) { s.stage = S::name; });
    receiveRefresh(*store);
    store->send(VEL_BINDING(F::State, userName, QString("Ada")), [](F::State& s) { s.userName = "Ada"; });
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) { s.stage = S::petSelection; });
    receiveRefresh(*store);
    store->finish(); // the name is stored
    EXPECT_EQ(CloudTest::await(data.userDB.fetchUserInfo()).nickname, "Ada");

    // The choice is held twice: the tap sets it in the flow's own state, and an action sent on to
    // the pet feature sets it there.
    store->send(F::PetSelected{PetType::cat}, [](F::State& s) { s.selectedPet = PetType::cat; });
    store->receive(F::PetAction{OnboardingPetFeature::UpdateSelectedPet{PetType::cat}},
                   [](F::State& s) { s.petState.selectedPet = PetType::cat; });
    store->send(VEL_BINDING(F::State, petName, QString("Mochi")), [](F::State& s) { s.petName = "Mochi"; });
    // This press changes nothing by itself: the stage moves when UpdateStage comes back.
    store->send(F::PrimaryButtonTapped{});
    store->receive(F::UpdateStage{S::permissions}, [](F::State& s) { s.stage = S::permissions; });
    receiveRefresh(*store);
    const PetStore pets = SharedKey::petStore().value();
    EXPECT_EQ(pets.currentPet, "cat");
    EXPECT_EQ(pets.ownedPetsNames.value("cat"), "Mochi");

    notifications->setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
    store->send(F::PrimaryButtonTapped{});
    store->receive(F::RequestNotificationPermission{});
    store->receive(F::UpdateNotificationAllowances{true}, [](F::State& s) {
        s.hasAllowedNotifications = true;
        s.hasRequestedNotifications = true;
        s.currentActiveCard = OnboardingCard::calendarAccess;
    });
    store->send(F::PrimaryButtonTapped{});
    store->receive(F::RequestCalendarAccess{});
    // The calendar is refused here. hasAllowedCalendarAccess is false already and so is not named,
    // and the refusal still counts as asked: the third press leaves the stage.
    store->receive(F::UpdateCalendarAccess{false}, [](F::State& s) {
        s.hasRequestedCalendar = true;
        s.primaryButtonText = "Continue";
    });
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) { s.stage = S::privacy; });
    receiveRefresh(*store);
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) { s.stage = S::allSet; });
    receiveRefresh(*store);
    EXPECT_EQ(store->state().petState.petText, "You're all set, \nAda!");
    store->send(F::PrimaryButtonTapped{});
    store->receive(F::CompleteOnboarding{});
    store->finish();

    const UserInfo local = CloudTest::await(data.userDB.fetchUserInfo());
    EXPECT_EQ(local.id, uid);
    EXPECT_EQ(local.email, "ada@example.com");
    EXPECT_EQ(local.nickname, "Ada");
    EXPECT_EQ(local.userName, "Ada");
    const QList<UserInfo> saved = cloud.usersSaved();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.last().id, uid);
    EXPECT_EQ(saved.last().nickname, "Ada");
    EXPECT_TRUE(warningText().isEmpty()) << warningText().toStdString();
}

TEST_F(OnboardingFlowTest, AnExistingAccountWithItsCodeInTheKeychainGoesStraightToTheEnd)
{
    const QString uid = existingAccount("bea@example.com", kPassword);
    // The cloud record carries no recovery code, so the code found at the end can only have come
    // from the keychain item saved next.
    cloudRecord(uid, "Bea", std::nullopt);
    CloudTest::await(keychain.saveRecoveryCode("K-on-this-machine", uid));

    F::State initial = at(S::emailLogIn);
    initial.emailAddress = " Bea@Exam ple.COM\t";
    initial.password = kPassword;
    auto store = makeStore(initial);
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) {
        s.authState.authenticationState = AuthenticationState::authenticating;
        s.showPrimaryButton = false;
        s.showSecondaryButton = false;
    });
    // The nickname is read from the cloud record and arrives ahead of the authentication state.
    // With a code at hand, that state moves the log-in straight to the closing stage, past the
    // recovery code and name stages.
    store->receive(F::UpdateNickname{"Bea"}, [](F::State& s) { s.userName = "Bea"; });
    std::optional<F::UpdateAuthState> signedIn;
    store->receiveWhere(capture(signedIn), "UpdateAuthState", [&](F::State& s) {
        s.authState = signedIn->newState;
        s.stage = S::allSet;
    });
    receiveRefresh(*store);
    store->finish();
    EXPECT_EQ(signedIn->newState.user.id, uid);
    EXPECT_EQ(signedIn->newState.recoveryCode, QString("K-on-this-machine"));
    EXPECT_EQ(keychainItem(uid), kPassword);
    EXPECT_EQ(CloudTest::await(data.userDB.fetchUserInfo()).email, "bea@example.com");
    EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), "K-on-this-machine");
}

// Without the code on this machine the user is asked for it, and only the
// code that opens the account's data is kept.
TEST_F(OnboardingFlowTest, AnExistingAccountWithoutItsCodeMustEnterTheOneThatOpensItsData)
{
    const QString uid = existingAccount("cy@example.com", kPassword);
    // Gives the account data that only RIGHT-CODE opens, which is what a typed code is checked
    // against. The record saved next holds no code to compare with.
    encryptedTask(uid, "RIGHT-CODE");
    cloudRecord(uid, "Cy", std::nullopt);

    F::State initial = at(S::emailLogIn);
    initial.emailAddress = "cy@example.com";
    initial.password = kPassword;
    auto store = makeStore(initial);
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) {
        s.authState.authenticationState = AuthenticationState::authenticating;
        s.showPrimaryButton = false;
        s.showSecondaryButton = false;
    });
    // A missing item does not make a new code.
    store->receive(F::UpdateStage{S::recoveryCodeRequest}, [](F::State& s) { s.stage = S::recoveryCodeRequest; });
    // Neither a nickname nor a new authentication state comes in on this path, so the account
    // stays marked as authenticating while the code is asked for.
    receiveRefresh(*store);
    store->finish();
    EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), std::nullopt);

    struct Attempt {
        QString typed;
        QString warning;
    };
    // White space alone gets the same answer as nothing typed, because a code is trimmed before it
    // is looked at. WRONG-CODE passes that check and is tried on the account's data, which gives
    // the other message.
    const QList<Attempt> refused{
        {"", "Please enter your recovery code"},
        {"  \n", "Please enter your recovery code"},
        {"WRONG-CODE", "Error updating recovery code: This recovery code does not match your account."},
    };
    for (const Attempt& attempt : refused) {
        SCOPED_TRACE(attempt.typed.toStdString());
        // The warning is shared state that outlives the attempt, so a banner left from the one
        // before would spoil the next comparison.
        SharedKey::warning().set(std::nullopt);
        store->send(F::UpdateRecoveryCode{attempt.typed}, [&](F::State& s) { s.recoveryCode = attempt.typed; });
        // The busy mark goes up on the press even when the code is then refused, and a later
        // action takes it down, so another attempt can follow on the same store.
        store->send(F::PrimaryButtonTapped{}, [](F::State& s) { s.updatingRecoveryCode = true; });
        store->receive(F::UpdateUpdatingRecoveryCode{false}, [](F::State& s) { s.updatingRecoveryCode = false; });
        store->finish();
        EXPECT_EQ(warningText(), attempt.warning);
        EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), std::nullopt);
        EXPECT_TRUE(cloud.usersSaved().isEmpty());
    }

    SharedKey::warning().set(std::nullopt);
    // The spaces stay in the state but not in what is kept: the account state and the keychain
    // below both hold RIGHT-CODE.
    store->send(F::UpdateRecoveryCode{" RIGHT-CODE "}, [](F::State& s) { s.recoveryCode = " RIGHT-CODE "; });
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) { s.updatingRecoveryCode = true; });
    std::optional<F::UpdateAuthState> signedIn;
    // On the code request an authentication state does not move the stage, so a separate
    // UpdateStage has to follow. The busy mark comes down last, after the move.
    store->receiveWhere(capture(signedIn), "UpdateAuthState", [&](F::State& s) { s.authState = signedIn->newState; });
    store->receive(F::UpdateStage{S::allSet}, [](F::State& s) { s.stage = S::allSet; });
    store->receive(F::UpdateUpdatingRecoveryCode{false}, [](F::State& s) { s.updatingRecoveryCode = false; });
    receiveRefresh(*store, 2); // the one of the new account state, the one of the move
    store->finish();
    EXPECT_EQ(signedIn->newState.authenticationState, AuthenticationState::authenticated);
    EXPECT_EQ(signedIn->newState.recoveryCode, QString("RIGHT-CODE"));
    EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), "RIGHT-CODE");
    // The code alone goes to the cloud's record; a whole record written from
    // this computer's copy once emptied the names set on another device.
    EXPECT_TRUE(cloud.usersSaved().isEmpty());
    const QList<RecordingDocuments::Call> users = cloud.documents->calls(QStringLiteral("users"));
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().kind, RecordingDocuments::Call::Kind::recoveryCode);
    EXPECT_EQ(users.first().id, uid);
    EXPECT_EQ(CloudTest::await(data.userDB.fetchUserInfo()).nickname, "Cy") << "the record as read is kept here";
    EXPECT_TRUE(warningText().isEmpty()) << warningText().toStdString();
}

// An item that says "Error" distrusts the cloud's copy too; with no data to
// check against, only the code on record is taken, never another one.
TEST_F(OnboardingFlowTest, AStoredCodeIsNeverReplacedByAnUncheckedOne)
{
    const QString uid = existingAccount("di@example.com", kPassword);
    cloudRecord(uid, "Di", QString("CODE-ON-RECORD"));
    CloudTest::await(keychain.saveRecoveryCode("Error", uid));

    F::State initial = at(S::emailLogIn);
    initial.emailAddress = "di@example.com";
    initial.password = kPassword;
    auto store = makeStore(initial);
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) {
        s.authState.authenticationState = AuthenticationState::authenticating;
        s.showPrimaryButton = false;
        s.showSecondaryButton = false;
    });
    store->receive(F::UpdateStage{S::recoveryCodeRequest}, [](F::State& s) { s.stage = S::recoveryCodeRequest; });
    receiveRefresh(*store);

    // This account is given no encrypted data, so the typed code can only be compared with the
    // record's, CODE-ON-RECORD. It differs, and the stored item is left untouched, still reading
    // Error.
    store->send(F::UpdateRecoveryCode{"SOMETHING-ELSE"}, [](F::State& s) { s.recoveryCode = "SOMETHING-ELSE"; });
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) { s.updatingRecoveryCode = true; });
    store->receive(F::UpdateUpdatingRecoveryCode{false}, [](F::State& s) { s.updatingRecoveryCode = false; });
    store->finish();
    EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), "Error");

    store->send(F::UpdateRecoveryCode{"CODE-ON-RECORD"}, [](F::State& s) { s.recoveryCode = "CODE-ON-RECORD"; });
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) { s.updatingRecoveryCode = true; });
    std::optional<F::UpdateAuthState> signedIn;
    store->receiveWhere(capture(signedIn), "UpdateAuthState", [&](F::State& s) { s.authState = signedIn->newState; });
    store->receive(F::UpdateStage{S::allSet}, [](F::State& s) { s.stage = S::allSet; });
    store->receive(F::UpdateUpdatingRecoveryCode{false}, [](F::State& s) { s.updatingRecoveryCode = false; });
    receiveRefresh(*store, 2); // the one of the new account state, the one of the move
    store->finish();
    EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), "CODE-ON-RECORD");
}

// A refused log-in shows why and gives the form back: both buttons, no loader.
TEST_F(OnboardingFlowTest, AFailedLogInShowsTheErrorAndTheButtonsAgain)
{
    existingAccount("eve@example.com", kPassword);
    struct Case {
        QString email;
        QString password;
        QString why;
    };
    const QList<Case> cases{
        {"eve@example.com", "Wrong-999", "The email and password do not match. Please try again."},
        {"nobody@example.com", kPassword, "No account found with this email. Please sign up first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        SharedKey::warning().set(std::nullopt);
        F::State initial = at(S::emailLogIn);
        initial.emailAddress = c.email;
        initial.password = c.password;
        auto store = makeStore(initial);
        store->send(F::PrimaryButtonTapped{}, [](F::State& s) {
            s.authState.authenticationState = AuthenticationState::authenticating;
            s.showPrimaryButton = false;
            s.showSecondaryButton = false;
        });
        // The action is compared as a whole, the date inside it too, so the expected state takes
        // its date from the injected provider.
        const AuthState signedOut = F::signedOutState(arch::dependency<arch::DateProvider>()());
        store->receive(F::UpdateAuthState{signedOut}, [&](F::State& s) { s.authState = signedOut; });
        store->receive(F::ChangeButtonVisibility{true}, [](F::State& s) { s.showPrimaryButton = true; });
        store->receive(F::ChangeSecondaryButtonVisibility{true}, [](F::State& s) { s.showSecondaryButton = true; });
        // The buttons are given back twice: once in answer to the signed-out state and once by the
        // log-in's own ending. The second pair finds them visible and changes nothing, but it
        // still has to be received.
        store->receive(F::ChangeButtonVisibility{true});
        store->receive(F::ChangeSecondaryButtonVisibility{true});
        store->finish();
        // The service's reason, the flow's own line after it: one banner, nothing lost.
        EXPECT_EQ(warningText(), "Error signing in: " + c.why + "\nUnable to authenticate.");
        EXPECT_EQ(store->state().stage, S::emailLogIn);
    }
}

TEST_F(OnboardingFlowTest, AWeakPasswordCreatesNoAccountAndKeepsTheForm)
{
    F::State initial = at(S::emailCreation);
    initial.emailAddress = "fay@example.com";
    initial.password = "Ab1";
    auto store = makeStore(initial);
    store->send(F::PrimaryButtonTapped{},
                [](F::State& s) { s.authState.authenticationState = AuthenticationState::authenticating; });
    std::optional<F::UpdateAuthState> state;
    store->receiveWhere(capture(state), "UpdateAuthState", [&](F::State& s) { s.authState = state->newState; });
    // The press on this form does not hide the buttons, as the log-in does, so showing them again
    // changes nothing.
    store->receive(F::ChangeButtonVisibility{true});
    store->receive(F::ChangeSecondaryButtonVisibility{true});
    store->finish();
    EXPECT_EQ(state->newState.authenticationState, AuthenticationState::unauthenticated);
    // The two messages carry different titles, signing up and signing in, so each keeps its own.
    // In the failed log-in above both have the same title, and it is shown once.
    EXPECT_EQ(warningText(), "Error signing up: Your password is too weak. Please use a stronger password.\n"
                             "Error signing in: Unable to authenticate.");
    EXPECT_TRUE(cloud.usersSaved().isEmpty());
}

TEST_F(OnboardingFlowTest, APasswordResetNeedsAnAddressAndSendsItAsTyped)
{
    existingAccount("gus@example.com", kPassword);
    auto store = makeStore(at(S::emailForgot));
    // No address has been typed, so no action comes back and the shared warning is the only trace.
    store->send(F::PrimaryButtonTapped{});
    store->finish();
    EXPECT_EQ(warningText(), "Please enter your email address");
    EXPECT_EQ(SharedKey::warning().value()->type, WarningType::warning);

    SharedKey::warning().set(std::nullopt);
    store->send(VEL_BINDING(F::State, emailAddress, QString("gus@example.com")),
                [](F::State& s) { s.emailAddress = "gus@example.com"; });
    store->send(F::PrimaryButtonTapped{});
    store->receive(F::UpdatePasswordResetEmailSent{true}, [](F::State& s) { s.passwordResetEmailSent = true; });
    store->finish();
    EXPECT_TRUE(warningText().isEmpty());

    store->send(VEL_BINDING(F::State, emailAddress, QString("nobody@example.com")),
                [](F::State& s) { s.emailAddress = "nobody@example.com"; });
    store->send(F::PrimaryButtonTapped{});
    store->finish();
    EXPECT_EQ(warningText(), "Error requesting password change");
    EXPECT_EQ(store->state().stage, S::emailForgot);
}

// Cancel on the code request: the account is signed out and the sign-in choice is back.
TEST_F(OnboardingFlowTest, CancelOnTheCodeRequestSignsOutAndGoesBackToTheChoice)
{
    existingAccount("hal@example.com", kPassword);
    // Signs in at the service directly, because the store below starts in the middle of a log-in.
    // Without this there would be no current user, and the check at the end would hold even if
    // Cancel signed no one out.
    CloudTest::await(service->signIn(QStringLiteral("hal@example.com"), kPassword));
    F::State initial = at(S::recoveryCodeRequest);
    initial.recoveryCode = "typed";
    initial.authState.authenticationState = AuthenticationState::authenticating; // the log-in that asked
    auto store = makeStore(initial);
    // The stage, the typed text and the authentication mark change at once on the tap, while the
    // sign-out at the service is an effect that finish() lets end before the current user is asked
    // for.
    store->send(F::SecondaryButtonTapped{}, [](F::State& s) {
        s.stage = S::servicesSignIn;
        s.recoveryCode.clear();
        s.authState.authenticationState = AuthenticationState::unauthenticated; // the log-in form is not left busy
    });
    receiveRefresh(*store);
    store->finish();
    EXPECT_EQ(CloudTest::await(service->currentUser()), std::nullopt);
}

// An empty item on this machine: the cloud's copy of the code is taken, and
// kept where the sign-in looks for it, so the account is signed in for good.
TEST_F(OnboardingFlowTest, AnEmptyKeychainItemTakesTheCloudsCopyOfTheCode)
{
    const QString uid = existingAccount("ida@example.com", kPassword);
    cloudRecord(uid, "Ida", QString("CODE-ON-RECORD"));
    CloudTest::await(keychain.saveRecoveryCode("", uid));
    F::State initial = at(S::emailLogIn);
    initial.emailAddress = "ida@example.com";
    initial.password = kPassword;
    auto store = makeStore(initial);
    store->send(F::PrimaryButtonTapped{}, [](F::State& s) {
        s.authState.authenticationState = AuthenticationState::authenticating;
        s.showPrimaryButton = false;
        s.showSecondaryButton = false;
    });
    // The same path as for a code already on this machine: the nickname, then the state that moves
    // the stage, with no code request between.
    store->receive(F::UpdateNickname{"Ida"}, [](F::State& s) { s.userName = "Ida"; });
    std::optional<F::UpdateAuthState> signedIn;
    store->receiveWhere(capture(signedIn), "UpdateAuthState", [&](F::State& s) {
        s.authState = signedIn->newState;
        s.stage = S::allSet;
    });
    receiveRefresh(*store);
    store->finish();
    EXPECT_EQ(signedIn->newState.authenticationState, AuthenticationState::authenticated);
    EXPECT_EQ(signedIn->newState.recoveryCode, QString("CODE-ON-RECORD"));
    EXPECT_EQ(keychainItem(KeychainHelper::recoveryCodeItem(uid)), "CODE-ON-RECORD");
}

namespace {

// The end of onboarding on a computer whose store holds only the empty record
// of a first start (the sync has not brought the account's yet): an account
// with a record in the cloud keeps it. That record was once written over with
// the empty one, emptying the names set on another computer.
TEST_F(OnboardingFlowTest, TheEndOfOnboardingLeavesTheCloudsRecordOfAnAccountAsItIs)
{
    const QString uid = existingAccount("jo@example.com", kPassword);
    cloudRecord(uid, "Jo", QString("CODE-ON-RECORD"));
    CloudTest::await(service->signIn(QStringLiteral("jo@example.com"), kPassword));
    CloudTest::await(data.userDB.fetchUserInfo()); // the empty record of a first start
    auto store = makeStore(at(S::allSet));
    store->send(F::PrimaryButtonTapped{});
    store->receive(F::CompleteOnboarding{});
    store->finish();
    // No whole record may be saved for this account, whereas the new account of the first test
    // must have one. The document is then read back by its id, to see that Jo is still there.
    EXPECT_TRUE(cloud.usersSaved().isEmpty());
    EXPECT_EQ(UserInfo::fromJson(cloud.documents->documents(QStringLiteral("users")).value(uid)).nickname, "Jo");
}

} // namespace
