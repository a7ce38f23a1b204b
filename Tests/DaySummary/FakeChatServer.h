#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <memory>
#include <string>

// A loopback chat completion service on its own thread: records each request
// and answers with the reply it was given (status and body), or holds the
// answer back until it is destroyed (a slow service).
class FakeChatServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string authorization;
        std::string contentType;
        QByteArray body;
        QJsonObject json() const;
    };

    FakeChatServer();
    ~FakeChatServer();
    FakeChatServer(const FakeChatServer&) = delete;
    FakeChatServer& operator=(const FakeChatServer&) = delete;

    // The base URL (http://127.0.0.1:<port>/v1).
    QUrl baseURL() const;

    void reply(int status, QByteArray body);
    // A completion whose first choice carries `content`.
    void replyContent(const QString& content);
    void replySlowly();

    QList<Request> requests() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
