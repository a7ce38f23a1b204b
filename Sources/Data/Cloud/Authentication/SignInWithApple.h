#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// What Sign in with Apple asks for: the scopes ("fullName", "email") and the
// SHA-256 (hex) of the raw nonce that the identity token must carry.
struct AppleIDRequest {
    QStringList requestedScopes;
    QString nonce;
    QString state;
};

// The Apple ID credential of a completed authorisation.
struct AppleIDCredential {
    QString user;
    std::optional<QByteArray> identityToken;
    std::optional<QByteArray> authorizationCode;
    std::optional<QString> email;
    std::optional<QString> fullName;
    // The raw nonce whose hash went into the request.
    QString rawNonce;
};

// A completed authorisation; its credential may be of another kind than an
// Apple ID (then the request ends with an error).
struct AppleAuthorization {
    std::optional<AppleIDCredential> credential;
};

class AppleAuthorizationError : public std::exception {
public:
    enum class Code { canceled, failed, invalidResponse, unavailable, notHandled };
    AppleAuthorizationError(Code code, QString description);
    Code code() const { return m_code; }
    QString localizedDescription() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Code m_code;
    QString m_description;
    std::string m_what;
};

class SignInWithApple;

// Performs a request and reports its end to the delegate exactly as the
// system's controller would: one of the two callbacks, later, on the GUI thread.
class AppleAuthorizationController {
public:
    virtual ~AppleAuthorizationController() = default;
    virtual void performRequest(const AppleIDRequest& request, std::weak_ptr<SignInWithApple> delegate) = 0;
};

// Turns one Sign in with Apple request into one awaitable call. The request
// carries the hash of the caller's raw nonce; the credential comes back with
// that raw nonce, for the account service. The call ends exactly once: later
// callbacks are ignored, and a controller that never answers ends it after the
// time-out with `canceled`. Make one object per request with make(), and keep
// it until the call returns.
class SignInWithApple : public QObject, public std::enable_shared_from_this<SignInWithApple> {
    Q_OBJECT
public:
    static std::shared_ptr<SignInWithApple> make(std::shared_ptr<AppleAuthorizationController> controller,
                                                 int timeoutMs = 10 * 60 * 1000);

    // Starts the request and waits for its end; throws AppleAuthorizationError.
    QCoro::Task<AppleIDCredential> operator()(QString rawNonce);

    // Delegate callbacks.
    void didCompleteWithAuthorization(const AppleAuthorization& authorization);
    void didCompleteWithError(const AppleAuthorizationError& error);

    // The request last sent (tests look at its nonce).
    const AppleIDRequest& request() const { return m_request; }

signals:
    void completed();

private:
    SignInWithApple(std::shared_ptr<AppleAuthorizationController> controller, int timeoutMs);
    void finish(std::variant<AppleIDCredential, AppleAuthorizationError> result);

    std::shared_ptr<AppleAuthorizationController> m_controller;
    int m_timeoutMs;
    AppleIDRequest m_request;
    QString m_rawNonce;
    bool m_running = false;
    std::optional<std::variant<AppleIDCredential, AppleAuthorizationError>> m_result;
};

// The live controller: opens Apple's web authorisation page in the browser
// and receives its redirect (a form post) on the loopback address of the
// configured redirect URL. Settings "appleServiceID" and "appleRedirectURL";
// without them, or with a redirect URL this program cannot listen on, the
// request ends with `unavailable`.
class WebAppleAuthorizationController : public AppleAuthorizationController {
public:
    WebAppleAuthorizationController(QString serviceID, QUrl redirectURL, std::function<bool(const QUrl&)> openURL);
    // Over the settings and the `openURL` dependency of the caller.
    static std::shared_ptr<AppleAuthorizationController> fromSettings();
    static std::shared_ptr<AppleAuthorizationController> fromSettingsWith(std::function<bool(const QUrl&)> openURL);

    void performRequest(const AppleIDRequest& request, std::weak_ptr<SignInWithApple> delegate) override;

    // The page that is opened for a request.
    QUrl authorizationURL(const AppleIDRequest& request) const;

private:
    QString m_serviceID;
    QUrl m_redirectURL;
    std::function<bool(const QUrl&)> m_openURL;
};
