/*
 * Decides what a press of the primary button does at each onboarding stage. A stage that needs no
 * waiting is changed in place and followed by UpdateStageFields, which derives the pet's text and
 * the buttons anew. The others copy their input out of State and start one of the coroutines above
 * the switch, which report through send. Log-in and account creation end in UpdateAuthState and
 * leave the choice of the next stage to the reducer, while the recovery code and the pet send
 * UpdateStage themselves. The name stage does both: it moves on and saves in the background.
 */
#include "Onboarding/OnboardingFeature.h"
#include "Onboarding/OnboardingWarning.h"

#include "Onboarding/OnboardingServices.h"
#include "Data/Cloud/RecoveryCodeCheck.h"

#include "Data/LocalStore/Database/Failure.h"
#include "Utilities/AuthErrorMessage.h"
#include "VelCore/Crypto/CryptoUtils.h"

#include <exception>

namespace {

using F = OnboardingFeature;
using Action = F::Action;
using E = F::E;

// Lower-cased, every white-space character removed wherever it stands.
QString normalisedEmail(const QString& typed)
{
    QString email;
    for (const QChar c : typed.toLower())
        if (!c.isSpace())
            email.append(c);
    return email;
}

// After a log-in that got no further: the error is shown, and the form with
// both buttons is back for another try.
void reopenLogIn(const arch::Send<Action>& send)
{
    // Undoes what the emailLogIn press set: the authenticating state and the two hidden buttons.
    // The binding writes this one field and keeps the rest of authState; UpdateAuthState would
    // also raise the reducer's own warning.
    send(VEL_BINDING(F::State, authState.authenticationState, AuthenticationState::unauthenticated), F::animation());
    send(F::ChangeButtonVisibility{true}, F::animation());
    send(F::ChangeSecondaryButtonVisibility{true}, F::animation());
}

// Signs in, stores the password, brings the account's record and recovery code to this computer,
// and last reports the auth state, from which the reducer picks the stage. The parameters are
// taken by value because a coroutine goes on after its caller has moved on, and references could
// dangle after the first suspension.
QCoro::Task<> logIn(OnboardingServices services, QString email, QString password, arch::Send<Action> send)
{
    const std::shared_ptr<AuthStateManager> manager = services.auth->authState;
    try {
        // A refusal comes back as false and a failure as an exception. Both bring the form back,
        // but only the exception has a cause to show.
        const bool signedIn = co_await manager->signIn(email, password);
        if (!signedIn) {
            services.warn(LocalizedText("Error signing in"));
            reopenLogIn(send);
            co_return;
        }
    } catch (const std::exception& error) {
        // Replaces the whole auth state with an empty signed-out one. The reducer answers any
        // state that is not authenticated with a general warning, besides the one giving the cause
        // below.
        send(F::UpdateAuthState{F::signedOutState(services.now())}, F::animation());
        services.warn(LocalizedText("Error signing in"), signInFailureText(error));
        send(F::ChangeButtonVisibility{true}, F::animation());
        send(F::ChangeSecondaryButtonVisibility{true}, F::animation());
        co_return;
    }
    const AuthState signedIn = co_await manager->currentAuthState();
    const QString uid = signedIn.user.id;
    try {
        // Stored before the record is fetched, since the recovery code in the cloud's copy is
        // opened with the password. The value read back is dropped; only an exception from either
        // call counts.
        co_await services.keychain.savePassword(password, uid);
        co_await services.keychain.getPassword(uid);
    } catch (const std::exception&) {
        // A password that could not be stored does not end the log-in; the steps below still run.
        services.warn(LocalizedText("Error saving password"));
    }
    try {
        const FetchedUserInfo fetched = co_await services.firestore->userClient->fetchUserInfo();
        if (fetched.status == FetchedUserInfo::Status::undecodable)
            throw std::runtime_error("The user record could not be read.");
        // An account without a record still reaches the report at the end. The reducer then goes
        // to allSet or to recoveryCode, depending on whether the auth state has a code.
        if (!fetched.userInfo) {
            printLine(QStringLiteral("Could not fetch user info"));
        } else {
            UserInfo record = *fetched.userInfo;
            // The address just used to sign in replaces the one in the record, even if that one is
            // filled.
            record.email = email;
            const std::optional<QString> stored = co_await recoveryCodeInKeychain(services.keychain, record.id);
            // A missing item is not a new account: the user is asked for the code.
            const std::optional<QString> code = chooseRecoveryCode(stored, record.recoveryCode);
            // Returns without reporting, so authState still says authenticating. Either
            // enterRecoveryCode replaces it when the code is accepted, or Cancel sets it back to
            // unauthenticated.
            if (!code) {
                send(F::UpdateStage{OnboardingStage::recoveryCodeRequest}, F::animation());
                co_return;
            }
            // The cloud's copy (opened with the password) goes where the sign-in test looks for it.
            if (!stored || stored->isEmpty())
                co_await services.keychain.saveRecoveryCode(*code, record.id);
            // Set ahead of the final currentAuthState, because the reducer chooses between allSet
            // and recoveryCode by the code in the reported state.
            manager->setRecoveryCode(*code);
            co_await services.data.userDB.saveUserInfo(record);
            send(F::UpdateNickname{record.nickname});
        }
    } catch (const std::exception& error) {
        services.warn(LocalizedText("Error signing in"), signInFailureText(error));
        reopenLogIn(send);
        co_return;
    }
    const AuthState current = co_await manager->currentAuthState();
    send(F::UpdateAuthState{current}, F::animation());
}

// Creates the account and its first record. Failures are shown as warnings but do not return
// early: the auth state is reported at the end in each case, and the reducer either moves on to
// recoveryCode or, if nobody is signed in, warns and shows the buttons again.
QCoro::Task<> createAccount(OnboardingServices services, QString email, QString password, QString userName,
                            arch::Send<Action> send)
{
    const std::shared_ptr<AuthStateManager> manager = services.auth->authState;
    bool created = false;
    try {
        co_await manager->createAccount(email, password);
        created = true;
    } catch (const std::exception& error) {
        services.warn(LocalizedText("Error signing up"), authErrorMessage(error));
    }
    if (created) {
        const AuthState account = co_await manager->currentAuthState();
        const QString code = CryptoUtils::randomNonceString(32);
        manager->setRecoveryCode(code);
        if (!account.user.email.isEmpty()) {
            const QString uid = account.user.id;
            UserInfo record(QMap<QString, bool>{}, 0, account.email, true, uid, services.now(), userName, code,
                            userName);
            // Both go out before UpdateAuthState opens the recoveryCode stage, where the user
            // copies the code from the state.
            send(F::UpdateIsNewUser{true});
            send(F::UpdateRecoveryCode{code});
            try {
                // The password first: the cloud record's code is sealed with it.
                co_await services.keychain.savePassword(password, uid);
                co_await services.keychain.saveRecoveryCode(code, uid);
                co_await services.data.userDB.saveUserInfo(record);
            } catch (const std::exception& error) {
                services.warn(LocalizedText("Error signing up"), authErrorMessage(error));
            }
        }
    }
    const AuthState current = co_await manager->currentAuthState();
    send(F::UpdateAuthState{current}, F::animation());
}

// Success only sets a flag and leaves the stage as it is; the user goes back with the secondary
// button.
QCoro::Task<> sendPasswordReset(OnboardingServices services, QString email, arch::Send<Action> send)
{
    if (email.isEmpty()) {
        services.warn(LocalizedText("Please enter your email address"), std::nullopt, WarningType::warning);
        co_return;
    }
    try {
        co_await services.auth->sendPasswordReset(email);
        send(F::UpdatePasswordResetEmailSent{true}, F::animation());
    } catch (const std::exception&) {
        services.warn(LocalizedText("Error requesting password change"));
    }
}

// The entered code is kept only when it opens the account's encrypted data, or
// when there is none to open and no other code is on record: a wrong code
// would make every synced text unreadable.
QCoro::Task<> enterRecoveryCode(OnboardingServices services, QString typed, arch::Send<Action> send)
{
    const QString code = typed.trimmed();
    // Each way out has to call this, or updatingRecoveryCode, set by the button press, stays true.
    // The reference to send is good for as long as the coroutine's frame, which holds send as a
    // parameter.
    const auto done = [&send] { send(F::UpdateUpdatingRecoveryCode{false}, F::animation()); };
    if (code.isEmpty()) {
        services.warn(LocalizedText("Please enter your recovery code"), std::nullopt, WarningType::warning);
        done();
        co_return;
    }
    const std::shared_ptr<AuthStateManager> manager = services.auth->authState;
    try {
        const FetchedUserInfo fetched = co_await services.firestore->userClient->fetchUserInfo();
        if (fetched.status == FetchedUserInfo::Status::undecodable)
            throw std::runtime_error("The user record could not be read.");
        // Without a record the id comes from the signed-in user, so the code can still be checked
        // and stored.
        const QString uid = fetched.userInfo ? fetched.userInfo->id : manager->user().id;
        const std::optional<QString> recordCode = fetched.userInfo ? fetched.userInfo->recoveryCode : std::nullopt;
        const RecoveryCodeMatch match = co_await checkRecoveryCode(services.firestore->documentStore, uid, code);
        // A match is enough by itself. With nothing to check, the record decides: no code or an
        // empty one accepts the typed code, and a recorded "abc" accepts "abc" but refuses "abd".
        // Any other result is refused.
        bool accepted = match == RecoveryCodeMatch::matches;
        if (match == RecoveryCodeMatch::nothingToCheck)
            accepted = !recordCode || recordCode->isEmpty() || *recordCode == code;
        if (!accepted) {
            services.warn(LocalizedText("Error updating recovery code"),
                          LocalizedText("This recovery code does not match your account."));
            done();
            co_return;
        }
        // Nothing is written before this point, so a refused code leaves the keychain and the
        // records as they were.
        co_await services.keychain.saveRecoveryCode(code, uid);
        if (fetched.userInfo) {
            // The code is all this changes: the record as read is kept here, and the
            // cloud's gets the code alone, so nothing older is written over it.
            UserInfo record = *fetched.userInfo;
            record.recoveryCode = code;
            co_await services.data.userDB.saveUserInfoFromCloud(record);
            co_await services.firestore->userClient->saveRecoveryCode();
        }
    } catch (const std::exception& error) {
        services.warn(LocalizedText("Error updating recovery code"), LocalizedText(errorText(error)));
        done();
        co_return;
    }
    const AuthState current = co_await manager->currentAuthState();
    // At recoveryCodeRequest the reducer stores the auth state without choosing a next stage, so
    // the move to allSet is sent separately.
    send(F::UpdateAuthState{current});
    send(F::UpdateStage{OnboardingStage::allSet}, F::animation());
    done();
}

// Reads the stored record and changes only the two names, so its other fields keep their values.
// updateUserInfo gets the record as read along with the changed one. A failure is only logged, as
// the screen has already moved on.
QCoro::Task<> saveName(DataManager data, QString name)
{
    try {
        const UserInfo base = co_await data.userDB.fetchUserInfo();
        UserInfo record = base;
        record.nickname = name;
        record.userName = name;
        co_await data.userDB.updateUserInfo(record, base);
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Error updating user name: ") + errorText(error));
    }
}

// The stage moves on only once both the choice and the name are stored. After a failure the user
// is still at petSelection and can press again.
QCoro::Task<> savePet(OnboardingServices services, PetType pet, QString name, arch::Send<Action> send)
{
    try {
        co_await services.data.petDB.selectPet(pet);
        co_await services.data.petDB.changePetName(pet, name);
    } catch (const std::exception& error) {
        services.warn(LocalizedText("Error updating pet information"), LocalizedText(errorText(error)));
        co_return;
    }
    send(F::UpdateStage{OnboardingStage::permissions}, F::animation());
}

} // namespace

OnboardingFeature::E OnboardingFeature::primaryButtonTappedAction(State& state)
{
    // What this press brings up stands alone: the last press's warning is not merged into it.
    beginOnboardingAttempt();
    // Every case that changes state.stage must return this, or the pet's text and the buttons
    // still show the earlier stage.
    const auto refresh = [] { return E::send(UpdateStageFields{}, animation()); };
    switch (state.stage) {
    case OnboardingStage::welcome:
        state.stage = OnboardingStage::servicesSignIn;
        return refresh();
    // The button table hides the primary button at these two stages, so a press that still arrives
    // only derives the fields again.
    case OnboardingStage::servicesSignIn:
    case OnboardingStage::emailSignIn:
        return refresh();
    case OnboardingStage::emailLogIn: {
        // The form is locked while logIn runs. Its failure paths show both buttons again, and a
        // change of stage sets them from the table.
        state.authState.authenticationState = AuthenticationState::authenticating;
        state.showPrimaryButton = false;
        state.showSecondaryButton = false;
        const OnboardingServices services = OnboardingServices::current();
        const QString email = normalisedEmail(state.emailAddress);
        const QString password = state.password;
        return E::run([services, email, password](arch::Send<Action> send) -> QCoro::Task<> {
            co_await logIn(services, email, password, send);
        });
    }
    case OnboardingStage::emailCreation: {
        state.authState.authenticationState = AuthenticationState::authenticating;
        const OnboardingServices services = OnboardingServices::current();
        const QString email = state.emailAddress;
        const QString password = state.password;
        const QString name = state.userName;
        return E::run([services, email, password, name](arch::Send<Action> send) -> QCoro::Task<> {
            co_await createAccount(services, email, password, name, send);
        });
    }
    case OnboardingStage::emailForgot: {
        const OnboardingServices services = OnboardingServices::current();
        const QString email = state.emailAddress;
        return E::run([services, email](arch::Send<Action> send) -> QCoro::Task<> {
            co_await sendPasswordReset(services, email, send);
        });
    }
    case OnboardingStage::recoveryCode:
        state.stage = OnboardingStage::name;
        return refresh();
    case OnboardingStage::recoveryCodeRequest: {
        // Cleared by enterRecoveryCode on its way out, or by Cancel.
        state.updatingRecoveryCode = true;
        const OnboardingServices services = OnboardingServices::current();
        const QString code = state.recoveryCode;
        return E::run([services, code](arch::Send<Action> send) -> QCoro::Task<> {
            co_await enterRecoveryCode(services, code, send);
        });
    }
    case OnboardingStage::name: {
        // A name of white space alone names nobody.
        if (state.userName.trimmed().isEmpty())
            return E::none();
        state.stage = OnboardingStage::petSelection;
        const DataManager data = arch::dependency<SwiftDataProvider>();
        const QString name = state.userName;
        // The name is stored beside the move on; nothing waits for it.
        return E::merge(refresh(), E::run([data, name](arch::Send<Action>) -> QCoro::Task<> {
                            co_await saveName(data, name);
                        }));
    }
    case OnboardingStage::petSelection: {
        const OnboardingServices services = OnboardingServices::current();
        const PetType pet = state.selectedPet;
        const QString name = state.petName;
        return E::run([services, pet, name](arch::Send<Action> send) -> QCoro::Task<> {
            co_await savePet(services, pet, name, send);
        });
    }
    // One press, one step: the first asks for notifications, the second for the calendar, the
    // third moves on. The flags say that the question was asked, not that it was granted, so a
    // refusal does not hold the user here.
    case OnboardingStage::permissions:
        if (!state.hasRequestedNotifications)
            return E::send(RequestNotificationPermission{});
        if (!state.hasRequestedCalendar)
            return E::send(RequestCalendarAccess{});
        state.stage = OnboardingStage::privacy;
        return refresh();
    case OnboardingStage::privacy:
    case OnboardingStage::betaTesting:
        state.stage = OnboardingStage::allSet;
        return refresh();
    case OnboardingStage::allSet:
        return E::send(CompleteOnboarding{}, animation());
    }
    return E::none();
}
