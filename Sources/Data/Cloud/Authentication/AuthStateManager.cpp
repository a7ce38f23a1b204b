/*
 * Keeps the current user's record, recovery code and sign-in state in step with the account
 * service and the keychain. Sign-in, account creation and the service listener each replace the
 * whole user record and then set the state. currentAuthState rebuilds both from the kept session
 * and the recovery code, and tells "nobody signed in" apart from "cannot be read now". Deleting an
 * account proves it first, then runs the caller's clean-up, and removes the account itself last.
 * Results of an await are checked or copied before they reach the shared members, because other
 * operations may run while one is suspended.
 */
#include "Data/Cloud/Authentication/AuthStateManager.h"

#include "Platform/Log/Log.h"
#include "Utilities/DateHelpers.h"
#include "VelCore/Crypto/CryptoUtils.h"

#include <QMap>
#include <QStringDecoder>

VELBIN_LOG_CATEGORY(lcAuthStateManager, "AuthStateManager")

namespace {

// Picks the most readable text an error offers. The casts work at run time because the thrown
// object may carry CodedError as a second base beside std::exception; what() is the fallback when
// none of the three types matches.
QString descriptionOf(const std::exception& error)
{
    if (const auto* coded = dynamic_cast<const CodedError*>(&error))
        return coded->localizedDescription();
    if (const auto* keychain = dynamic_cast<const KeychainHelper::KeychainError*>(&error))
        return keychain->localizedDescription();
    if (const auto* apple = dynamic_cast<const AppleAuthorizationError*>(&error))
        return apple->localizedDescription();
    return QString::fromUtf8(error.what());
}

// Strict conversion: absent bytes and malformed UTF-8 both give nullopt, while present but empty
// bytes give an empty string. A lone byte 0xFF, for example, is refused instead of becoming a
// replacement character.
std::optional<QString> utf8(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() is lazy and the conversion happens on assignment to a QString, so the type must
    // stay explicit here; with auto, hasError() would be asked before anything was decoded.
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

AuthStateManager::AuthStateManager(Services services, AuthenticationState authenticationState, QString displayName,
                                   QString /*email*/, QString errorMessage, std::optional<QString> recoveryCode,
                                   std::optional<UserInfo> user)
    : m_services(std::move(services)), m_authenticationState(authenticationState),
      m_displayName(std::move(displayName)), m_errorMessage(std::move(errorMessage)),
      m_recoveryCode(std::move(recoveryCode)), m_user(user ? std::move(*user) : defaultUser())
{
}

// The user id and e-mail are empty, which is how registeredEmail recognises that there is no
// address. The member date is the moment of the call, so two default records need not be equal.
UserInfo AuthStateManager::defaultUser()
{
    return UserInfo(QMap<QString, bool>{}, 0, QString(), true, QString(), Date::now(), QString(), std::nullopt, QString());
}

// Builds a fresh record from the service's user; nothing of the previous m_user is carried over. A
// missing e-mail becomes an empty string.
UserInfo AuthStateManager::userRecord(const AuthUser& user, Date memberSince, QString userName) const
{
    return UserInfo(QMap<QString, bool>{}, 0, user.email.value_or(QString()), true, user.uid, memberSince, QString(),
                    std::nullopt, std::move(userName));
}

void AuthStateManager::warn(const char* title, const std::optional<LocalizedText>& description)
{
    // The banner callback is optional, and calling an empty std::function would throw from inside
    // the callers' catch blocks.
    if (m_services.showWarning)
        m_services.showWarning(LocalizedText(title), description, WarningType::error);
}

// Works in two stages, the kept session and then the recovery code. A failure to read either ends
// as unavailable, not as signed out, so that a locked keychain is not taken for a missing account.
QCoro::Task<AuthState> AuthStateManager::currentAuthState()
{
    std::optional<AuthUser> serviceUser;
    // Holds the reason of a failed read from either stage; empty means that the reads so far
    // succeeded.
    std::optional<QString> unreadable;
    try {
        // Only AuthError is turned into an unavailable state here; any other exception goes on to
        // the awaiting caller.
        serviceUser = co_await m_services.service->currentUser();
    } catch (const AuthError& error) {
        unreadable = error.detail().isEmpty() ? error.localizedDescription() : error.detail();
    }
    if (unreadable)
        co_return accountUnavailable(*unreadable, defaultUser());
    if (!serviceUser)
        co_return AuthState{AuthenticationState::unauthenticated, QString(), QString(), QString(), std::nullopt,
                            defaultUser()};
    // The record is in place before the keychain is asked, so the unavailable answer below can
    // still name the user. The member date is the time of this call, not the account's creation
    // date.
    m_user = userRecord(*serviceUser, Date::now(), QString());
    m_authenticationState = AuthenticationState::authenticated;
    // Copied because m_user may be replaced while the keychain read is suspended; the copy tells
    // afterwards whose code was read.
    const QString uid = m_user.id;
    std::optional<QString> code;
    try {
        code = co_await m_services.keychain.getRecoveryCode(uid);
    } catch (const KeychainHelper::KeychainError& error) {
        // Only a missing item means "no recovery code"; a keychain that fails says nothing of it.
        if (error.kind() != KeychainHelper::KeychainError::Kind::noRecoveryCode)
            unreadable = error.localizedDescription();
    } catch (const std::exception& error) {
        unreadable = descriptionOf(error);
    }
    // The holder's earlier m_recoveryCode is left as it was; only the returned state goes out
    // without a code.
    if (unreadable) {
        m_authenticationState = AuthenticationState::unavailable;
        co_return accountUnavailable(*unreadable, m_user);
    }
    // Guards against a user change during the await: if the read began for "A" and m_user is now
    // "B", A's code is dropped and B's state stays untouched.
    if (m_user.id == uid) {
        m_recoveryCode = code;
        if (!code)
            m_authenticationState = AuthenticationState::unauthenticated;
    }
    // Built from the members and not from the locals, so after a user change during the await the
    // caller gets the newer user's state.
    co_return AuthState{m_authenticationState, m_user.userName, m_user.email, m_errorMessage, m_recoveryCode, m_user};
}

// Changes no member: callers that want the holder itself to become unavailable set
// m_authenticationState first. The reason travels in the error message field and the recovery code
// is left out.
AuthState AuthStateManager::accountUnavailable(const QString& reason, const UserInfo& user) const
{
    qCWarning(lcAuthStateManager).noquote() << "The keychain could not be read:" << reason;
    return AuthState{AuthenticationState::unavailable, user.userName, user.email, reason, std::nullopt, user};
}

QCoro::Task<std::optional<QString>> AuthStateManager::registeredEmail()
{
    if (!m_user.email.isEmpty()) {
        std::optional<QString> email = m_user.email;
        co_return email;
    }
    qCCritical(lcAuthStateManager) << "No registered email.";
    co_return std::nullopt;
}

// Stores a found code in the holder as well as returning it. Any std::exception, a missing code
// included, sets the state to unauthenticated and gives nullopt, so callers see no throw for it.
QCoro::Task<std::optional<QString>> AuthStateManager::recoveryCodeFromKeychain()
{
    const QString uid = m_user.id;
    try {
        const QString code = co_await m_services.keychain.getRecoveryCode(uid);
        m_recoveryCode = code;
        std::optional<QString> found = code;
        co_return found;
    } catch (const std::exception& error) {
        m_authenticationState = AuthenticationState::unauthenticated;
        qCCritical(lcAuthStateManager).noquote() << "Error getting user recovery code:" << descriptionOf(error);
        co_return std::nullopt;
    }
}

// Failures are handled completely here: logged, shown as a banner, kept in m_errorMessage and
// answered with false. The e-mail overload does the same bookkeeping but rethrows.
QCoro::Task<bool> AuthStateManager::signIn(AuthCredential credential)
{
    try {
        const AuthDataResult result = co_await m_services.service->signIn(std::move(credential));
        const AuthUser& user = result.user;
        // An account without a creation date counts as created now, by the injectable clock, so
        // that tests can fix the value.
        m_user = userRecord(user, Date::fromQDateTime(user.metadata.creationDate.value_or(m_services.now())),
                            user.displayName.value_or(QString()));
        qCInfo(lcAuthStateManager).noquote() << "User" << user.uid << "signed in.";
        m_authenticationState = AuthenticationState::authenticated;
        co_return true;
    } catch (const std::exception& error) {
        const QString description = descriptionOf(error);
        qCCritical(lcAuthStateManager).noquote() << "Error signing in with credential:" << description;
        warn("Error signing in", std::nullopt);
        m_errorMessage = description;
        m_authenticationState = AuthenticationState::unauthenticated;
        co_return false;
    }
}

QCoro::Task<bool> AuthStateManager::signIn(QString email, QString password)
{
    // Declared outside the try so that the success steps stay out of the catch: an error thrown
    // while recording the user is not reported as a failed sign-in.
    std::optional<AuthDataResult> result;
    try {
        result = co_await m_services.service->signIn(email, password);
    } catch (const std::exception& error) {
        const QString description = descriptionOf(error);
        qCCritical(lcAuthStateManager).noquote() << "Error signing in with email and password:" << description;
        warn("Error signing in", std::nullopt);
        m_errorMessage = description;
        m_authenticationState = AuthenticationState::unauthenticated;
        // Clears the address only, so registeredEmail gives nullopt after a failed sign-in; the
        // rest of the earlier record remains.
        m_user.email = QString();
        // Rethrows the original exception object, so the caller can still examine its concrete
        // type and code.
        throw;
    }
    m_user = userRecord(result->user, Date::now(), QString());
    qCInfo(lcAuthStateManager).noquote() << "User" << result->user.uid << "signed in.";
    m_authenticationState = AuthenticationState::authenticated;
    co_return true;
}

// A failure only fills m_errorMessage and is rethrown, with no banner and no state change: whoever
// was signed in before stays so.
QCoro::Task<bool> AuthStateManager::createAccount(QString email, QString password)
{
    std::optional<AuthDataResult> result;
    try {
        result = co_await m_services.service->createUser(email, password);
    } catch (const std::exception& error) {
        m_errorMessage = descriptionOf(error);
        throw;
    }
    const AuthUser& user = result->user;
    m_user = userRecord(user, Date::fromQDateTime(user.metadata.creationDate.value_or(m_services.now())), QString());
    m_authenticationState = AuthenticationState::authenticated;
    qCInfo(lcAuthStateManager).noquote() << "User" << user.uid << "signed in.";
    co_return true;
}

// Runs in a fixed order: prove the account, run beforeDeletion, revoke the Apple token where one
// was obtained, delete the account. Each early false comes before beforeDeletion, so nothing has
// been removed by then. Those early returns show no banner; thrown errors do.
QCoro::Task<bool> AuthStateManager::deleteAccount(AuthUser user, std::optional<QString> typedPassword,
                                                  BeforeDeletion beforeDeletion)
{
    if (!user.metadata.lastSignInDate)
        co_return false;
    // Recency matters to Apple accounts only: a recent one skips the new Apple request, while an
    // e-mail account is re-authenticated every time.
    const bool recent = DateHelpers::isWithinLast(*user.metadata.lastSignInDate, 5, m_services.now());
    bool isApple = false;
    // An account may have several providers linked. One Apple entry is enough to take the Apple
    // path, even if a password is linked too.
    for (const AuthUserInfo& info : user.providerData) {
        if (info.providerID == appleProviderID) {
            isApple = true;
            break;
        }
    }
    // An own reference keeps the service alive through all the awaits below.
    const std::shared_ptr<AuthService> service = m_services.service;
    try {
        if (isApple && !recent) {
            // The request carries the hash of this nonce; the service checks the
            // token's nonce against the raw one.
            const QString rawNonce = CryptoUtils::randomNonceString(32);
            if (!m_services.signInWithApple)
                throw AppleAuthorizationError(AppleAuthorizationError::Code::unavailable,
                                              QStringLiteral("Sign in with Apple is not available."));
            const std::shared_ptr<SignInWithApple> request = m_services.signInWithApple();
            // The factory may exist and still give no request, as the test value's does; both
            // cases end in the same error and banner.
            if (!request)
                throw AppleAuthorizationError(AppleAuthorizationError::Code::unavailable,
                                              QStringLiteral("Sign in with Apple is not available."));
            const AppleIDCredential credential = co_await (*request)(rawNonce);
            if (!credential.identityToken) {
                qCCritical(lcAuthStateManager) << "Unable to fetch identity token.";
                co_return false;
            }
            const std::optional<QString> token = utf8(credential.identityToken);
            if (!token) {
                qCCritical(lcAuthStateManager) << "Unable to serialise token string from data.";
                co_return false;
            }
            const AuthCredential oauth = OAuthProvider::credential(appleProviderID, *token, rawNonce);
            co_await service->reauthenticate(oauth);
            // The authorization code is needed for the revocation, so it is checked before
            // beforeDeletion removes anything. Without it the deletion stops with the account
            // intact.
            const std::optional<QString> code = utf8(credential.authorizationCode);
            if (!code)
                co_return false;
            if (beforeDeletion)
                co_await beforeDeletion(user.uid);
            // Comes after the clean-up, so a clean-up that throws leaves the Apple token unrevoked
            // and the account in place.
            co_await service->revokeToken(*code);
        } else if (!isApple) {
            if (!user.email)
                co_return false;
            QString password;
            // An empty typed password is still used as typed; only nullopt falls back to the
            // keychain, whose failure lands in the catch below.
            if (typedPassword)
                password = *typedPassword;
            else
                password = co_await m_services.keychain.getPassword(user.uid);
            const AuthCredential emailCredential = EmailAuthProvider::credential(*user.email, password);
            co_await service->reauthenticate(emailCredential);
            if (beforeDeletion)
                co_await beforeDeletion(user.uid);
        } else if (beforeDeletion) {
            // A recent Apple sign-in counts as proof: no request is shown, and with no new
            // authorization code no token is revoked.
            co_await beforeDeletion(user.uid);
        }
        // Last, because the clean-up before it still acts for the signed-in account.
        co_await service->deleteCurrentUser();
        co_return true;
    } catch (const std::exception& error) {
        // Reached by a failed proof, clean-up, revocation or deletion alike. What finished before
        // the throw is not undone, so the documents may be gone while the account remains.
        const QString description = descriptionOf(error);
        qCCritical(lcAuthStateManager).noquote() << "Error deleting account:" << description;
        warn("Error deleting account", LocalizedText(description));
        co_return false;
    }
}

void AuthStateManager::updateUser(const std::optional<AuthUser>& user)
{
    // With nobody signed in only the state changes; the record and the recovery code keep their
    // last values.
    if (!user) {
        m_authenticationState = AuthenticationState::unauthenticated;
        return;
    }
    m_user = userRecord(*user, Date::fromQDateTime(user->metadata.creationDate.value_or(m_services.now())), QString());
    m_authenticationState = AuthenticationState::authenticated;
}
