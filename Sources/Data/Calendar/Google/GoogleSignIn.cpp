/*
 * Runs one browser sign-in from the authorisation page to the tokens. run() starts the flow and
 * waits on m_done; the browser's redirect enters through handleRedirect(), which passes its values
 * to the flow by way of the reply handler. The flow then asks the token endpoint, whose answer
 * reaches networkReplyFinished(). Success, refusal, failed exchange and cancel all meet in
 * finish(), where the first outcome wins. An object therefore serves a single sign-in, since
 * m_done and m_redirectTaken are not reset.
 */
#include "Data/Calendar/Google/GoogleSignIn.h"

#include "Data/Calendar/Google/GoogleAccount.h"

#include "Arch/Clock.h"
#include "Platform/Log/Log.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <VelCore/JsonDocument.h>

VELBIN_LOG_CATEGORY(lcSignIn, "GoogleAccountManager")

namespace {

GoogleAccountError signInError(const QString& why)
{
    return GoogleAccountError(GoogleAccountError::Case::authenticationFailed, why);
}

} // namespace

void GoogleOAuthReplyHandler::networkReplyFinished(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const QJsonObject object = Json::parseDocument(body).object();
    if (status < 200 || status >= 300) {
        // The error code of the answer names the reason; it holds no secret.
        const QString reason = object.value(QStringLiteral("error")).toString();
        // Status 0 means no HTTP answer came, so the network error is given instead. trimmed()
        // drops the trailing space when the body names no error: "HTTP 500".
        emit failed(status == 0 ? reply->errorString() : QStringLiteral("HTTP %1 %2").arg(status).arg(reason).trimmed());
        return;
    }
    if (!object.value(QStringLiteral("access_token")).isString()) {
        emit failed(QStringLiteral("the token endpoint sent no access token"));
        return;
    }
    // Stored before the signal, because run() reads expires_in from lastTokens() once the flow has
    // taken the tokens and reported the grant.
    m_lastTokens = object.toVariantMap();
    emit tokensReceived(m_lastTokens);
}

GoogleSignIn::GoogleSignIn(const GoogleConfiguration& configuration, QNetworkAccessManager* network,
                           std::function<bool(const QUrl&)> openURL)
    : m_handler(new GoogleOAuthReplyHandler(this)), m_openURL(std::move(openURL)), m_codeVerifier(makeCodeVerifier()),
      m_done(arch::Completion::make())
{
    m_flow.setNetworkAccessManager(network);
    m_flow.setAuthorizationUrl(configuration.authorizationEndpoint);
    m_flow.setAccessTokenUrl(configuration.tokenEndpoint);
    m_flow.setClientIdentifier(configuration.clientID);
    m_flow.setClientIdentifierSharedKey(configuration.clientSecret);
    m_flow.setScope(GoogleConfiguration::calendarScope + QLatin1Char(' ') + GoogleConfiguration::emailScope);
    m_flow.setReplyHandler(m_handler);

    const QString verifier = m_codeVerifier;
    m_flow.setModifyParametersFunction([verifier](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            // The challenge goes out now and the verifier only with the code exchange below; both
            // must come from the same verifier or the server refuses the code. replace()
            // overwrites a value the flow has already set, where insert() would add a second one.
            parameters->replace(QStringLiteral("code_challenge"), codeChallenge(verifier));
            parameters->replace(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            // Offline access asks for a refresh token, and the forced consent page makes Google
            // send one again to a user who agreed before.
            parameters->replace(QStringLiteral("access_type"), QStringLiteral("offline"));
            parameters->replace(QStringLiteral("prompt"), QStringLiteral("consent"));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            parameters->replace(QStringLiteral("code_verifier"), verifier);
        }
    });

    connect(&m_flow, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& url) {
        // An empty m_openURL counts as a failure too; otherwise run() would wait for a redirect
        // that cannot come.
        if (!m_openURL || !m_openURL(url))
            finish(std::make_exception_ptr(signInError(QStringLiteral("The sign-in page could not be opened."))));
    });
    connect(&m_flow, &QAbstractOAuth::granted, this, [this] { finish(nullptr); });
    connect(&m_flow, &QAbstractOAuth2::error, this, [this](const QString& error, const QString&, const QUrl&) {
        qCWarning(lcSignIn) << "Google refused the sign-in:" << error;
        finish(std::make_exception_ptr(signInError(QStringLiteral("Google refused the sign-in (%1).").arg(error))));
    });
    connect(m_handler, &GoogleOAuthReplyHandler::failed, this, [this](const QString& reason) {
        qCWarning(lcSignIn) << "The code exchange failed:" << reason;
        finish(std::make_exception_ptr(signInError(QStringLiteral("The sign-in failed (%1).").arg(reason))));
    });
}

GoogleSignIn::~GoogleSignIn() = default;

QString GoogleSignIn::makeCodeVerifier()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // 32 bytes are filled as 8 values of 4 bytes. Base64 makes 44 characters of them, the last a
    // "=", which is left off to give 43.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString GoogleSignIn::codeChallenge(const QString& verifier)
{
    // The hash is taken over the verifier's text, not over the 32 bytes it encodes, as S256
    // requires.
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void GoogleSignIn::finish(std::exception_ptr error)
{
    // Later outcomes are dropped, so a cancel after the grant, or a second error for the same
    // failure, changes nothing.
    if (m_done->isComplete())
        return;
    // Set before complete(), since run() rethrows m_error as soon as it resumes with false.
    m_error = error;
    m_done->complete(error == nullptr);
}

void GoogleSignIn::cancel(std::exception_ptr error)
{
    finish(error);
}

QCoro::Task<GoogleSignIn::Result> GoogleSignIn::run()
{
    auto done = m_done;
    m_flow.grant();
    const bool granted = co_await *done;
    if (!granted)
        std::rethrow_exception(m_error);
    Result result;
    result.accessToken = m_flow.token();
    result.refreshToken = m_flow.refreshToken();
    const QVariant expiresIn = m_handler->lastTokens().value(QStringLiteral("expires_in"));
    // A number or a numeric string is taken, so 3599 and "3599" both give 3599 seconds; a missing,
    // zero or negative value leaves expiresIn unset.
    if (expiresIn.canConvert<double>() && expiresIn.toDouble() > 0)
        result.expiresIn = expiresIn.toDouble();
    result.idToken = m_flow.extraTokens().value(QStringLiteral("id_token")).toString();
    co_return result;
}

bool GoogleSignIn::handleRedirect(const QUrl& url)
{
    const QUrl expected(GoogleConfiguration::redirectURI);
    if (m_redirectTaken || m_done->isComplete())
        return false;
    if (url.scheme() != expected.scheme() || !url.host().isEmpty() || url.path() != expected.path())
        return false;
    const QUrlQuery query(url);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // The empty test keeps a redirect without a state from matching a flow whose state is still
    // empty.
    if (state.isEmpty() || state != m_flow.state())
        return false;
    // Set only after the state matched, so a stray redirect doesn't use up the one answer. A
    // refusal that carries the right state is taken as well and reaches the flow.
    m_redirectTaken = true;
    QVariantMap values;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded))
        values.insert(key, value);
    emit m_handler->callbackReceived(values);
    return true;
}

std::optional<QString> emailFromIDToken(const QString& idToken)
{
    const QStringList parts = idToken.split(QLatin1Char('.'));
    // A signed token is header.claims.signature; an empty string splits into one part and gives
    // nothing.
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray claims = parts[1].toLatin1();
    // Tokens leave off the base64 padding, so it is put back up to a multiple of four: 30
    // characters get two "=".
    while (claims.size() % 4 != 0)
        claims.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(claims, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = Json::parseDocument(*decoded);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue email = document.object().value(QStringLiteral("email"));
    if (!email.isString())
        return std::nullopt;
    return email.toString();
}
