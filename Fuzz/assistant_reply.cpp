// The assistant's reply: the chat-completion body, then the summary its
// content holds. Any bytes give a text, nothing, or the reply's own error,
// and the content a summary or a decoding error, never a crash or a hang.

#include "FuzzSupport.h"

#include "DaySummary/Assistant/ChatCompletionClient.h"
#include "Models/DaySummary.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    std::optional<QString> content;
    try {
        content = ChatCompletionClient::replyText(200, input);
    } catch (const ChatCompletionError&) {
        return 0;
    }
    // The content itself as a reply's summary, as the assistant reads it.
    const QJsonDocument document = QJsonDocument::fromJson(content ? content->toUtf8() : input);
    try {
        (void)DaySummary::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
    } catch (const DecodingError&) {
    }
    return 0;
}
