/*
 * Sends one HTTP request as a coroutine, reads the service's error answers, and queues coroutines
 * that must not overlap. googleHttpSend() reports failures inside the response: networkError is
 * for an exchange without a usable answer, while an HTTP error such as 404 keeps its status and
 * body for reason(). AsyncMutex admits waiters in the order they came, and destroying a Guard lets
 * the next one in.
 */
#include "Data/Calendar/Google/GoogleHttp.h"

#include "Arch/Clock.h"
#include "Platform/Network/ReplyLimit.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <VelCore/JsonDocument.h>

QJsonObject GoogleHttpResponse::json() const
{
    return Json::parseDocument(body).object();
}

QString GoogleHttpResponse::reason() const
{
    const QJsonObject object = json();
    const QJsonValue error = object.value(QStringLiteral("error"));
    // The token endpoint sends {"error": "invalid_grant"}; the calendar API sends an object, whose
    // first errors entry is preferred to its status.
    if (error.isString())
        return error.toString();
    const QJsonArray errors = error.toObject().value(QStringLiteral("errors")).toArray();
    if (!errors.isEmpty())
        return errors.first().toObject().value(QStringLiteral("reason")).toString();
    return error.toObject().value(QStringLiteral("status")).toString();
}

QCoro::Task<GoogleHttpResponse> googleHttpSend(QNetworkAccessManager* network, QNetworkRequest request, QByteArray verb,
                                               QByteArray body)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network->sendCustomRequest(request, verb, body), [](QNetworkReply* r) { r->deleteLater(); });
    // Attached before the wait, so that it watches the reply while it arrives.
    const ReplyLimit limit(reply.get(), maxGoogleReplyBytes);
    co_await reply.get();
    GoogleHttpResponse response;
    // Returns with status still 0, so isSuccess() is false even if the cut-off reply began with a
    // 200.
    if (limit.exceeded()) {
        response.networkError = QStringLiteral("the reply is longer than %1 bytes").arg(maxGoogleReplyBytes);
        co_return response;
    }
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.etag = reply->rawHeader("ETag");
    if (response.status == 0)
        response.networkError = reply->errorString();
    co_return response;
}

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock()
{
    if (m_locked) {
        auto turn = arch::Completion::make();
        m_waiters.push_back(turn);
        co_await *turn;
    }
    m_locked = true;
    co_return Guard(this);
}

void AsyncMutex::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // Handed straight to the next waiter, so no newcomer slips in between.
    auto next = m_waiters.front();
    // Removed before complete(), so a waiter that resumes inside that call no longer finds itself
    // in the queue.
    m_waiters.pop_front();
    next->complete(true);
}
