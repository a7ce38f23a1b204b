/*
 * Runs a Sign in with Apple request from the raw nonce to the credential and turns callbacks into
 * one awaited result. The coroutine builds the request, starts a timer, hands the request to a
 * controller and suspends until finish() stores a result and emits completed(). The web controller
 * listens on the redirect port, then opens the browser; the receiver checks the path and state of
 * what comes back and calls a delegate callback. Both callbacks and the time-out meet in finish(),
 * which keeps the first result. The receiver holds its delegate weakly, so it does not keep a
 * request alive.
 */
#include "Data/Cloud/Authentication/SignInWithApple.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Platform/Log/Log.h"
#include "Platform/Settings/TypedSettings.h"
#include "VelCore/Crypto/CryptoUtils.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <VelCore/JsonDocument.h>

VELBIN_LOG_CATEGORY(lcSignInWithApple, "SignInWithApple")

AppleAuthorizationError::AppleAuthorizationError(Code code, QString description)
    : m_code(code), m_description(std::move(description)), m_what(m_description.toStdString())
{
}

std::shared_ptr<SignInWithApple> SignInWithApple::make(std::shared_ptr<AppleAuthorizationController> controller,
                                                       int timeoutMs)
{
    // The constructor is private, so std::make_shared cannot reach it. A shared_ptr must own the
    // object, because operator() calls shared_from_this(), which throws without one.
    return std::shared_ptr<SignInWithApple>(new SignInWithApple(std::move(controller), timeoutMs));
}

SignInWithApple::SignInWithApple(std::shared_ptr<AppleAuthorizationController> controller, int timeoutMs)
    : m_controller(std::move(controller)), m_timeoutMs(timeoutMs)
{
}

QCoro::Task<AppleIDCredential> SignInWithApple::operator()(QString rawNonce)
{
    // Held in the coroutine frame, so the object outlives the suspension even if the caller drops
    // its own pointer.
    const std::shared_ptr<SignInWithApple> self = shared_from_this();
    if (m_running)
        throw AppleAuthorizationError(AppleAuthorizationError::Code::failed,
                                      QStringLiteral("A Sign in with Apple request is already running."));
    m_running = true;
    // Clears what an earlier call left; otherwise finish() would drop the new result and the wait
    // below would be skipped.
    m_result.reset();
    m_rawNonce = rawNonce;
    // The controller gets only the hash and a fresh UUID as the state; the raw nonce stays in
    // m_rawNonce until a credential arrives.
    m_request = AppleIDRequest{QStringList{QStringLiteral("fullName"), QStringLiteral("email")},
                               CryptoUtils::sha256(rawNonce), QUuid::createUuid().toString(QUuid::WithoutBraces)};

    // A controller that never answers must not leave the caller waiting for ever.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, this, [this] {
        didCompleteWithError(AppleAuthorizationError(AppleAuthorizationError::Code::canceled,
                                                     QStringLiteral("The Sign in with Apple request timed out.")));
    });
    timeout.start(m_timeoutMs);

    if (m_controller)
        m_controller->performRequest(m_request, weak_from_this());
    else
        didCompleteWithError(AppleAuthorizationError(AppleAuthorizationError::Code::unavailable,
                                                     QStringLiteral("Sign in with Apple is not available.")));
    // The request may already have ended inside performRequest(), and without a controller it ends
    // at once. completed() has then been emitted before anyone listens, and waiting for it would
    // never end.
    if (!m_result)
        co_await qCoro(this, &SignInWithApple::completed);
    timeout.stop();
    // Reset before the result is read, so that an error thrown below still leaves the object ready
    // for another call.
    m_running = false;

    const auto result = *m_result;
    if (const auto* error = std::get_if<AppleAuthorizationError>(&result))
        throw *error;
    co_return std::get<AppleIDCredential>(result);
}

void SignInWithApple::didCompleteWithAuthorization(const AppleAuthorization& authorization)
{
    if (!authorization.credential) {
        finish(AppleAuthorizationError(AppleAuthorizationError::Code::invalidResponse,
                                       QStringLiteral("The authorisation did not give an Apple ID credential.")));
        return;
    }
    AppleIDCredential credential = *authorization.credential;
    // Added here and not by the controller, which was given only the hash.
    credential.rawNonce = m_rawNonce;
    finish(std::move(credential));
}

void SignInWithApple::didCompleteWithError(const AppleAuthorizationError& error)
{
    finish(error);
}

void SignInWithApple::finish(std::variant<AppleIDCredential, AppleAuthorizationError> result)
{
    // The first end wins: a second callback, or one after the time-out, is dropped.
    if (m_result || !m_running)
        return;
    // Stored before the signal, because the coroutine that completed() resumes reads m_result.
    m_result = std::move(result);
    emit completed();
}

namespace {

// Receives Apple's redirect (a form post of code, id_token, state and, the
// first time, user) on the loopback port of the redirect URL, once.
class RedirectReceiver : public QTcpServer {
public:
    RedirectReceiver(QString path, QString state, std::weak_ptr<SignInWithApple> delegate)
        : m_path(std::move(path)), m_state(std::move(state)), m_delegate(std::move(delegate))
    {
        connect(this, &QTcpServer::newConnection, this, &RedirectReceiver::accept);
        // The receiver has no parent, so these connections free it once the browser is open:
        // completed() however the request ends, destroyed() if the delegate dies before that.
        if (auto target = m_delegate.lock()) {
            connect(target.get(), &SignInWithApple::completed, this, [this] {
                close();
                deleteLater();
            });
            connect(target.get(), &QObject::destroyed, this, &QObject::deleteLater);
        }
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // One buffer for each connection, shared by its readyRead calls, since TCP may deliver
            // a request in pieces.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // Headers and body together may take 65,536 bytes; a connection that sends more is
                // closed without an answer, and the receiver goes on listening.
                if (buffer->size() > 64 * 1024) {
                    socket->disconnectFromHost();
                    return;
                }
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                const QByteArray head = buffer->left(headerEnd);
                // Stays 0 when the header is missing, as in a plain GET, which is then handled as
                // soon as its headers are in.
                qsizetype length = 0;
                for (const QByteArray& line : head.split('\n')) {
                    if (line.trimmed().toLower().startsWith("content-length:"))
                        length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
                }
                // The 4 is the blank line that ends the headers. With headerEnd at 300 and a
                // length of 200, nothing is handled until 504 bytes have arrived.
                if (buffer->size() < headerEnd + 4 + length)
                    return;
                handle(socket, head, buffer->mid(headerEnd + 4, length));
            });
        }
    }

    void handle(QTcpSocket* socket, const QByteArray& head, const QByteArray& body)
    {
        // "POST /callback HTTP/1.1" gives the method at index 0 and the target at 1. value()
        // yields an empty array when a malformed line has fewer parts.
        const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        QUrlQuery fields(target.query());
        if (requestLine.value(0) == "POST") {
            QString form = QString::fromUtf8(body);
            // Forms write a space as '+', which QUrlQuery leaves alone. Replacing it before the
            // decoding keeps a real plus, sent as %2B: "Ann+Lee" becomes "Ann Lee", while "a%2Bb"
            // becomes "a+b".
            form.replace(QLatin1Char('+'), QLatin1Char(' '));
            fields = QUrlQuery(form);
        }
        const auto field = [&](const char* name) {
            return fields.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
        };
        // The state must equal this request's UUID. A redirect left from another request, or a
        // browser's own fetch of an icon, gets a page but does not end the wait.
        const bool ours = target.path() == m_path && field("state") == m_state;
        // Answered before the delegate is called, because its completion closes this server and
        // schedules its deletion, which takes the child sockets along.
        reply(socket, ours ? "You can close this window and return to Velbin." : "This page was not expected.");
        if (!ours)
            return;
        const auto delegate = m_delegate.lock();
        if (!delegate)
            return;
        if (!field("error").isEmpty()) {
            // The user's own cancel arrives as an error value too; it is told apart so that
            // callers see `canceled` and not `failed`.
            const bool cancelled = field("error") == QStringLiteral("user_cancelled_authorize");
            delegate->didCompleteWithError(AppleAuthorizationError(
                cancelled ? AppleAuthorizationError::Code::canceled : AppleAuthorizationError::Code::failed,
                cancelled ? QStringLiteral("The Sign in with Apple request was cancelled.")
                          : QStringLiteral("Sign in with Apple failed.")));
            return;
        }
        AppleIDCredential credential;
        // A missing field leaves its optional unset, so callers need not check for an empty value
        // as well.
        if (const QString token = field("id_token"); !token.isEmpty())
            credential.identityToken = token.toUtf8();
        if (const QString code = field("code"); !code.isEmpty())
            credential.authorizationCode = code.toUtf8();
        const QJsonObject user = Json::parseDocument(field("user").toUtf8()).object();
        if (const QString email = user.value(QStringLiteral("email")).toString(); !email.isEmpty())
            credential.email = email;
        const QJsonObject name = user.value(QStringLiteral("name")).toObject();
        // A first name "Ann" alone gives "Ann ", trimmed to "Ann". With both names missing only
        // the space is left, which trims to nothing, and fullName stays unset.
        const QString fullName = (name.value(QStringLiteral("firstName")).toString() + QLatin1Char(' ')
                                  + name.value(QStringLiteral("lastName")).toString())
                                     .trimmed();
        if (!fullName.isEmpty())
            credential.fullName = fullName;
        delegate->didCompleteWithAuthorization(AppleAuthorization{credential});
    }

    static void reply(QTcpSocket* socket, const char* text)
    {
        const QByteArray page = QByteArray("<!doctype html><title>Velbin</title><p>") + text + "</p>";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(page.size()) + "\r\n\r\n" + page);
        socket->disconnectFromHost();
    }

    QString m_path;
    QString m_state;
    std::weak_ptr<SignInWithApple> m_delegate;
};

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    // QHostAddress parses numeric addresses and does not resolve names, so "localhost" needs its
    // own test.
    return host == QStringLiteral("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

WebAppleAuthorizationController::WebAppleAuthorizationController(QString serviceID, QUrl redirectURL,
                                                                 std::function<bool(const QUrl&)> openURL)
    : m_serviceID(std::move(serviceID)), m_redirectURL(std::move(redirectURL)), m_openURL(std::move(openURL))
{
}

std::shared_ptr<AppleAuthorizationController> WebAppleAuthorizationController::fromSettings()
{
    return fromSettingsWith(arch::dependency<arch::OpenURLProvider>());
}

std::shared_ptr<AppleAuthorizationController>
WebAppleAuthorizationController::fromSettingsWith(std::function<bool(const QUrl&)> openURL)
{
    const auto text = [](const char* key) {
        const auto value = TypedSettings::instance().value(QString::fromLatin1(key));
        // A missing setting becomes an empty string, which performRequest() later reports as
        // `unavailable`.
        return value ? value->toString().trimmed() : QString();
    };
    return std::make_shared<WebAppleAuthorizationController>(text("appleServiceID"), QUrl(text("appleRedirectURL")),
                                                             std::move(openURL));
}

QUrl WebAppleAuthorizationController::authorizationURL(const AppleIDRequest& request) const
{
    QStringList scopes;
    // Apple's page knows the full name scope as "name"; other scopes pass unchanged, so "fullName"
    // and "email" end up as "name email".
    for (const QString& scope : request.requestedScopes)
        scopes << (scope == QStringLiteral("fullName") ? QStringLiteral("name") : scope);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_serviceID);
    query.addQueryItem(QStringLiteral("redirect_uri"), m_redirectURL.toString());
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code id_token"));
    // Makes the browser post the answer as a form, which is why handle() reads the body of a POST
    // and not its query.
    query.addQueryItem(QStringLiteral("response_mode"), QStringLiteral("form_post"));
    query.addQueryItem(QStringLiteral("scope"), scopes.join(QLatin1Char(' ')));
    query.addQueryItem(QStringLiteral("state"), request.state);
    query.addQueryItem(QStringLiteral("nonce"), request.nonce);
    QUrl url(QStringLiteral("https://appleid.apple.com/auth/authorize"));
    url.setQuery(query);
    return url;
}

void WebAppleAuthorizationController::performRequest(const AppleIDRequest& request,
                                                     std::weak_ptr<SignInWithApple> delegate)
{
    // The timer's lambda copies the weak delegate and the text, since it runs after
    // performRequest() has returned; a delegate gone by then is skipped.
    const auto fail = [&](const QString& why) {
        qCWarning(lcSignInWithApple).noquote() << why;
        // Reported from the event loop, as the system's controller does.
        QTimer::singleShot(0, [delegate, why] {
            if (const auto target = delegate.lock())
                target->didCompleteWithError(AppleAuthorizationError(AppleAuthorizationError::Code::unavailable, why));
        });
    };
    if (m_serviceID.isEmpty() || !m_redirectURL.isValid() || m_redirectURL.isEmpty()) {
        fail(QStringLiteral("Sign in with Apple is unavailable: no service id and redirect URL are set."));
        return;
    }
    // port() is -1 when the URL names no port, and 0 would let the system choose one that the
    // redirect does not know.
    if (!isLoopback(m_redirectURL) || m_redirectURL.port() <= 0) {
        fail(QStringLiteral("Sign in with Apple is unavailable: the redirect URL must reach a loopback port here."));
        return;
    }
    // A browser asks for "/" when the URL has no path, so an empty path is compared as "/".
    auto* receiver = new RedirectReceiver(m_redirectURL.path().isEmpty() ? QStringLiteral("/") : m_redirectURL.path(),
                                          request.state, delegate);
    // Listening starts before the browser opens, so that a quick redirect finds the port ready.
    if (!receiver->listen(QHostAddress(QHostAddress::LocalHost), quint16(m_redirectURL.port()))) {
        delete receiver;
        fail(QStringLiteral("Sign in with Apple is unavailable: the redirect port cannot be opened."));
        return;
    }
    // An empty function counts as a browser that did not open. The receiver is given up, as no
    // redirect will come.
    if (!m_openURL || !m_openURL(authorizationURL(request))) {
        receiver->deleteLater();
        fail(QStringLiteral("Sign in with Apple is unavailable: the browser could not be opened."));
    }
}
