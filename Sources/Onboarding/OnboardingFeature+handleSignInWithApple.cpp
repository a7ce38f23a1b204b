/*
 * Turns the outcome of an Apple sign-in into state changes and, when there is an identity token,
 * into an effect that signs in with it. handleSignInWithApple settles the refusals inside the
 * reducer and otherwise starts appleSignIn; appleRefresh follows only if that gives true. Neither
 * coroutine holds State: they report through send, and the reducer's UpdateAuthState handler picks
 * the next stage. That handler looks at isNewUser and at the recovery code, so both are dealt with
 * before the auth state is reported.
 */
#include "Onboarding/OnboardingFeature.h"

#include "Onboarding/OnboardingServices.h"
#include "Onboarding/OnboardingWarning.h"

#include "Platform/Auth/AuthCredential.h"
#include "Data/LocalStore/Database/Failure.h"
#include "VelCore/Crypto/CryptoUtils.h"

#include <QStringDecoder>

#include <exception>

namespace {

using F = OnboardingFeature;
using Action = F::Action;

void stopAuthenticating(const arch::Send<Action>& send)
{
    send(VEL_BINDING(F::State, isAuthenticating, false));
}

// The given name of a full name ("Ada Lovelace" gives "Ada").
QString givenName(const std::optional<QString>& fullName)
{
    if (!fullName)
        return QString();
    // Trimming and skipping empty parts turn "  Ada  Lovelace " into "Ada"; a blank name gives an
    // empty string.
    return fullName->trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
}

// Block 1: signs in and tells a new account from an existing one. False when
// the flow stops here (refused, failed, or the user must enter the code).
QCoro::Task<bool> appleSignIn(OnboardingServices services, AuthCredential credential, AppleIDCredential apple,
                              arch::Send<Action> send)
{
    // The coroutine keeps its own share of the manager, so the object outlives each suspension
    // below.
    const std::shared_ptr<AuthStateManager> manager = services.auth->authState;
    const bool signedIn = co_await manager->signIn(credential);
    if (!signedIn) {
        stopAuthenticating(send);
        co_return false;
    }
    try {
        const QString uid = manager->user().id;
        const std::optional<QString> registered = co_await manager->registeredEmail();
        const FetchedUserInfo fetched = co_await services.firestore->userClient->fetchUserInfo();
        // An unreadable record must not pass for a missing one: the branch below would give an
        // existing account a fresh record and a new recovery code.
        if (fetched.status == FetchedUserInfo::Status::undecodable)
            throw std::runtime_error("The user record could not be read.");
        if (fetched.status == FetchedUserInfo::Status::notFound) {
            const QString code = CryptoUtils::randomNonceString(32);
            manager->setRecoveryCode(code);
            // Sent before appleRefresh reports the auth state: at servicesSignIn the reducer tests
            // isNewUser first and then leads to the recoveryCode stage, which needs the code in
            // the state.
            send(F::UpdateIsNewUser{true});
            send(F::UpdateRecoveryCode{code});
            co_await services.keychain.saveRecoveryCode(code, uid);
            printLine(QStringLiteral("Recovery code saved to keychain for user: ") + uid);
            const QString name = givenName(apple.fullName);
            const UserInfo record(QMap<QString, bool>{}, 0, apple.email.value_or(QString()), true, uid,
                                  services.now(), name, std::nullopt, name);
            co_await services.data.userDB.saveUserInfo(record);
            co_return true;
        }
        UserInfo record = *fetched.userInfo;
        // An e-mail already in the record wins; the registered one only fills a gap.
        if (record.email.isEmpty())
            record.email = registered.value_or(QString());
        const std::optional<QString> stored = co_await recoveryCodeInKeychain(services.keychain, record.id);
        // A missing item is not a new account: the user is asked for the code.
        const std::optional<QString> code = chooseRecoveryCode(stored, record.recoveryCode);
        // False keeps appleRefresh from running, so no auth state is reported until the code has
        // been entered.
        if (!code) {
            send(F::UpdateStage{OnboardingStage::recoveryCodeRequest}, F::animation());
            co_return false;
        }
        // The cloud's copy (opened with the password) goes where the sign-in test looks for it.
        if (!stored || stored->isEmpty())
            co_await services.keychain.saveRecoveryCode(*code, record.id);
        // The manager gets the code before currentAuthState is asked: at servicesSignIn the
        // reducer moves an existing account on to allSet only if the reported state carries a
        // code.
        manager->setRecoveryCode(*code);
        co_await services.data.userDB.saveUserInfo(record);
        // Goes ahead of the auth state, whose handler refreshes the stage fields and passes the
        // name on to the pet.
        send(F::UpdateNickname{record.nickname});
        const AuthState current = co_await manager->currentAuthState();
        send(F::UpdateAuthState{current}, F::animation());
    } catch (const std::exception& error) {
        services.warn(LocalizedText("Error signing in with Apple"), LocalizedText(errorText(error)));
        stopAuthenticating(send);
        co_return false;
    }
    co_return true;
}

// Block 2: the record read again, its e-mail filled in, and the state reported.
QCoro::Task<> appleRefresh(OnboardingServices services, arch::Send<Action> send)
{
    // For a new account this is the first report of the auth state, and the one that leaves
    // servicesSignIn. For an existing account it repeats the report of appleSignIn, so a failure
    // here is only logged.
    try {
        const AuthState current = co_await services.auth->authState->currentAuthState();
        const FetchedUserInfo fetched = co_await services.firestore->userClient->fetchUserInfo();
        if (!fetched.userInfo) {
            send(F::UpdateAuthState{current}, F::animation());
            co_return;
        }
        UserInfo record = *fetched.userInfo;
        if (record.email.isEmpty())
            record.email = current.email;
        co_await services.data.userDB.saveUserInfo(record);
        send(F::UpdateAuthState{current}, F::animation());
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Error authenticating: ") + errorText(error));
    }
}

} // namespace

OnboardingFeature::E OnboardingFeature::handleSignInWithApple(
    const std::variant<AppleAuthorization, AppleAuthorizationError>& result, const QString& nonce, State& state)
{
    // The outer lambda may hold state by reference because it is called before the reducer
    // returns. The effect inside runs on its own time and so copies the clock and the text.
    const auto failWith = [&](const QString& text) {
        state.isAuthenticating = false;
        auto clock = arch::dependency<arch::MainQueueProvider>();
        return E::run([clock, text](arch::Send<Action>) -> QCoro::Task<> {
            showOnboardingWarning(LocalizedText("Error signing in with Apple"), LocalizedText(text), WarningType::error,
                                  clock);
            co_return;
        });
    };
    if (const auto* error = std::get_if<AppleAuthorizationError>(&result)) {
        printLine(error->localizedDescription());
        return failWith(error->localizedDescription());
    }
    const std::optional<AppleIDCredential>& apple = std::get<AppleAuthorization>(result).credential;
    // An authorization without an Apple ID credential ends the attempt quietly, with no warning.
    if (!apple) {
        state.isAuthenticating = false;
        return E::none();
    }
    if (!apple->identityToken) {
        printLine(QStringLiteral("Unable to fetch identity token."));
        return failWith(QStringLiteral("Unable to fetch identity token."));
    }
    state.isAuthenticating = true;
    // Bytes that are not UTF-8 are repaired, not refused: the service judges the token.
    const QString token = QString::fromUtf8(*apple->identityToken);
    const AuthCredential credential = OAuthProvider::credential(appleProviderID, token, nonce);
    const OnboardingServices services = OnboardingServices::current();
    // Copied because apple refers into result, which belongs to the caller and need not outlive
    // this call.
    const AppleIDCredential appleCredential = *apple;
    return E::run([services, credential, appleCredential](arch::Send<Action> send) -> QCoro::Task<> {
        const bool signedIn = co_await appleSignIn(services, credential, appleCredential, send);
        if (signedIn)
            co_await appleRefresh(services, send);
    });
}
