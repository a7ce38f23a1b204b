#pragma once

#include "Platform/Error/CodedError.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stdexcept>

// A failure of the chat completion service. Its texts never hold the prompt,
// the reply's content or the key.
class ChatCompletionError : public std::runtime_error, public CodedError {
public:
    enum class Kind {
        unsafeEndpoint, // the base URL is not https (nor http to this machine)
        network,        // no answer: the connection failed
        timeout,        // no answer within the time-out
        http,           // an answer with an error status
        invalidReply,   // an answer that is not a completion
    };

    ChatCompletionError(Kind kind, int status, QString detail);

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString errorDomain() const override { return QStringLiteral("com.velbin.assistant"); }
    qint64 errorCode() const override { return static_cast<qint64>(m_kind); }
    QString localizedDescription() const override;

private:
    Kind m_kind;
    int m_status;
    QString m_detail;
};

// One request of the chat completion protocol: the model and one user
// message, the key as a bearer token, nothing else set.
class ChatCompletionClient {
public:
    ChatCompletionClient(QUrl completionsURL, QString apiKey,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // The text content of the reply's first choice; none when the reply has
    // no choice or the choice no text. Throws ChatCompletionError.
    QCoro::Task<std::optional<QString>> complete(QString model, QString prompt) const;

    // The longest reply read; a longer one is cut off as invalid.
    static constexpr qint64 maxReplyBytes = 1024 * 1024;
    // The first choice's text of a successful reply's body; throws
    // ChatCompletionError (invalidReply) when the body is not a reply.
    static std::optional<QString> replyText(int status, const QByteArray& answer);

private:
    QUrl m_url;
    QString m_apiKey;
    std::chrono::milliseconds m_timeout;
};
