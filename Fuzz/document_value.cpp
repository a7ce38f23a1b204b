// Replies of the document database: whatever decodes as a document (or a
// list of query results) is written back and read again the same; a task
// document that decodes survives its own encoding. The poll's own scan of a
// query reply takes any bytes, and each document it finds lies within them.

#include "FuzzSupport.h"

#include "Data/Cloud/TaskDocument.h"
#include "Platform/Cloud/DocumentValue.h"
#include "Platform/Cloud/QueryReply.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::start();
    return 0;
}

namespace {

const QString root = QStringLiteral("projects/p/databases/(default)/documents");

void roundTrip(const cloud::Document& document)
{
    const QJsonObject rest{{QStringLiteral("name"), root + u'/' + document.collection + u'/' + document.id},
                           {QStringLiteral("fields"), cloud::fieldsToRest(document.fields)}};
    const cloud::Document again = cloud::documentFromRest(QJsonDocument::fromJson(QJsonDocument(rest).toJson()).object(), root);
    Fuzz::check(again == document, "a document reads back the same");
    try {
        const TaskDo task = TaskDocument::decode(document.fields);
        const TaskDo again = TaskDocument::decode(TaskDocument::encode(task));
        Fuzz::check(again.id == task.id && again.title == task.title && again.notes == task.notes
                        && again.recurrence == task.recurrence,
                    "a task document survives its encoding");
    } catch (const std::exception&) {
        // Not a task: refused with an error, which is all that is asked.
    }
}

void scan(const QByteArray& reply)
{
    try {
        for (const cloud::ScannedResult& result : cloud::scanQueryReply(reply)) {
            if (!result.hasDocument())
                continue;
            Fuzz::check(result.begin < result.end && result.end <= reply.size() && reply.at(result.begin) == '{'
                            && reply.at(result.end - 1) == '}',
                        "a scanned document is an object within the reply");
            // Read straight from the bytes, it is what the JSON reader gives.
            const std::optional<cloud::Document> straight = cloud::readScannedDocument(reply, result, root);
            if (!straight)
                continue;
            const QJsonDocument json = QJsonDocument::fromJson(reply.mid(result.begin, result.end - result.begin));
            try {
                const cloud::Document read = cloud::documentFromRest(json.object(), root);
                Fuzz::check(read == *straight && read.updateTime == straight->updateTime,
                            "a document read straight is the one the JSON reader gives");
            } catch (const cloud::DocumentDecodingError&) {
                Fuzz::check(false, "a document read straight is one the JSON reader reads");
            }
        }
    } catch (const cloud::DocumentDecodingError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply = Fuzz::bytes(data, size);
    scan(reply);
    const QJsonDocument json = QJsonDocument::fromJson(reply);
    try {
        if (json.isArray()) {
            for (const QJsonValue& result : json.array())
                roundTrip(cloud::documentFromRest(result.toObject().value(QStringLiteral("document")), root));
        } else {
            roundTrip(cloud::documentFromRest(json.object(), root));
        }
    } catch (const cloud::DocumentDecodingError&) {
    }
    return 0;
}
