/*
 * Sends one prompt as a JSON POST and turns what comes back into a text, an empty optional or a
 * ChatCompletionError. The coroutine builds the request, waits for the reply and sorts failures in
 * a fixed order: too long, timed out, no status, error status. A 2xx body alone goes on to the
 * parser, which picks out the first choice's text. Each request has its own network manager, so
 * calls share no connection state.
 */
#include "DaySummary/Assistant/ChatCompletionClient.h"

#include "Platform/Network/ReplyLimit.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <VelCore/JsonDocument.h>

ChatCompletionError::ChatCompletionError(Kind kind, int status, QString detail)
    : std::runtime_error("chat completion failed"), m_kind(kind), m_status(status), m_detail(std::move(detail))
{
}

QString ChatCompletionError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::unsafeEndpoint:
        return QStringLiteral("The assistant's address must use https (or http to this computer).");
    case Kind::network:
        return QStringLiteral("The assistant could not be reached: %1").arg(m_detail);
    case Kind::timeout:
        return QStringLiteral("The assistant did not answer in time.");
    case Kind::http:
        // The status goes in first and the detail last, so a marker such as %1 inside the
        // service's own text stays as written.
        return m_detail.isEmpty() ? QStringLiteral("The assistant answered with status %1.").arg(m_status)
                                  : QStringLiteral("The assistant answered with status %1: %2").arg(m_status).arg(m_detail);
    case Kind::invalidReply:
        return QStringLiteral("The assistant's answer could not be read.");
    }
    return QString();
}

ChatCompletionClient::ChatCompletionClient(QUrl completionsURL, QString apiKey, std::chrono::milliseconds timeout)
    : m_url(std::move(completionsURL)), m_apiKey(std::move(apiKey)), m_timeout(timeout)
{
}

namespace {

// The service's own explanation of an error status, kept short.
QString serviceMessage(const QByteArray& body)
{
    // The error may be an object with a message or a plain string. A body with neither gives an
    // empty text, and localizedDescription then names the status alone.
    const QJsonValue error = Json::parseDocument(body).object().value(QStringLiteral("error"));
    const QString message = error.isObject() ? error.toObject().value(QStringLiteral("message")).toString()
                                             : error.toString();
    return message.left(200);
}

} // namespace

QCoro::Task<std::optional<QString>> ChatCompletionClient::complete(QString model, QString prompt) const
{
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + m_apiKey.toUtf8());
    // This limits the time in which no bytes move, not the whole request: an answer that keeps
    // arriving may take longer.
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QJsonObject message;
    message.insert(QStringLiteral("role"), QStringLiteral("user"));
    message.insert(QStringLiteral("content"), prompt);
    QJsonObject query;
    query.insert(QStringLiteral("model"), model);
    query.insert(QStringLiteral("messages"), QJsonArray{message});
    const QByteArray body = QJsonDocument(query).toJson(QJsonDocument::Compact);

    // Deleted later, both: the reply may finish inside one of its own signals
    // (an abort for its length), and this resumes right there.
    const auto later = [](QObject* object) { object->deleteLater(); };
    // Locals are destroyed in reverse order, so the limit goes first, then the reply, then the
    // manager that created it.
    std::unique_ptr<QNetworkAccessManager, decltype(later)> network(new QNetworkAccessManager, later);
    std::unique_ptr<QNetworkReply, decltype(later)> reply(network->post(request, body), later);
    const ReplyLimit limit(reply.get(), maxReplyBytes);
    co_await reply.get();
    // Must come before the error check below: the abort for length also ends the reply as
    // cancelled, which would be reported as a time-out.
    if (limit.exceeded())
        throw ChatCompletionError(ChatCompletionError::Kind::invalidReply,
                                  reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QString());

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // A transfer time-out aborts the reply, whether or not its headers came.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        throw ChatCompletionError(ChatCompletionError::Kind::timeout, status, QString());
    // Without response headers the status attribute is empty and toInt gives 0. The reply's error
    // alone would not do as a test, because Qt also sets it for statuses such as 404, which belong
    // to the http kind.
    if (status == 0)
        throw ChatCompletionError(ChatCompletionError::Kind::network, 0, reply->errorString());
    if (status < 200 || status >= 300)
        throw ChatCompletionError(ChatCompletionError::Kind::http, status, serviceMessage(answer));

    co_return replyText(status, answer);
}

std::optional<QString> ChatCompletionClient::replyText(int status, const QByteArray& answer)
{
    QJsonParseError parseError;
    const QJsonDocument document = Json::parseDocument(answer, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw ChatCompletionError(ChatCompletionError::Kind::invalidReply, status, QString());
    const QJsonValue choices = document.object().value(QStringLiteral("choices"));
    // Missing or null choices count as an empty list and give no text; another type, such as a
    // string, makes the reply invalid.
    if (!choices.isUndefined() && !choices.isNull() && !choices.isArray())
        throw ChatCompletionError(ChatCompletionError::Kind::invalidReply, status, QString());
    const QJsonArray list = choices.toArray();
    if (list.isEmpty())
        return std::nullopt;
    // A missing or mistyped step yields an empty object, so the one isString check covers the
    // whole chain. An empty string is still a text and is returned as such.
    const QJsonValue content = list.first().toObject().value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}
