// The emulator refuses documents the service refuses (over 1 MiB as the
// service counts a document, a field value over 1 MiB - 89 bytes), with the
// service's error; a task at the editor's bound fits, one past it is refused.
#include "CloudTestSupport.h"

#include "Data/Cloud/TaskDocument.h"
#include "Models/SharedKeys.h"
#include "Support/RecordingNotificationCenter.h"
#include "cloud-emulator/DocumentLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace CloudTest;

namespace {

QJsonObject text(const QString& value)
{
    return QJsonObject{{QStringLiteral("stringValue"), value}};
}

// The service's own example: four fields of 71 bytes in all.
TEST(DocumentSize, countsAsTheServiceDocumentsIt)
{
    // The names count as well, at their length plus 1: "type" 5 + 9, "done" 5 + 1, "priority" 9 +
    // 8 and "description" 12 + 22, so 14 + 6 + 17 + 34 = 71.
    const QJsonObject fields{{"type", text("Personal")},
                             {"done", QJsonObject{{"booleanValue", false}}},
                             {"priority", QJsonObject{{"integerValue", "1"}}},
                             {"description", text("Learn Cloud Firestore")}};
    EXPECT_EQ(documentLimits::fieldsSize(fields), 71);
    // "tasks" 6 + "my_task_id" 11 + 16, the fields, 32.
    EXPECT_EQ(documentLimits::documentSize("tasks", "my_task_id", fields), 33 + 71 + 32);
    struct Case {
        const char* name;
        QJsonObject value;
        qint64 size;
    };
    // Sizes follow the decoded value, not its JSON spelling: the first text is three characters
    // but five bytes, plus 1, and the eight base64 characters stand for four bytes. A reference
    // counts its path below the documents root without the project prefix. Arrays and maps add
    // nothing of their own: "ab" 3 plus an integer 8, "days" 5 plus "Monday" 7.
    const Case cases[] = {
        {"text in UTF-8, + 1", text(QString::fromUtf8("\xc3\xa9t\xc3\xa9")), 6},
        {"null", QJsonObject{{"nullValue", QJsonValue()}}, 1},
        {"double", QJsonObject{{"doubleValue", 0.5}}, 8},
        {"timestamp", QJsonObject{{"timestampValue", "2026-01-01T00:00:00Z"}}, 8},
        {"bytes", QJsonObject{{"bytesValue", QString::fromLatin1(QByteArray("abcd").toBase64())}}, 4},
        {"point", QJsonObject{{"geoPointValue", QJsonObject{{"latitude", 1.0}, {"longitude", 2.0}}}}, 16},
        {"reference", QJsonObject{{"referenceValue", "projects/p/databases/(default)/documents/tasks/A"}}, 6 + 2 + 16},
        {"array", QJsonObject{{"arrayValue", QJsonObject{{"values", QJsonArray{text("ab"), QJsonObject{{"integerValue", "3"}}}}}}},
         3 + 8},
        {"map", QJsonObject{{"mapValue", QJsonObject{{"fields", QJsonObject{{"days", text("Monday")}}}}}}, 5 + 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(documentLimits::valueSize(c.value), c.size) << c.name;
}

class EmulatorLimits : public ::testing::Test {
protected:
    Emulator emulator;
    // Initialised from the emulator, so it has to stay declared below it.
    QString token = emulator.account("alice");
    const QString root = QStringLiteral("/v1/projects/velbin-local/databases/(default)/documents");

    // Hands the request straight to the server's handler without a socket, so the tests of this
    // fixture need no start(). The path is appended to the root as it is, which lets ":commit"
    // follow it without a slash.
    EmulatorResponse send(const QString& method, const QString& path, const QJsonObject& body,
                          const QString& query = QString())
    {
        EmulatorRequest request;
        request.method = method;
        request.path = root + path;
        request.query = QUrlQuery(query);
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        request.contentType = QStringLiteral("application/json");
        request.authorization = QStringLiteral("Bearer ") + token;
        return emulator.server->handle(request);
    }
    // Alice's fields with texts of the given lengths in "a" and "b" (none: left out).
    static QJsonObject fields(qsizetype a, qsizetype b = -1)
    {
        // ASCII letters keep characters and UTF-8 bytes equal, so the lengths passed in are sizes
        // in bytes.
        QJsonObject fields{{"userID", text("alice")}, {"a", text(QString(a, u'x'))}};
        // A length of 0 still adds "b", as an empty text; a negative one leaves it out.
        if (b >= 0)
            fields.insert("b", text(QString(b, u'y')));
        return fields;
    }
    static QJsonObject error(const EmulatorResponse& response)
    {
        // A reply without an "error" object gives an empty object here, so a wrong reply shows as
        // a mismatch in the caller.
        return QJsonDocument::fromJson(response.body).object()["error"].toObject();
    }
};

// "notes/D" is 6 + 2 + 16 bytes, "userID": "alice" 7 + 6, each of "a" and "b" 2 + its text + 1, and 32.
TEST_F(EmulatorLimits, aDocumentOrAFieldValueOverTheLimitIsRefusedWithTheServicesError)
{
    constexpr qint64 fixed = 24 + 13 + 32;
    // What is left for the two texts together: 1,048,576 - 69 - 6 = 1,048,501 bytes. With
    // 1,000,000 in "a", "b" gets 48,501. Both stay below the limit of a field value, so the first
    // two cases meet the document limit alone.
    const qint64 bothFill = documentLimits::maximumDocumentSize - fixed - 3 - 3;
    struct Case {
        const char* name;
        QJsonObject fields;
        int status;
        QString message;
    };
    const QString name = QStringLiteral("projects/velbin-local/databases/(default)/documents/notes/D");
    // The field cases leave "b" out and stay within the document limit: 69 + 3 + 1,048,487 =
    // 1,048,559, and 1,048,560 with a byte more. Their refusal can therefore come from the field
    // limit alone, which is held against the text's own bytes, without the 1 added for its size.
    const Case cases[] = {
        {"exactly 1 MiB", fields(1000000, bothFill - 1000000), 200, {}},
        {"a byte over", fields(1000000, bothFill - 1000000 + 1), 400,
         QStringLiteral("Document '%1' cannot be written because its size (1,048,577 bytes) exceeds the maximum "
                        "allowed size of 1,048,576 bytes.").arg(name)},
        {"a field value at its limit", fields(documentLimits::maximumFieldValueSize), 200, {}},
        {"a field value a byte over", fields(documentLimits::maximumFieldValueSize + 1), 400,
         QStringLiteral("The value of property \"a\" is longer than 1048487 bytes.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EmulatorResponse set = send("PATCH", "/notes/D", QJsonObject{{"fields", c.fields}});
        EXPECT_EQ(set.status, c.status);
        if (c.status != 400)
            continue;
        EXPECT_EQ(error(set)["status"].toString(), "INVALID_ARGUMENT");
        EXPECT_EQ(error(set)["code"].toInt(), 400);
        EXPECT_EQ(error(set)["message"].toString(), c.message);
        // In a commit too, which then writes nothing at all.
        const QJsonArray writes{
            QJsonObject{{"update", QJsonObject{{"name", QStringLiteral("projects/velbin-local/databases/(default)/documents/notes/OK")},
                                               {"fields", fields(3)}}}},
            QJsonObject{{"update", QJsonObject{{"name", name}, {"fields", c.fields}}}}};
        // The small valid write stands before the refused one, so a server that applied writes one
        // by one would have stored "OK" by the time it met the other.
        const EmulatorResponse commit = send("POST", ":commit", QJsonObject{{"writes", writes}});
        EXPECT_EQ(commit.status, 400);
        EXPECT_EQ(error(commit)["message"].toString(), c.message);
        EXPECT_TRUE(emulator.storedFields("notes", "OK").isEmpty());
    }
}

// An update of some fields is held to the size of the document it makes.
TEST_F(EmulatorLimits, anUpdateIsMeasuredByTheDocumentItMakes)
{
    ASSERT_EQ(send("PATCH", "/notes/D", QJsonObject{{"fields", fields(1000000)}}).status, 200);
    // The patch is small by itself, but the stored document has 69 + 3 + 1,000,000 = 1,000,072
    // bytes, and "b" adds 60,003, which makes 1,060,075. The 40,000 letters tried further down
    // make 1,040,075, which fits.
    const QJsonObject more{{"b", text(QString(60000, u'y'))}};
    const EmulatorResponse update
        = send("PATCH", "/notes/D", QJsonObject{{"fields", more}}, QStringLiteral("updateMask.fieldPaths=b"));
    EXPECT_EQ(update.status, 400);
    EXPECT_EQ(error(update)["status"].toString(), "INVALID_ARGUMENT");
    const QJsonObject stored = QJsonDocument::fromJson(emulator.storedFields("notes", "D")).object();
    EXPECT_FALSE(stored.contains("b")) << "nothing of it written";
    const QJsonObject less{{"b", text(QString(40000, u'y'))}};
    EXPECT_EQ(send("PATCH", "/notes/D", QJsonObject{{"fields", less}}, QStringLiteral("updateMask.fieldPaths=b")).status,
              200);
}

// A task whose title and notes fill what the editor lets the user type, every
// other field set too, goes to the cloud whole; notes past the bound make a
// document the cloud refuses, which is dropped and told once.
TEST(TaskDocumentLimits, aTaskAtTheEditorsBoundFitsTheCloudAndOnePastItIsRefused)
{
    TestSupport::RecordingNotifications notifications;
    SharedKey::cloudSync().set(true);
    Emulator emulator;
    const QString token = emulator.account("alice");
    ASSERT_TRUE(emulator.server->start(0));
    Device app(TestSupport::testRoot() + QStringLiteral("/limits.sqlite"), emulator.config());
    app.signInAs("alice", token, "code");

    // Four-byte characters in the title, two-byte ones in the notes: the bound is in bytes.
    TaskDo full = task("FULL", QString::fromUtf8("\xf0\x9f\x90\xb1").repeated(TaskDocument::maximumTitleBytes / 4),
                       QString::fromUtf8("\xc3\xa9").repeated(TaskDocument::maximumNotesBytes / 2));
    // The optional dates are set because a field that is present takes room: its name plus 8 bytes
    // for the timestamp, whatever the date is.
    full.deadline = full.endDate = full.reminder = full.endRepeatDate = full.lastRepeatDate = Date(800007200.0);
    full.isRepeating = true;
    full.beforeDoneProjectID = full.beforeDoneSectionID = QStringLiteral("SOME-LONG-PROJECT-IDENTIFIER-0000000000");
    // One byte for each letter, so the notes are 90,000 bytes past the editor's bound.
    TaskDo over = task("OVER", "x", QString(TaskDocument::maximumNotesBytes + 90000, u'n'));
    await(app.taskDB().addTask("FULL", full, "inbox", false));
    await(app.taskDB().addTask("OVER", over, "inbox", false));
    await(app.store->flush());
    // A refused write leaves the outbox too, so a count of 0 says that both writes are settled,
    // not that both arrived. The stored fields below tell the two apart.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return await(app.store->pendingCount()) == 0; }));

    const QByteArray stored = emulator.storedFields("tasks", "FULL");
    ASSERT_FALSE(stored.isEmpty()) << "the fullest task the editor allows did not reach the cloud";
    const qint64 size
        = documentLimits::documentSize("tasks", "FULL", QJsonDocument::fromJson(stored).object());
    // Together with the next check this keeps the fullest task between 838,860 and 1,048,576
    // bytes. Raising the editor's bounds too far breaks the first, lowering them too far the
    // second.
    EXPECT_LE(size, documentLimits::maximumDocumentSize);
    EXPECT_GT(size, documentLimits::maximumDocumentSize * 8 / 10) << "the bound leaves most of the room to the text";
    EXPECT_TRUE(emulator.storedFields("tasks", "OVER").isEmpty());
    // Comparing the whole list also shows that no failure was told for "FULL".
    EXPECT_EQ(app.writeFailures, std::vector<QString>{"tasks/OVER"}) << "refused, told once";
}

} // namespace
