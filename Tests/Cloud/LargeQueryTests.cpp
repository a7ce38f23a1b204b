// Queries and pulls of a few thousand documents through the live client
// against the emulator on loopback: every document arrives, within the
// request limit, however the server encodes its reply.
#include "CloudTestSupport.h"

#include "Data/Cloud/TaskDocument.h"
#include "Models/SharedKeys.h"
#include "Support/RecordingNotificationCenter.h"

#include <iterator>
#include <limits>

using namespace CloudTest;

namespace {

constexpr int documentCount = 3000;

class LargeQueries : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    QString token = emulator.account("alice");
    const QString code = QStringLiteral("recovery-code-of-alice");

    void SetUp() override
    {
        SharedKey::cloudSync().set(true);
        // Straight into the emulator's store, as another device left them.
        // One encrypted task under many ids: the reply's size is what matters here.
        TaskDo t = task(QStringLiteral("T"), QStringLiteral("Task"), QStringLiteral("Notes of the task"));
        t.userID = QStringLiteral("alice");
        t.encrypt(code);
        emulator.server->database().exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < documentCount; ++i) {
            t.id = QStringLiteral("T%1").arg(i, 5, 10, QLatin1Char('0'));
            t.index = i;
            emulator.putDocument(QStringLiteral("tasks"), t.id, TaskDocument::encode(t), QStringLiteral("alice"));
        }
        emulator.server->database().exec(QStringLiteral("COMMIT"));
        ASSERT_TRUE(emulator.server->start(0));
    }

    std::unique_ptr<Device> device(const QString& name)
    {
        // The app's own request limit: the short limit of the other cloud tests is
        // less than a slow machine needs to build a reply of thousands.
        cloud::CloudConfig config = emulator.config();
        config.requestTimeout = cloud::CloudConfig{}.requestTimeout;
        auto made = std::make_unique<Device>(TestSupport::testRoot() + u'/' + name + QStringLiteral(".sqlite"),
                                             config);
        made->signInAs(QStringLiteral("alice"), token, code);
        return made;
    }
};

TEST_F(LargeQueries, aQueryOfThousandsOfDocumentsGivesThemAll)
{
    auto app = device("app");
    const cloud::QuerySnapshot snapshot = await(app->store->getDocuments(
        cloud::Query{QStringLiteral("tasks"), {{QStringLiteral("userID"), cloud::FieldValue::fromText("alice")}}}));
    ASSERT_EQ(snapshot.documents.size(), documentCount);
    EXPECT_EQ(snapshot.documents.first().id, "T00000");
    EXPECT_EQ(snapshot.documents.last().id, QStringLiteral("T%1").arg(documentCount - 1, 5, 10, QLatin1Char('0')));
    EXPECT_FALSE(snapshot.hasPendingWrites);
}

TEST_F(LargeQueries, aPullOfThousandsOfTasksFillsAnEmptyStore)
{
    auto app = device("app");
    await(app->tasks->syncTasks(), 30000);
    const QList<TaskDo> stored = app->storedTasks();
    ASSERT_EQ(stored.size(), documentCount);
    EXPECT_EQ(stored.first().title, "Task");
}

// A pull larger than the part the store writes while the next is decoded:
// a document that does not decode far into it leaves the store as it was
// (nothing of the parts before, no deletion); once mended, the next pull
// writes every task once and deletes what the cloud lacks.
TEST(LargePulls, aDocumentThatDoesNotDecodeLateInAPullLeavesTheStoreAsItWas)
{
    constexpr int count = 5000;
    const QString code = QStringLiteral("recovery-code-of-alice");
    SharedKey::cloudSync().set(true);
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    const QString token = emulator.account(QStringLiteral("alice"));
    const TaskDo plain = task(QStringLiteral("T"), QStringLiteral("Task"), QStringLiteral("Notes"));
    TaskDo t;
    auto idAt = [](int i) { return QStringLiteral("T%1").arg(i, 5, 10, QLatin1Char('0')); };
    emulator.server->database().exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i) {
        // Each encrypted on its own: a reply of copies compresses past the client's safety check.
        t = plain;
        t.userID = QStringLiteral("alice");
        t.id = idAt(i);
        t.index = i;
        t.encrypt(code);
        emulator.putDocument(QStringLiteral("tasks"), t.id, TaskDocument::encode(t), QStringLiteral("alice"));
    }
    const QString late = idAt(count - 10);
    cloud::FieldMap broken = TaskDocument::encode(t);
    broken[QStringLiteral("id")] = cloud::FieldValue::fromText(late);
    broken[QStringLiteral("creationDate")] = cloud::FieldValue::fromText(QStringLiteral("not a date"));
    emulator.putDocument(QStringLiteral("tasks"), late, broken, QStringLiteral("alice"));
    emulator.server->database().exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(emulator.server->start(0));

    cloud::CloudConfig config = emulator.config();
    config.requestTimeout = cloud::CloudConfig{}.requestTimeout;
    Device app(TestSupport::testRoot() + QStringLiteral("/app.sqlite"), config);
    app.signInAs(QStringLiteral("alice"), token, code);
    await(app.database->insertTask(task(QStringLiteral("Local only"), QStringLiteral("mine"))));
    await(app.database->insertTask(task(idAt(1), QStringLiteral("Old title"))));

    bool failed = false;
    try {
        await(app.tasks->syncTasks(), 30000);
    } catch (const std::exception&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    QList<TaskDo> stored = app.storedTasks();
    ASSERT_EQ(stored.size(), 2);
    for (const TaskDo& kept : stored)
        EXPECT_NE(kept.title, "Task") << qPrintable(kept.id);

    t = plain;
    t.userID = QStringLiteral("alice");
    t.id = late;
    t.encrypt(code);
    emulator.putDocument(QStringLiteral("tasks"), late, TaskDocument::encode(t), QStringLiteral("alice"));
    await(app.tasks->syncTasks(), 30000);
    stored = app.storedTasks();
    ASSERT_EQ(stored.size(), count);
    QSet<QString> seen;
    for (const TaskDo& pulled : stored) {
        EXPECT_EQ(pulled.title, "Task");
        seen.insert(pulled.id);
    }
    EXPECT_EQ(seen.size(), count);
    EXPECT_FALSE(seen.contains(QStringLiteral("Local only")));
    EXPECT_TRUE(seen.contains(late));
}

// The emulator answers a query from the stored text as it is: only the
// owner's documents that name the owner come, a further filter still holds,
// and names that need escaping arrive intact.
TEST(QueryReplies, onlyTheOwnersDocumentsComeWithEveryFilterApplied)
{
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    const QString token = emulator.account(QStringLiteral("alice"));
    const QString odd = QStringLiteral("quote\"back\\slash \u00e9");
    auto fields = [](const QString& owner, const QString& title) {
        return cloud::FieldMap{{QStringLiteral("userID"), cloud::FieldValue::fromText(owner)},
                               {QStringLiteral("title"), cloud::FieldValue::fromText(title)},
                               {QStringLiteral("index"), cloud::FieldValue::fromInteger(3)}};
    };
    emulator.putDocument(QStringLiteral("projects"), QStringLiteral("plain"), fields("alice", "A"), "alice");
    emulator.putDocument(QStringLiteral("projects"), odd, fields("alice", "B"), "alice");
    // Kept by bob, though it names alice; and alice's, naming bob.
    emulator.putDocument(QStringLiteral("projects"), QStringLiteral("bobs"), fields("alice", "B"), "bob");
    emulator.putDocument(QStringLiteral("projects"), QStringLiteral("named"), fields("bob", "B"), "alice");
    ASSERT_TRUE(emulator.server->start(0));
    Device app(TestSupport::testRoot() + QStringLiteral("/app.sqlite"), emulator.config());
    app.signInAs(QStringLiteral("alice"), token, QStringLiteral("code"));

    const cloud::Query own{QStringLiteral("projects"), {{QStringLiteral("userID"), cloud::FieldValue::fromText("alice")}}};
    const cloud::QuerySnapshot all = await(app.store->getDocuments(own));
    ASSERT_EQ(all.documents.size(), 2);
    EXPECT_EQ(all.documents[0].id, "plain");
    EXPECT_EQ(all.documents[1].id, odd);
    EXPECT_EQ(all.documents[1].fields, fields("alice", "B"));
    EXPECT_FALSE(all.documents[1].updateTime.isEmpty());

    cloud::Query titled = own;
    titled.filters.append({QStringLiteral("title"), cloud::FieldValue::fromText("B")});
    const cloud::QuerySnapshot some = await(app.store->getDocuments(titled));
    ASSERT_EQ(some.documents.size(), 1);
    EXPECT_EQ(some.documents[0].id, odd);

    titled.filters.last().value = cloud::FieldValue::fromText("C");
    EXPECT_TRUE(await(app.store->getDocuments(titled)).documents.isEmpty());
}

// One reply of documents the client reads straight from its bytes and of
// forms it leaves to the JSON reader (a double, an integer past 18 digits,
// escapes): each comes whole, in order, once.
TEST(QueryReplies, documentsOfEveryFormInOneReplyComeWhole)
{
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    const QString token = emulator.account(QStringLiteral("alice"));
    const cloud::FieldValue owner = cloud::FieldValue::fromText(QStringLiteral("alice"));
    const cloud::FieldMap forms[] = {
        {{QStringLiteral("title"), cloud::FieldValue::fromText(QStringLiteral("Tea"))},
         {QStringLiteral("when"), cloud::FieldValue::fromTimestamp({1770000000, 5})},
         {QStringLiteral("coins"), cloud::FieldValue::fromInteger(-7)}},
        {{QStringLiteral("real"), cloud::FieldValue::fromDouble(0.1)}},
        {{QStringLiteral("big"), cloud::FieldValue::fromInteger(std::numeric_limits<qint64>::min())}},
        {{QStringLiteral("quote\"d \u00e9"), cloud::FieldValue::fromText(QStringLiteral("line\nbreak \U0001F408"))}},
        {{QStringLiteral("nested"),
          cloud::FieldValue::fromMap({{QStringLiteral("list"),
                                       cloud::FieldValue::fromArray({cloud::FieldValue(), cloud::FieldValue::fromBool(true),
                                                                     cloud::FieldValue::fromMap({})})}})}},
    };
    QList<cloud::FieldMap> expected;
    for (int i = 0; i < 300; ++i) {
        cloud::FieldMap fields = forms[i % std::size(forms)];
        fields.emplace(QStringLiteral("userID"), owner);
        fields.emplace(QStringLiteral("index"), cloud::FieldValue::fromInteger(i));
        emulator.putDocument(QStringLiteral("things"), QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0')), fields,
                             QStringLiteral("alice"));
        expected.append(fields);
    }
    ASSERT_TRUE(emulator.server->start(0));
    Device app(TestSupport::testRoot() + QStringLiteral("/app.sqlite"), emulator.config());
    app.signInAs(QStringLiteral("alice"), token, QStringLiteral("code"));

    const cloud::QuerySnapshot snapshot = await(
        app.store->getDocuments(cloud::Query{QStringLiteral("things"), {{QStringLiteral("userID"), owner}}}));
    ASSERT_EQ(snapshot.documents.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(snapshot.documents[i].id, QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(snapshot.documents[i].fields, expected[i]);
        EXPECT_FALSE(snapshot.documents[i].updateTime.isEmpty());
    }
}

// A reply far past 10 MB that compresses a hundredfold (Qt refuses such a
// reply by default as a decompression bomb) arrives whole.
TEST(QueryReplies, aReplyOfManyMegabytesThatCompressesFarArrivesWhole)
{
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    const QString token = emulator.account(QStringLiteral("alice"));
    constexpr int count = 40;
    const QString title(300000, QLatin1Char('a'));
    emulator.server->database().exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i)
        emulator.putDocument(QStringLiteral("projects"), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')),
                             {{QStringLiteral("userID"), cloud::FieldValue::fromText("alice")},
                              {QStringLiteral("title"), cloud::FieldValue::fromText(title)}},
                             QStringLiteral("alice"));
    emulator.server->database().exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(emulator.server->start(0));
    cloud::CloudConfig config = emulator.config();
    config.requestTimeout = cloud::CloudConfig{}.requestTimeout;
    Device app(TestSupport::testRoot() + QStringLiteral("/app.sqlite"), config);
    app.signInAs(QStringLiteral("alice"), token, QStringLiteral("code"));

    const cloud::QuerySnapshot snapshot = await(app.store->getDocuments(
        cloud::Query{QStringLiteral("projects"), {{QStringLiteral("userID"), cloud::FieldValue::fromText("alice")}}}),
        30000);
    ASSERT_EQ(snapshot.documents.size(), count);
    for (const cloud::Document& document : snapshot.documents)
        EXPECT_EQ(document.fields.at(QStringLiteral("title")), cloud::FieldValue::fromText(title)) << qPrintable(document.id);
}

} // namespace
