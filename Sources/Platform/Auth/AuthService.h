#pragma once

#include "Platform/Auth/AuthConfiguration.h"
#include "Platform/Auth/AuthCredential.h"
#include "Platform/Auth/AuthError.h"
#include "Platform/Auth/AuthUser.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Where the session (refresh token and the account's profile) is kept between
// runs: the keychain in the app, memory in tests. One item, written whole.
struct AuthSessionStore {
    std::function<QCoro::Task<std::optional<QString>>()> read;
    std::function<QCoro::Task<void>(QString)> write;
    std::function<QCoro::Task<void>()> remove;

    static AuthSessionStore inMemory();
};

// The account service over its REST API (Identity Toolkit v1 and the
// secure-token endpoint). Lives on the GUI thread; every operation is a
// coroutine that resumes there. Errors are AuthError with the service's code.
class AuthService : public QObject {
    Q_OBJECT
public:
    using StateListener = std::function<void(const std::optional<AuthUser>&)>;
    using ListenerHandle = quint64;

    AuthService(AuthConfiguration configuration, AuthSessionStore sessions, QObject* parent = nullptr);
    ~AuthService() override;

    // A service for tests that did not set one up: no user; every operation
    // reports an issue and throws.
    static std::shared_ptr<AuthService> unimplemented(std::function<void(QString operation)> onCall);

    const AuthConfiguration& configuration() const { return m_configuration; }

    // The signed-in account; the first call restores the session kept from an
    // earlier run (no network: a dead refresh token shows at the next token).
    // Throws AuthError(keychainError) while the kept session cannot be read
    // (no session bus, a locked secret service); each call tries the read again.
    QCoro::Task<std::optional<AuthUser>> currentUser();
    // Whether the service refused the kept session (and so signed the user out)
    // since the last call.
    bool takeSessionRefused();
    // The same without taking it: true from the refusal until the next take.
    bool sessionRefused() const { return m_sessionRefused; }

    QCoro::Task<AuthDataResult> signIn(AuthCredential credential);
    QCoro::Task<AuthDataResult> signIn(QString email, QString password);
    QCoro::Task<AuthDataResult> createUser(QString email, QString password);
    // Proves again that the current user holds the credential (the account
    // must be the same); refreshes the session.
    QCoro::Task<void> reauthenticate(AuthCredential credential);
    // Deletes the current account and signs out.
    QCoro::Task<void> deleteCurrentUser();
    // Revokes the identity provider's token (Sign in with Apple's
    // authorisation code) of the current user.
    QCoro::Task<void> revokeToken(QString authorizationCode, QString providerID = appleProviderID);
    // Forgets the session here and in the store. Throws AuthError(keychainError) when the
    // store cannot forget it; the user then stays signed in.
    QCoro::Task<void> signOut();
    QCoro::Task<void> sendPasswordReset(QString email);

    // The current user's ID token, refreshed when it is within five minutes
    // of expiry (or `forceRefresh`). Throws AuthError(nullUser) when nobody is
    // signed in. A refresh token the service no longer accepts (expired,
    // revoked, account deleted or disabled) signs the user out, then throws.
    QCoro::Task<QString> idToken(bool forceRefresh = false);

    // Called with the new current user (or none) after each change; removable.
    ListenerHandle addStateListener(StateListener listener);
    void removeStateListener(ListenerHandle handle);

signals:
    void refreshFinished();
    void restoreFinished();

private:
    struct Session {
        AuthUser user;
        QString refreshToken;
        QString idToken;
        QDateTime idTokenExpiry;
    };

    QCoro::Task<void> restoreOnce();
    void throwIfUnread() const;
    QCoro::Task<QJsonObject> post(QString url, QJsonObject body);
    QCoro::Task<QJsonObject> postForm(QString url, QByteArray form);
    QCoro::Task<QJsonObject> send(QString url, QByteArray body, QByteArray contentType);
    QCoro::Task<AuthUser> lookup(QString idToken);
    QCoro::Task<AuthDataResult> startSession(QJsonObject signInReply, bool isNewUser);
    QCoro::Task<void> refresh();
    QCoro::Task<void> endSession(bool evenIfStillKept);
    QCoro::Task<void> keep(const Session& session);
    QString identityToolkit(const QString& method) const;
    void notify();
    void requireImplemented(const char* operation) const;

    AuthConfiguration m_configuration;
    AuthSessionStore m_sessions;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::optional<Session> m_session;
    bool m_restored = false;
    bool m_restoring = false;
    bool m_refreshing = false;
    // Why the kept session could not be read at the last try; empty once read.
    QString m_readFailure;
    bool m_sessionRefused = false;
    std::function<void(QString)> m_onUnimplementedCall;
    std::map<ListenerHandle, StateListener> m_listeners;
    ListenerHandle m_nextHandle = 1;
};
