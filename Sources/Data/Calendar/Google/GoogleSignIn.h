#pragma once

#include "Data/Calendar/Google/GoogleConfiguration.h"

#include <qcoro/qcorotask.h>

#include <QAbstractOAuthReplyHandler>
#include <QDateTime>
#include <QOAuth2AuthorizationCodeFlow>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace arch {
class Completion;
}

// Hands the redirect that reaches the program to the OAuth flow and reads the
// token endpoint's answers, reporting every failure (the flow's own handler
// drops a failed exchange silently).
class GoogleOAuthReplyHandler : public QAbstractOAuthReplyHandler {
    Q_OBJECT
public:
    using QAbstractOAuthReplyHandler::QAbstractOAuthReplyHandler;
    QString callback() const override { return GoogleConfiguration::redirectURI; }
    void networkReplyFinished(QNetworkReply* reply) override;
    // The last answer of the token endpoint.
    const QVariantMap& lastTokens() const { return m_lastTokens; }

signals:
    void failed(const QString& reason);

private:
    QVariantMap m_lastTokens;
};

// One OAuth 2.0 authorisation-code sign-in with PKCE (S256): the browser is
// sent to the authorisation page, the redirect comes back through
// handleRedirect, and the flow exchanges the code at the token endpoint.
class GoogleSignIn : public QObject {
    Q_OBJECT
public:
    struct Result {
        QString accessToken;
        QString refreshToken;
        QString idToken;
        // Seconds from the answer on; none when the answer gave no lifetime.
        std::optional<double> expiresIn;
    };

    GoogleSignIn(const GoogleConfiguration& configuration, QNetworkAccessManager* network,
                 std::function<bool(const QUrl&)> openURL);
    ~GoogleSignIn() override;

    // Opens the authorisation page and waits for the tokens. Throws
    // GoogleAccountError (authenticationFailed) on a refusal, a failed
    // exchange or a cancel.
    QCoro::Task<Result> run();

    // Takes the redirect only when it is this sign-in's: the redirect URI, the
    // state it sent and no answer taken yet. Anything else: false.
    bool handleRedirect(const QUrl& url);

    // Ends a waiting run() with this error.
    void cancel(std::exception_ptr error);

    // PKCE: the verifier (43 characters of base64url) and its S256 challenge.
    static QString makeCodeVerifier();
    static QString codeChallenge(const QString& verifier);

private:
    void finish(std::exception_ptr error);

    QOAuth2AuthorizationCodeFlow m_flow;
    GoogleOAuthReplyHandler* m_handler;
    std::function<bool(const QUrl&)> m_openURL;
    QString m_codeVerifier;
    bool m_redirectTaken = false;
    std::shared_ptr<arch::Completion> m_done;
    std::exception_ptr m_error;
};

// The "email" claim of an id token (not verified: it comes straight from the
// token endpoint over TLS).
std::optional<QString> emailFromIDToken(const QString& idToken);
