// The emulator's write preconditions and counters, over real HTTP, as the
// service has them: a write based on a version the document has moved past is
// refused (so a copy that arrives late never replaces a newer one), and
// increments of two writers add up.
#include "CloudTestSupport.h"

#include <QJsonArray>
#include <QUrl>

#include <httplib.h>

using namespace CloudTest;

namespace {

// Drives the emulator through its HTTP routes with hand-built JSON and checks what it accepts,
// refuses and stores. Small builders wrap values, writes, preconditions and transforms in the
// request's JSON shape; one sender turns them into requests and replies into a status and a body.
// A test first creates a document and keeps its version, then bases later writes on that version
// or on a stale one, and reads the document back to see what was really stored. Versions are the
// updateTime strings the server hands out.
QJsonObject text(const QString& value)
{
    return QJsonObject{{QStringLiteral("stringValue"), value}};
}

// The number travels as a decimal string, so integer(3) is {"integerValue":"3"}. The tests compare
// whole JSON values, so a reply holding the bare number 3 would not be equal.
QJsonObject integer(qint64 value)
{
    return QJsonObject{{QStringLiteral("integerValue"), QString::number(value)}};
}

// GoogleTest builds a new fixture for each test, so every test has its own Emulator object and can
// create its documents under the same ids.
class EmulatorWrites : public ::testing::Test {
protected:
    Emulator emulator;
    // Must stay declared after the emulator: members are initialised in declaration order, and
    // this one calls into it.
    QString token = emulator.account(QStringLiteral("alice"));
    std::unique_ptr<httplib::Client> http;

    void SetUp() override
    {
        // The client below takes its port from the server, so the start has to come first. A
        // failure here is fatal, and GoogleTest then skips the test body.
        ASSERT_TRUE(emulator.server->start(0));
        http = std::make_unique<httplib::Client>(emulator.server->host().toStdString(), emulator.server->port());
    }

    QString root() const
    {
        return QStringLiteral("/v1/projects/%1/databases/(default)/documents").arg(emulator.server->options().projectId);
    }
    // The resource name that a write carries inside a commit body. Unlike root(), which is a URL
    // path, it has no leading /v1/.
    QString name(const QString& id) const
    {
        return QStringLiteral("projects/%1/databases/(default)/documents/petStores/%2")
            .arg(emulator.server->options().projectId, id);
    }

    struct Reply {
        // Stays at -1 when no HTTP answer came, so a lost connection can't be taken for any
        // expected status.
        int status = -1;
        QJsonObject body;
        QString statusText() const
        {
            // A body without an error object gives an empty string here, since each missing key
            // yields an empty value.
            return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("status")).toString();
        }
    };
    // Sends one authorised request and waits for its answer. GET and DELETE leave the body out,
    // and any method name other than GET, DELETE or PATCH goes out as a POST.
    Reply send(const std::string& method, const QString& path, const QJsonObject& body = QJsonObject())
    {
        const httplib::Headers headers{{"Authorization", ("Bearer " + token).toStdString()}};
        const std::string payload = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        const std::string target = path.toStdString();
        httplib::Result result = method == "GET"      ? http->Get(target, headers)
                               : method == "DELETE" ? http->Delete(target, headers)
                               : method == "PATCH"  ? http->Patch(target, headers, payload, "application/json")
                                                    : http->Post(target, headers, payload, "application/json");
        Reply reply;
        if (!result)
            return reply;
        reply.status = result->status;
        // An answer that is not a JSON object becomes an empty one, so later lookups find nothing
        // instead of failing.
        reply.body = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
        return reply;
    }

    QJsonObject fields(const QString& pet, qint64 coins) const
    {
        return QJsonObject{{QStringLiteral("userID"), text(QStringLiteral("alice"))},
                           {QStringLiteral("currentPet"), text(pet)},
                           {QStringLiteral("userCoins"), integer(coins)}};
    }
    // One write of a commit: the fields under the mask, with a precondition and transforms.
    QJsonObject write(const QString& id, const QJsonObject& values, const QStringList& mask,
                      const QJsonObject& precondition, const QJsonArray& transforms = {}) const
    {
        // The three optional parts below are added only when they have content; an empty argument
        // means the key is absent from the request, not present and empty.
        QJsonObject update{{QStringLiteral("update"),
                            QJsonObject{{QStringLiteral("name"), name(id)}, {QStringLiteral("fields"), values}}}};
        if (!mask.isEmpty())
            update.insert(QStringLiteral("updateMask"),
                          QJsonObject{{QStringLiteral("fieldPaths"), QJsonArray::fromStringList(mask)}});
        if (!precondition.isEmpty())
            update.insert(QStringLiteral("currentDocument"), precondition);
        if (!transforms.isEmpty())
            update.insert(QStringLiteral("updateTransforms"), transforms);
        return update;
    }
    Reply commit(const QList<QJsonObject>& writes)
    {
        // All writes travel in one request and in the given order, which lets a test put a good
        // write ahead of a refused one.
        QJsonArray array;
        for (const QJsonObject& one : writes)
            array.append(one);
        return send("POST", root() + QStringLiteral(":commit"), QJsonObject{{QStringLiteral("writes"), array}});
    }
    static QJsonObject at(const QString& updateTime)
    {
        return QJsonObject{{QStringLiteral("updateTime"), updateTime}};
    }
    static QJsonArray increment(const QString& field, const QJsonObject& by)
    {
        return QJsonArray{QJsonObject{{QStringLiteral("fieldPath"), field}, {QStringLiteral("increment"), by}}};
    }
    // The stored document's fields and version.
    std::pair<QJsonObject, QString> stored(const QString& id)
    {
        // An error answer has neither key, so a document that can't be read comes back as empty
        // fields and an empty version.
        const Reply reply = send("GET", root() + QStringLiteral("/petStores/") + id);
        return {reply.body.value(QStringLiteral("fields")).toObject(),
                reply.body.value(QStringLiteral("updateTime")).toString()};
    }
    // Creates a document with the pet "dog" and returns its version, read back with a GET. The
    // exists=false precondition makes the creation fail if the id is already taken.
    QString created(const QString& id, qint64 coins)
    {
        const Reply made = commit({write(id, fields(QStringLiteral("dog"), coins), {},
                                         QJsonObject{{QStringLiteral("exists"), false}})});
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(made.status, 200) << QJsonDocument(made.body).toJson().toStdString();
        return stored(id).second;
    }
};

TEST_F(EmulatorWrites, AWriteBasedOnAnOlderVersionIsRefusedAndChangesNothing)
{
    const QString first = created(QStringLiteral("P"), 3);
    // Two copies of one write based on the first version: the one that lands
    // first is taken, the late copy is refused whatever it carries.
    const QJsonObject late = write(QStringLiteral("P"), fields(QStringLiteral("cat"), 0), {"currentPet"}, at(first));
    ASSERT_EQ(commit({write(QStringLiteral("P"), fields(QStringLiteral("fox"), 0), {"currentPet"}, at(first))}).status,
              200);
    const auto [afterTaken, second] = stored(QStringLiteral("P"));
    const Reply refused = commit({late});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.statusText(), QStringLiteral("FAILED_PRECONDITION"));
    const auto [afterLate, version] = stored(QStringLiteral("P"));
    EXPECT_EQ(afterLate.value(QStringLiteral("currentPet")), text(QStringLiteral("fox")));
    // Unchanged fields alone would not show a write that was taken with the same content; an
    // unchanged version does.
    EXPECT_EQ(version, second);

    // The same version written with fewer or more fraction digits is the same version.
    QString padded = second;
    // Puts zeros before the final Z, so a version ending in .123456Z becomes .123456000Z. This
    // relies on the version having fraction digits; without them the zeros would lengthen the
    // seconds.
    padded.insert(padded.size() - 1, QStringLiteral("000"));
    EXPECT_EQ(commit({write(QStringLiteral("P"), fields(QStringLiteral("owl"), 0), {"currentPet"}, at(padded))}).status,
              200);
}

TEST_F(EmulatorWrites, PreconditionsOfEveryRoute)
{
    const QString version = created(QStringLiteral("P"), 1);
    const QString stale = QStringLiteral("2001-01-01T00:00:00.000001Z");
    const QString path = root() + QStringLiteral("/petStores/P");
    // Percent-encodes the value, so the colons of a time become %3A. The result starts with '?',
    // so a second parameter has to be joined with '&'.
    auto query = [](const QString& key, const QString& value) {
        return u'?' + key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    struct Case {
        const char* what;
        std::string method;
        QString target;
        QJsonObject body;
        int status;
        const char* serverStatus;
    };
    const QJsonObject patchBody{{QStringLiteral("fields"), fields(QStringLiteral("cat"), 1)}};
    // The order matters: the patch expected to succeed comes last and still uses the version from
    // the creation. Had an earlier case changed or deleted the document, that version would no
    // longer match.
    const Case cases[] = {
        {"a patch based on an older version", "PATCH", path + query("currentDocument.updateTime", stale), patchBody, 400,
         "FAILED_PRECONDITION"},
        {"a deletion based on an older version", "DELETE", path + query("currentDocument.updateTime", stale), {}, 400,
         "FAILED_PRECONDITION"},
        {"a patch of a missing document based on a version", "PATCH",
         root() + QStringLiteral("/petStores/Q") + query("currentDocument.updateTime", version), patchBody, 400,
         "FAILED_PRECONDITION"},
        {"a precondition that is not a time", "PATCH", path + query("currentDocument.updateTime", "yesterday"),
         patchBody, 400, "INVALID_ARGUMENT"},
        {"both existence and a version", "PATCH",
         path + query("currentDocument.updateTime", version) + QStringLiteral("&currentDocument.exists=true"),
         patchBody, 400, "INVALID_ARGUMENT"},
        {"a patch based on the current version", "PATCH", path + query("currentDocument.updateTime", version),
         patchBody, 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = send(c.method, c.target, c.body);
        EXPECT_EQ(reply.status, c.status);
        if (c.status != 200) {
            EXPECT_EQ(reply.statusText(), QString::fromLatin1(c.serverStatus));
        }
    }
    EXPECT_EQ(stored(QStringLiteral("P")).first.value(QStringLiteral("currentPet")), text(QStringLiteral("cat")));
    // Q was never created, so this shows that the refused patch did not bring it into being.
    EXPECT_FALSE(stored(QStringLiteral("Q")).first.contains(QStringLiteral("currentPet")));
}

TEST_F(EmulatorWrites, IncrementsAddUpAndGiveWhatTheyLeft)
{
    created(QStringLiteral("P"), 5);
    struct Case {
        const char* what;
        QString field;
        QJsonObject by;
        QJsonObject expected;
    };
    // The cases build on each other. userCoins starts at 5 and goes 5 + 3 = 8, 8 - 10 = -2, -2 +
    // 0.5 = -1.5, turning into a double on the way. A missing or non-numeric field counts as
    // nothing, so the result is the increment itself. The halves are exact in binary, so comparing
    // for equality works.
    const Case cases[] = {
        {"an integer to an integer", "userCoins", integer(3), integer(8)},
        {"a negative integer", "userCoins", integer(-10), integer(-2)},
        {"a double to an integer", "userCoins", QJsonObject{{"doubleValue", 0.5}}, QJsonObject{{"doubleValue", -1.5}}},
        {"to a field the document lacks", "completed", integer(2), integer(2)},
        {"to a field that holds text", "currentPet", integer(4), integer(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mask names only userID, so the 0 coins and the "dog" among the values are not
        // written. Otherwise userCoins would be reset before each increment and the first case
        // would give 3, not 8.
        const Reply reply = commit({write(QStringLiteral("P"), fields(QStringLiteral("dog"), 0), {"userID"}, {},
                                          increment(c.field, c.by))});
        // Fatal, because a case that was not applied would make the sums of the following ones
        // wrong too.
        ASSERT_EQ(reply.status, 200) << QJsonDocument(reply.body).toJson().toStdString();
        const QJsonArray results = reply.body.value(QStringLiteral("writeResults")).toArray();
        ASSERT_EQ(results.size(), 1);
        // The reply carries one result per transform, the value after the increment, and it has to
        // agree with what is stored.
        EXPECT_EQ(results[0].toObject().value(QStringLiteral("transformResults")).toArray(), QJsonArray{c.expected});
        EXPECT_EQ(stored(QStringLiteral("P")).first.value(c.field), c.expected);
    }
}

TEST_F(EmulatorWrites, ACommitIsTakenWholeOrNotAtAll)
{
    const QString version = created(QStringLiteral("P"), 5);
    created(QStringLiteral("R"), 0);
    // The counter goes with a write whose base is gone: neither is taken.
    const Reply refused
        = commit({write(QStringLiteral("R"), fields(QStringLiteral("dog"), 0), {"userID"}, {},
                        increment(QStringLiteral("userCoins"), integer(1))),
                  write(QStringLiteral("P"), fields(QStringLiteral("cat"), 0), {"currentPet"},
                        at(QStringLiteral("2001-01-01T00:00:00Z")))});
    EXPECT_EQ(refused.status, 400);
    // The increment on R is valid by itself and comes first in the commit, so a server that
    // applied writes one by one would leave 1 here.
    EXPECT_EQ(stored(QStringLiteral("R")).first.value(QStringLiteral("userCoins")), integer(0));
    EXPECT_EQ(stored(QStringLiteral("P")).second, version);
    // Unknown transforms are refused, not dropped.
    const Reply unknown = commit({write(QStringLiteral("R"), fields(QStringLiteral("dog"), 0), {"userID"}, {},
                                        QJsonArray{QJsonObject{{"fieldPath", "userCoins"},
                                                               {"setToServerValue", "REQUEST_TIME"}}})});
    EXPECT_EQ(unknown.status, 400);
    // A malformed request has a different status text from a failed precondition, though both
    // answer 400.
    EXPECT_EQ(unknown.statusText(), QStringLiteral("INVALID_ARGUMENT"));
}

} // namespace
