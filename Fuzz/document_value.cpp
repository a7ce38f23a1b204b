// Replies of the document database: whatever decodes as a document (or a
// list of query results) is written back and read again the same; a task
// document that decodes survives its own encoding.

#include "FuzzSupport.h"

#include "Data/Cloud/TaskDocument.h"
#include "Platform/Cloud/DocumentValue.h"

#include <QJsonArray>
#include <QJsonDocument>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument json = QJsonDocument::fromJson(Fuzz::bytes(data, size));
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
