#pragma once

#include "Data/Cloud/Authentication/SignInWithApple.h"
#include "Models/AuthState.h"
#include "Models/LocalizedText.h"
#include "Models/UserInfo.h"
#include "Models/Warning.h"
#include "Platform/Auth/AuthService.h"
#include "Utilities/KeychainHelper.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The one holder of the sign-in state of the process. Every operation runs on
// the GUI thread, so an operation's steps between two awaits see and write the
// state alone; what a caller reads is what the last finished step wrote.
class AuthStateManager {
public:
    // What the holder uses of the world, fixed at creation.
    struct Services {
        std::shared_ptr<AuthService> service;
        KeychainHelper keychain{KeychainStore::inMemory()};
        // The app-wide warning banner.
        std::function<void(const LocalizedText& title, const std::optional<LocalizedText>& description, WarningType)>
            showWarning;
        // A new Sign in with Apple request (account deletion re-authenticates with it).
        std::function<std::shared_ptr<SignInWithApple>()> signInWithApple;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit AuthStateManager(Services services,
                              AuthenticationState authenticationState = AuthenticationState::unauthenticated,
                              QString displayName = QString(), QString email = QString(),
                              QString errorMessage = QString(), std::optional<QString> recoveryCode = std::nullopt,
                              std::optional<UserInfo> user = std::nullopt);

    // The record of nobody signed in.
    static UserInfo defaultUser();

    AuthenticationState authenticationState() const { return m_authenticationState; }
    const std::optional<AuthService::ListenerHandle>& authStateHandler() const { return m_authStateHandler; }
    void setAuthStateHandler(std::optional<AuthService::ListenerHandle> handle) { m_authStateHandler = handle; }
    const QString& displayName() const { return m_displayName; }
    const QString& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(QString message) { m_errorMessage = std::move(message); }
    const std::optional<QString>& recoveryCode() const { return m_recoveryCode; }
    void setRecoveryCode(std::optional<QString> code) { m_recoveryCode = std::move(code); }
    const UserInfo& user() const { return m_user; }

    const std::shared_ptr<AuthService>& service() const { return m_services.service; }

    // Signed in (`authenticated`) only with a service user whose recovery code is in the keychain.
    // `unavailable`, with the keychain's reason as errorMessage, when the kept
    // session or the recovery code cannot be read now; nothing is known then.
    QCoro::Task<AuthState> currentAuthState();
    QCoro::Task<std::optional<QString>> registeredEmail();
    QCoro::Task<std::optional<QString>> recoveryCodeFromKeychain();
    // signIn(with:): false on failure (logged, warned).
    QCoro::Task<bool> signIn(AuthCredential credential);
    // Throws the service's error after its bookkeeping.
    QCoro::Task<bool> signIn(QString email, QString password);
    QCoro::Task<bool> createAccount(QString email, QString password);
    // Re-authenticates as the service demands, then deletes the account; false on failure.
    // An e-mail user proves the account with `password`, the one the user just
    // typed (none: the keychain's).
    // `beforeDeletion` runs once the account is proved, before anything is
    // revoked or deleted; when it throws, nothing more is deleted (false, warned).
    using BeforeDeletion = std::function<QCoro::Task<>(QString userID)>;
    QCoro::Task<bool> deleteAccount(AuthUser user, std::optional<QString> password = std::nullopt,
                                    BeforeDeletion beforeDeletion = {});
    // The listener's report of the service's current user.
    void updateUser(const std::optional<AuthUser>& user);

private:
    UserInfo userRecord(const AuthUser& user, Date memberSince, QString userName) const;
    AuthState accountUnavailable(const QString& reason, const UserInfo& user) const;
    void warn(const char* title, const std::optional<LocalizedText>& description);

    Services m_services;
    AuthenticationState m_authenticationState;
    std::optional<AuthService::ListenerHandle> m_authStateHandler;
    QString m_displayName;
    QString m_errorMessage;
    std::optional<QString> m_recoveryCode;
    UserInfo m_user;
};
