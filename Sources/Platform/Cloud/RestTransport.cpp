/*
 * Sends requests to the document database over HTTP and returns their bodies, as bytes or as
 * parsed JSON. call() and callRaw() both go through exchange(), which gets the credentials, has
 * send() do one round trip, repeats it once after a 401 and throws for what still failed. send()
 * records a lost connection or a timeout in its reply instead of throwing, so exchange() decides
 * in one place. The coroutines use members after they resume, so the transport must outlive its
 * running calls.
 */
#include "Platform/Cloud/RestTransport.h"

#include <QCoroNetworkReply>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <VelCore/JsonDocument.h>

namespace cloud {

namespace {

constexpr qint64 kDecompressedCheckFrom = qint64(512) * 1024 * 1024;

} // namespace

RestTransport::RestTransport(CloudConfig config, CredentialsSource credentials)
    : m_config(std::move(config)), m_credentials(std::move(credentials)),
      m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because the header only forward-declares QNetworkAccessManager, and the unique_ptr
// needs the full type to delete it.
RestTransport::~RestTransport() = default;

QCoro::Task<CloudCredentials> RestTransport::credentials()
{
    CloudCredentials credentials;
    // Without a source the default-built credentials go into the check below. `false` is the
    // ordinary request; exchange() passes true to get a fresh token.
    if (m_credentials)
        credentials = co_await m_credentials(false);
    if (!credentials.isValid())
        throw DocumentStoreError(DocumentStoreError::Code::notSignedIn,
                                 QStringLiteral("Nobody is signed in; nothing was sent."));
    co_return credentials;
}

QCoro::Task<RestTransport::Reply> RestTransport::send(QByteArray verb, QString path, std::optional<QByteArray> body,
                                                      QString token, QString context)
{
    // Both slashes around v1 come from here, so the base URL should not end with one nor the path
    // begin with one.
    QNetworkRequest request(QUrl(m_config.baseUrl + QStringLiteral("/v1/") + path));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Qt aborts when no bytes move for this long, so a slow reply that keeps arriving is not cut
    // off.
    request.setTransferTimeout(static_cast<int>(m_config.requestTimeout.count()));
    // Redirects are not followed, so the token is not sent on to another address. A 302 comes back
    // as its status, and exchange() reports it as an HTTP error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A reply of many like documents compresses far past the ratio Qt allows
    // beyond 10 MB (40 to 1): the check of a bomb starts at a size no pull of
    // ours reaches instead.
    request.setDecompressedSafetyCheckThreshold(kDecompressedCheckFrom);

    QNetworkReply* reply = body ? m_network->sendCustomRequest(request, verb, *body)
                                : m_network->sendCustomRequest(request, verb);
    // The body taken as it arrives: a large reply is not gathered from its pieces after the last one.
    const auto received = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received] { received->append(reply->readAll()); });
    // -1 puts no limit on this wait; the transfer timeout above ends a stalled reply.
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    // Ours to delete, once read: a reply is not deleted under the coroutine.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });

    Reply result;
    // Without an HTTP response the attribute is missing and converts to 0, the value tested below.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Picks up what no readyRead handler has taken yet, so it has to come before the buffer is
    // moved out.
    received->append(reply->readAll());
    result.body = std::move(*received);
    const QNetworkReply::NetworkError error = reply->error();
    // A reply cut short after its status came (the connection lost, the time
    // limit reached) brought no whole body: no reply either.
    const bool cutShort = result.status >= 200 && result.status < 300 && error != QNetworkReply::NoError;
    // Qt sets an error for a status such as 404 too, so an error alone is no failure here: the 404
    // goes on to exchange() with its body, while a 200 whose connection was lost is a failure.
    if (result.status == 0 || cutShort) {
        // Qt reports an expired transfer timeout as a cancelled operation, and nothing here
        // cancels a reply itself, so both codes count as a timeout.
        const bool timedOut = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        result.failure = DocumentStoreError(
            timedOut ? DocumentStoreError::Code::timeout : DocumentStoreError::Code::network,
            timedOut   ? QStringLiteral("%1 timed out.").arg(context)
            : cutShort ? QStringLiteral("%1: the reply was cut short (%2).").arg(context).arg(static_cast<int>(error))
                       : QStringLiteral("%1 could not reach the server (%2).").arg(context).arg(static_cast<int>(error)));
    }
    co_return result;
}

QCoro::Task<RestTransport::Reply> RestTransport::exchange(QByteArray verb, QString path,
                                                          std::optional<QByteArray> body, QString context)
{
    CloudCredentials signedIn = co_await credentials();
    // The arguments are copied, not moved, because the second try needs them again.
    Reply reply = co_await send(verb, path, body, signedIn.idToken, context);
    // The second reply replaces the first, and the checks below judge that one; a second 401 is
    // not retried and ends as an HTTP error.
    if (reply.status == 401 && m_credentials) {
        // An expired token: once more with a fresh one.
        signedIn = co_await m_credentials(true);
        if (!signedIn.isValid())
            throw DocumentStoreError(DocumentStoreError::Code::notSignedIn,
                                     QStringLiteral("%1: the sign-in has ended.").arg(context));
        reply = co_await send(verb, path, body, signedIn.idToken, context);
    }
    if (reply.failure)
        throw *reply.failure;
    if (reply.status < 200 || reply.status >= 300) {
        // Looks for {"error": {"status": ..., "message": ...}}. With any other body both texts
        // stay empty and the HTTP status alone describes the error.
        const QJsonDocument json = Json::parseDocument(reply.body);
        QString serverStatus;
        QString serverMessage;
        if (json.isObject()) {
            const QJsonObject error = json.object().value(QStringLiteral("error")).toObject();
            serverStatus = error.value(QStringLiteral("status")).toString();
            serverMessage = error.value(QStringLiteral("message")).toString();
        }
        throw DocumentStoreError::fromHttp(reply.status, serverStatus, context, serverMessage);
    }
    co_return reply;
}

QCoro::Task<QByteArray> RestTransport::callRaw(QByteArray verb, QString path, std::optional<QByteArray> body,
                                               QString context)
{
    Reply reply = co_await exchange(std::move(verb), std::move(path), std::move(body), std::move(context));
    co_return std::move(reply.body);
}

QCoro::Task<QJsonValue> RestTransport::call(QByteArray verb, QString path, std::optional<QByteArray> body,
                                            QString context)
{
    // `context` is copied while the others are moved, because the malformed-reply error below
    // still needs it.
    const Reply reply = co_await exchange(std::move(verb), std::move(path), std::move(body), context);
    // A success with an empty or blank body gives an empty object instead of a parse error.
    if (reply.body.trimmed().isEmpty())
        co_return QJsonValue(QJsonObject());
    QJsonParseError parseError{};
    const QJsonDocument json = Json::parseDocument(reply.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || json.isNull())
        throw DocumentStoreError(DocumentStoreError::Code::malformedReply,
                                 QStringLiteral("%1: the server's reply is not JSON.").arg(context), reply.status);
    co_return json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object());
}

} // namespace cloud
