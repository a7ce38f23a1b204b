// The emulator's document rules, as deploy/firestore.rules writes them, over
// real HTTP: every collection against its owner, another account, nobody and
// the owner's token under another project, on every route.
#include "CloudTestSupport.h"

#include "cloud-emulator/DocumentRoutes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <httplib.h>
#include <sys/stat.h>

using namespace CloudTest;

namespace {

// The same strings serve as account names, as the uid written into userID fields and, in
// user-keyed collections, as document ids. The owner cases hold only while the token from
// emulator.account(alice) stands for exactly this uid.
const QString alice = QStringLiteral("alice");
const QString bob = QStringLiteral("bob");

// What decides access differs by kind. A shared document is readable by either account and
// writable by neither, a userKeyed one belongs to the account whose uid is its document id, and an
// owned one to the account in its userID field.
enum class Kind { shared, userKeyed, owned };
// otherProject sends Alice's own token, but to a path that names a different project.
enum class Who { owner, other, anonymous, otherProject };
// write and commit both store fields: write is a PATCH on the document's path, commit a POST that
// names the document in its body. Both are tried because each route has to apply the rules itself.
enum class Op { get, list, query, batchGet, write, commit, remove };

struct Collection {
    const char* name;
    Kind kind;
};

// Adding a row puts that collection through all 28 pairings of caller and operation in the first
// test. The kind must match how the rules treat the collection, since expected() works from the
// kind alone.
const Collection collections[] = {
    {"apiKeys", Kind::shared},          {"users", Kind::userKeyed},  {"daySummaries", Kind::userKeyed},
    {"tasks", Kind::owned},             {"projects", Kind::owned},   {"projectSections", Kind::owned},
    {"areas", Kind::owned},             {"petStores", Kind::owned},
};

const char* name(Who who)
{
    switch (who) {
    case Who::owner: return "owner";
    case Who::other: return "other account";
    case Who::anonymous: return "anonymous";
    case Who::otherProject: return "owner's token under another project";
    }
    return "";
}

const char* name(Op op)
{
    switch (op) {
    case Op::get: return "get";
    case Op::list: return "list";
    case Op::query: return "query";
    case Op::batchGet: return "batch get";
    case Op::write: return "write";
    case Op::commit: return "commit";
    case Op::remove: return "delete";
    }
    return "";
}

// The status the rules give: 200, 403 (denied) or 401 (no valid token for the project).
int expected(Kind kind, Who who, Op op)
{
    // This has to come before the look at the kind: without a token for the project even a shared
    // key is refused, and with 401 rather than 403.
    if (who == Who::anonymous || who == Who::otherProject)
        return 401;
    const bool reads = op == Op::get || op == Op::query || op == Op::batchGet || op == Op::list;
    // Owner and other account get the same answer here, because a shared document has no owner
    // whatever its userID field says.
    if (kind == Kind::shared)
        return reads ? 200 : 403;
    // An unfiltered listing cannot be shown to hold only the caller's documents.
    if (op == Op::list)
        return 403;
    // By now the listing case is gone, so only the caller matters. Bob's query for Alice's
    // documents is refused outright with 403, not answered with an empty result.
    return who == Who::owner ? 200 : 403;
}

// Wraps a string as a typed value of the Firestore REST format: text("bob") gives {"stringValue":
// "bob"}.
QJsonObject text(const QString& value)
{
    return QJsonObject{{QStringLiteral("stringValue"), value}};
}

// GoogleTest builds a new fixture for each test. The members depend on their order: emulator must
// be declared before the tokens, whose initializers create the accounts on it.
class EmulatorRules : public ::testing::Test {
protected:
    Emulator emulator;
    QString aliceToken = emulator.account(alice);
    QString bobToken = emulator.account(bob);
    std::unique_ptr<httplib::Client> http;

    void SetUp() override
    {
        // The port is read back from the server afterwards, so the client can only be built once
        // start has succeeded. If this assertion fails, GoogleTest skips the test body and the
        // null http is never used.
        ASSERT_TRUE(emulator.server->start(0));
        http = std::make_unique<httplib::Client>(emulator.server->host().toStdString(), emulator.server->port());
    }

    QString project() const { return emulator.server->options().projectId; }
    // The project is a parameter so that run() can aim a request at a foreign project while the
    // rest of the path stays the same.
    QString root(const QString& inProject) const
    {
        return QStringLiteral("/v1/projects/%1/databases/(default)/documents").arg(inProject);
    }
    // The resource name used inside request bodies: the same path as root() gives, but without the
    // leading "/v1/". It names the emulator's own project even when the URL names another.
    QString documentName(const QString& collection, const QString& id) const
    {
        return QStringLiteral("projects/%1/databases/(default)/documents/%2/%3").arg(project(), collection, id);
    }

    httplib::Headers headers(const QString& token) const
    {
        httplib::Headers out;
        // An empty token sends no Authorization header at all, which is what an anonymous caller
        // looks like; "Bearer " with nothing after it would be a different case.
        if (!token.isEmpty())
            out.emplace("Authorization", ("Bearer " + token).toStdString());
        return out;
    }

    // Sends one request; gives the status and the body.
    std::pair<int, QByteArray> send(const std::string& method, const QString& path, const QString& token,
                                    const QJsonObject& body = QJsonObject())
    {
        const std::string target = path.toStdString();
        // A default body becomes "{}", so a POST without arguments still carries valid JSON. GET
        // and DELETE ignore the payload.
        const std::string payload = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        // Any method other than GET, DELETE and PATCH is sent as a POST.
        httplib::Result result = method == "GET"      ? http->Get(target, headers(token))
                               : method == "DELETE" ? http->Delete(target, headers(token))
                               : method == "PATCH"  ? http->Patch(target, headers(token), payload, "application/json")
                                                    : http->Post(target, headers(token), payload, "application/json");
        // No response arrived at all. The status -1 equals no HTTP status, so a lost connection
        // fails the caller's expectation instead of passing as a refusal.
        if (!result)
            return {-1, QByteArray()};
        return {result->status, QByteArray::fromStdString(result->body)};
    }

    // The document of each collection that belongs to Alice (or, shared, to nobody).
    static QString idIn(const Collection& collection)
    {
        switch (collection.kind) {
        case Kind::shared: return QStringLiteral("openAiKey");
        case Kind::userKeyed: return alice;
        case Kind::owned: return QStringLiteral("D1");
        }
        return QString();
    }
    // The note is a marker that tests look for later. It goes into "key" for a shared document and
    // into "note" otherwise, so a plain search for the word finds it for every kind.
    QJsonObject fieldsFor(const Collection& collection, const QString& writer, const QString& note) const
    {
        // A shared key written by an account names it, as an owned record would.
        if (collection.kind == Kind::shared)
            return QJsonObject{{QStringLiteral("id"), text(idIn(collection))}, {QStringLiteral("key"), text(note)},
                               {QStringLiteral("userID"), text(writer)}};
        return QJsonObject{{QStringLiteral("userID"), text(writer)}, {QStringLiteral("note"), text(note)}};
    }
    // Always stores Alice's version, marked "seeded", whoever is about to make the request.
    void seed(const Collection& collection)
    {
        seedDocument(*emulator.server, collection.name, idIn(collection), fieldsFor(collection, alice, "seeded"));
    }

    // Builds and sends one request as the given caller, always aimed at the document that seed()
    // stored.
    std::pair<int, QByteArray> run(const Collection& collection, Who who, Op op)
    {
        const QString id = idIn(collection);
        const QString token = who == Who::owner || who == Who::otherProject ? aliceToken
                            : who == Who::other                            ? bobToken
                                                                           : QString();
        // Bob's writes name Bob in userID, so the fields he sends agree with his token. The
        // refusal must then come from the document's id or its stored owner, not from a mismatch
        // in the request.
        const QString uid = who == Who::other ? bob : alice;
        const QString base = root(who == Who::otherProject ? QStringLiteral("velbin-elsewhere") : project());
        const QString document = base + u'/' + collection.name + u'/' + id;
        const QJsonObject fields = fieldsFor(collection, uid, "changed");
        switch (op) {
        case Op::get: return send("GET", document, token);
        // No filter goes along, so this asks for the whole collection; only shared collections
        // allow that.
        case Op::list: return send("GET", base + u'/' + collection.name, token);
        case Op::query: {
            // Asks for Alice's documents (the shared keys by their id).
            const QString field = collection.kind == Kind::shared ? QStringLiteral("id") : QStringLiteral("userID");
            const QJsonObject filter{{QStringLiteral("fieldFilter"),
                                      QJsonObject{{QStringLiteral("field"), QJsonObject{{QStringLiteral("fieldPath"), field}}},
                                                  {QStringLiteral("op"), QStringLiteral("EQUAL")},
                                                  {QStringLiteral("value"), text(collection.kind == Kind::shared ? id : alice)}}}};
            // For tasks this reads as: from tasks, where userID equals alice. Bob sends the very
            // same query, which is how he comes to ask for documents that are not his.
            const QJsonObject query{{QStringLiteral("from"), QJsonArray{QJsonObject{{QStringLiteral("collectionId"), collection.name}}}},
                                    {QStringLiteral("where"), filter}};
            return send("POST", base + QStringLiteral(":runQuery"), token, {{QStringLiteral("structuredQuery"), query}});
        }
        case Op::batchGet:
            return send("POST", base + QStringLiteral(":batchGet"), token,
                        {{QStringLiteral("documents"), QJsonArray{documentName(collection.name, id)}}});
        case Op::write: return send("PATCH", document, token, {{QStringLiteral("fields"), fields}});
        case Op::commit: {
            const QJsonObject write{{QStringLiteral("update"), QJsonObject{{QStringLiteral("name"), documentName(collection.name, id)},
                                                                           {QStringLiteral("fields"), fields}}}};
            return send("POST", base + QStringLiteral(":commit"), token, {{QStringLiteral("writes"), QJsonArray{write}}});
        }
        case Op::remove: return send("DELETE", document, token);
        }
        return {-1, QByteArray()};
    }
};

// Each round seeds, takes a snapshot, sends one request, then checks the status, the stored
// document and the response body. The label names the failing combination, since all of them run
// in one test.
TEST_F(EmulatorRules, everyCollectionAgainstItsOwnerAnotherAccountAndNobodyOnEveryRoute)
{
    for (const Collection& collection : collections) {
        for (Who who : {Who::owner, Who::other, Who::anonymous, Who::otherProject}) {
            for (Op op : {Op::get, Op::list, Op::query, Op::batchGet, Op::write, Op::commit, Op::remove}) {
                // Seeding again in every round undoes the previous one, which may have changed or
                // deleted the document. The snapshot below must come after it.
                seed(collection);
                const QByteArray before = emulator.storedFields(collection.name, idIn(collection));
                const auto [status, body] = run(collection, who, op);
                const int want = expected(collection.kind, who, op);
                const std::string label = std::string(collection.name) + ", " + name(who) + ", " + name(op);
                EXPECT_EQ(status, want) << label << ": " << body.toStdString();
                const QByteArray after = emulator.storedFields(collection.name, idIn(collection));
                const bool writes = op == Op::write || op == Op::commit || op == Op::remove;
                if (want != 200 || !writes) {
                    // A refusal must also leave no trace: a 403 sent after the change was already
                    // stored would pass the status check and fail here.
                    EXPECT_EQ(after, before) << label << ": the document must stay as it was";
                } else if (op == Op::remove) {
                    // storedFields gives an empty result for a document that is gone.
                    EXPECT_TRUE(after.isEmpty()) << label;
                } else {
                    // "changed" is the marker run() puts into the fields it sends.
                    EXPECT_TRUE(after.contains("changed")) << label;
                }
                // Together with want this decides whether the seeded marker may show up in the
                // body. It must be missing from error texts and from the answers to allowed writes
                // and deletes as well.
                const bool readsIt = op == Op::get || op == Op::query || op == Op::batchGet || op == Op::list;
                // What a caller may read comes back; what it may not never does.
                EXPECT_EQ(body.contains("seeded"), want == 200 && readsIt) << label << ": " << body.toStdString();
            }
        }
    }
}

// For user-keyed collections the document id outranks the userID field. The first half tries ids
// with no document behind them, the second a stored document whose field names the wrong account.
TEST_F(EmulatorRules, aDocumentNamedByAUserIdIsThatUsersWhoeverWroteItFirst)
{
    for (const char* collection : {"users", "daySummaries"}) {
        // Bob cannot take Alice's id before she writes it, nor plant one under another id naming himself.
        const QString aliceDocument = root(project()) + u'/' + collection + u'/' + alice;
        const QJsonObject bobs{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("userID"), text(bob)}}}};
        // The userID field matches Bob's token, yet the id is Alice's, so the id has to decide.
        EXPECT_EQ(send("PATCH", aliceDocument, bobToken, bobs).first, 403) << collection;
        EXPECT_EQ(send("PATCH", root(project()) + u'/' + collection + QStringLiteral("/elsewhere"), bobToken, bobs).first,
                  403) << collection;
        EXPECT_EQ(send("GET", aliceDocument, bobToken).first, 403) << collection << ": not even whether it exists";

        // A record Bob took under the old rules is still Alice's to read, write and delete.
        seedDocument(*emulator.server, collection, alice, QJsonObject{{QStringLiteral("userID"), text(bob)}});
        // The stored userID still says bob at this point; Alice gets in through the id alone.
        EXPECT_EQ(send("GET", aliceDocument, aliceToken).first, 200) << collection;
        const QJsonObject hers{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("userID"), text(alice)}}}};
        EXPECT_EQ(send("PATCH", aliceDocument, aliceToken, hers).first, 200) << collection;
        EXPECT_EQ(send("GET", aliceDocument, bobToken).first, 403) << collection;
        // Bob's attempt comes while the document still exists; Alice's own delete has to stay
        // last.
        EXPECT_EQ(send("DELETE", aliceDocument, bobToken).first, 403) << collection;
        EXPECT_EQ(send("DELETE", aliceDocument, aliceToken).first, 200) << collection;
    }
}

// Two emulators share one file to show what survives a restart; the requests that follow go to the
// fixture's own emulator, which has no key stored yet.
TEST_F(EmulatorRules, sharedKeysAreSeededPastTheRulesAndOnesAnAccountWroteEarlierAreDropped)
{
    const QString file = TestSupport::testRoot() + QStringLiteral("/rules.sqlite");
    {
        // The inner scope closes this emulator before the same file is opened again.
        Emulator earlier(file);
        // The last argument names the account that wrote the document. The second document has
        // none, and that difference decides which of the two is kept.
        earlier.putDocument("apiKeys", "openAiKey", {{"id", cloud::FieldValue::fromText("openAiKey")},
                                                     {"key", cloud::FieldValue::fromText("planted")}}, "mallory");
        earlier.putDocument("apiKeys", "other", {{"id", cloud::FieldValue::fromText("other")}});
    }
    Emulator restarted(file);
    EXPECT_TRUE(restarted.storedFields("apiKeys", "openAiKey").isEmpty()) << "written by an account";
    EXPECT_FALSE(restarted.storedFields("apiKeys", "other").isEmpty()) << "seeded";

    // No account plants a key, even where none is kept yet.
    const QString planted = root(project()) + QStringLiteral("/apiKeys/openAiKey");
    const QJsonObject mine{{QStringLiteral("fields"), fieldsFor({"apiKeys", Kind::shared}, alice, "sk-planted")}};
    EXPECT_EQ(send("PATCH", planted, aliceToken, mine).first, 403);
    // The commit route takes the document's name from the body rather than the path, so it needs
    // its own attempt.
    const QJsonObject commit{{QStringLiteral("update"), QJsonObject{{QStringLiteral("name"), documentName("apiKeys", "openAiKey")},
                                                                    {QStringLiteral("fields"), mine.value(QStringLiteral("fields"))}}}};
    EXPECT_EQ(send("POST", root(project()) + QStringLiteral(":commit"), aliceToken,
                   {{QStringLiteral("writes"), QJsonArray{commit}}}).first, 403);
    EXPECT_TRUE(emulator.storedFields("apiKeys", "openAiKey").isEmpty());

    // The admin route seeds one; without the admin token it refuses.
    const QString path = QStringLiteral("/emulator/v1/projects/%1/databases/(default)/documents/apiKeys/openAiKey").arg(project());
    const QJsonObject body{{QStringLiteral("fields"), fieldsFor({"apiKeys", Kind::shared}, alice, "sk-seeded")}};
    // Alice's token is valid for documents, but here it counts as no credential at all: 401, not
    // 403.
    EXPECT_EQ(send("PATCH", path, aliceToken, body).first, 401);
    EXPECT_TRUE(emulator.storedFields("apiKeys", "openAiKey").isEmpty());
    EXPECT_EQ(send("PATCH", path, emulator.server->adminToken(), body).first, 200);
    EXPECT_TRUE(emulator.storedFields("apiKeys", "openAiKey").contains("sk-seeded"));
}

TEST_F(EmulatorRules, theEmulatorsOwnRoutesAnswerOnlyToItsAdminToken)
{
    const QString base = QStringLiteral("/emulator/v1/projects/%1").arg(project());
    const struct {
        const char* method;
        QString path;
    } routes[] = {
        {"GET", base + QStringLiteral("/oobCodes")},
        {"POST", base + QStringLiteral("/accounts/bob:revokeRefreshTokens")},
        {"DELETE", base + QStringLiteral("/accounts")},
    };
    // The refused attempts run before the accepted one on each route. DELETE on accounts stays
    // last because the revoke route names bob, one of the fixture's accounts.
    for (const auto& route : routes) {
        // No token, a real account's token and a made-up one.
        for (const QString& token : {QString(), aliceToken, QStringLiteral("guess")})
            EXPECT_EQ(send(route.method, route.path, token).first, 401) << route.method << ' ' << route.path.toStdString();
        EXPECT_EQ(send(route.method, route.path, emulator.server->adminToken()).first, 200)
            << route.method << ' ' << route.path.toStdString();
    }
}

TEST_F(EmulatorRules, theDataFilesAndTheAdminTokenAreTheOwnersAlone)
{
    const QString file = TestSupport::testRoot() + QStringLiteral("/private.sqlite");
    {
        // A file left readable by an earlier emulator is closed up too.
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // These flags amount to mode 0644, so the check for 0600 below proves that the emulator
        // tightened an existing file.
        earlier.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QString token;
    {
        Emulator made(file);
        // Creating an account makes the database write something. The checks run while the
        // emulator is open, because SQLite normally removes the -wal and -shm files when the last
        // connection closes.
        made.account("carol");
        token = made.server->adminToken();
        for (const QString& path : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"),
                                    made.server->adminTokenFile()}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
            // The mask drops the file type bits from st_mode; 0600 leaves read and write for the
            // owner only.
            EXPECT_EQ(info.st_mode & 0777, 0600u) << path.toStdString();
        }
    }
    Emulator again(file);
    EXPECT_EQ(again.server->adminToken(), token) << "kept across a restart";
    // Two empty tokens would also compare equal above, so this rules that out.
    EXPECT_FALSE(token.isEmpty());
}

TEST_F(EmulatorRules, aQueryTakesAtMostThirtyFilters)
{
    // Sends a query with the given number of filters and returns the status. The first filter is
    // userID equal to alice, which satisfies the ownership rule, so the count is what separates
    // 200 from 400. The loop starts at 1 to allow for it: 30 means userID plus f1 to f29.
    const auto query = [&](int filters) {
        QJsonArray list;
        list.append(QJsonObject{{QStringLiteral("fieldFilter"),
                                 QJsonObject{{QStringLiteral("field"), QJsonObject{{QStringLiteral("fieldPath"), QStringLiteral("userID")}}},
                                             {QStringLiteral("op"), QStringLiteral("EQUAL")},
                                             {QStringLiteral("value"), text(alice)}}}});
        for (int i = 1; i < filters; ++i)
            list.append(QJsonObject{{QStringLiteral("fieldFilter"),
                                     QJsonObject{{QStringLiteral("field"), QJsonObject{{QStringLiteral("fieldPath"), QStringLiteral("f%1").arg(i)}}},
                                                 {QStringLiteral("op"), QStringLiteral("EQUAL")},
                                                 {QStringLiteral("value"), text("x")}}}});
        const QJsonObject where{{QStringLiteral("compositeFilter"),
                                 QJsonObject{{QStringLiteral("op"), QStringLiteral("AND")}, {QStringLiteral("filters"), list}}}};
        const QJsonObject structured{{QStringLiteral("from"), QJsonArray{QJsonObject{{QStringLiteral("collectionId"), QStringLiteral("tasks")}}}},
                                     {QStringLiteral("where"), where}};
        return send("POST", root(project()) + QStringLiteral(":runQuery"), aliceToken,
                    {{QStringLiteral("structuredQuery"), structured}}).first;
    };
    // The limit itself is still accepted and 31 is the first count refused. No tasks are seeded,
    // so the 200 is for an empty result.
    EXPECT_EQ(query(30), 200);
    EXPECT_EQ(query(31), 400);
    EXPECT_EQ(query(5000), 400);
}

// Three documents with a page size of 2 give the pages a, b and then c. Bob does the listing, as
// any signed-in account may read a shared collection.
TEST_F(EmulatorRules, listingASharedCollectionGoesPageByPage)
{
    for (const char* id : {"a", "b", "c"})
        seedDocument(*emulator.server, "apiKeys", id, QJsonObject{{QStringLiteral("id"), text(id)}});
    QStringList seen;
    QString token;
    int pages = 0;
    do {
        QString path = root(project()) + QStringLiteral("/apiKeys?pageSize=2");
        if (!token.isEmpty())
            path += QStringLiteral("&pageToken=") + token;
        const auto [status, body] = send("GET", path, bobToken);
        ASSERT_EQ(status, 200) << body.toStdString();
        const QJsonObject page = QJsonDocument::fromJson(body).object();
        // The name is a full resource path; section with -1 keeps its last part, the document id.
        for (const QJsonValue& document : page.value(QStringLiteral("documents")).toArray())
            seen.append(document.toObject().value(QStringLiteral("name")).toString().section(u'/', -1));
        // A page without nextPageToken gives an empty string here, which ends the loop.
        token = page.value(QStringLiteral("nextPageToken")).toString();
        // Stops the test if the server keeps handing out tokens, which would otherwise loop
        // forever. The exact number of pages is checked after the loop.
        ASSERT_LE(++pages, 3);
    } while (!token.isEmpty());
    // Comparing the whole list catches a document that is skipped, repeated at a page boundary or
    // out of order.
    EXPECT_EQ(seen, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(pages, 2);
}

} // namespace
