/*
 * Runs an HTTP server on a loopback port and its own thread, recording each completion request and
 * answering with the status and body set beforehand. The test thread and the handler share one
 * State, whose mutex guards the reply, the flags and the recorded requests. A reply has to be set
 * before the request that should receive it.
 */
#include "FakeChatServer.h"
#include "Support/LoopbackHttp.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <condition_variable>
#include <mutex>
#include <thread>

struct FakeChatServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool closing = false;
    bool slow = false;
    int status = 200;
    QByteArray body;
    QList<Request> requests;
};

QJsonObject FakeChatServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeChatServer::FakeChatServer() : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    // The handler keeps a reference to State, which stays valid because State lives on the heap
    // and the destructor joins the thread before freeing it.
    s.server.Post("/v1/chat/completions", [&s](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(s.mutex);
        s.requests.append(Request{request.method, request.path, request.get_header_value("Authorization"),
                                  request.get_header_value("Content-Type"),
                                  QByteArray::fromStdString(request.body)});
        // Waiting gives up the mutex, so requests() and the destructor can still take it while an
        // answer is held back. The request was recorded before the wait.
        if (s.slow)
            s.released.wait(lock, [&s] { return s.closing; });
        response.status = s.status;
        response.set_content(s.body.toStdString(), "application/json");
    });
    // Binding comes before the thread starts, so the port is known by the time baseURL() is
    // called.
    s.port = s.server.bind_to_any_port("127.0.0.1");
    s.thread = TestSupport::serveOnThread(s.server);
}

FakeChatServer::~FakeChatServer()
{
    {
        // A held handler wakes only once closing is set and notified. This has to precede the stop
        // and join, or the join would wait for a handler that never returns.
        std::lock_guard lock(m_state->mutex);
        m_state->closing = true;
    }
    m_state->released.notify_all();
    m_state->server.stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

QUrl FakeChatServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(m_state->port));
}

void FakeChatServer::reply(int status, QByteArray body)
{
    std::lock_guard lock(m_state->mutex);
    m_state->status = status;
    m_state->body = std::move(body);
}

void FakeChatServer::replyContent(const QString& content)
{
    QJsonObject message{{"role", "assistant"}, {"content", content}};
    QJsonObject choice{{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    QJsonObject completion{{"id", "chatcmpl-1"}, {"object", "chat.completion"}, {"choices", QJsonArray{choice}}};
    reply(200, QJsonDocument(completion).toJson(QJsonDocument::Compact));
}

void FakeChatServer::replySlowly()
{
    std::lock_guard lock(m_state->mutex);
    m_state->slow = true;
}

QList<FakeChatServer::Request> FakeChatServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}
