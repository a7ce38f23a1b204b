// The task documents through the live clients against the emulator on loopback.
#include "CloudTestSupport.h"

#include "Data/Cloud/TaskDocument.h"
#include "Models/SharedKeys.h"
#include "Support/RecordingNotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

using namespace CloudTest;

namespace {

class TaskSync : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    Emulator emulator{TestSupport::testRoot() + QStringLiteral("/emulator.sqlite")};
    QString tokenA = emulator.account("alice");
    QString tokenB = emulator.account("bob");
    const QString code = QStringLiteral("recovery-code-of-alice");

    void SetUp() override
    {
        ASSERT_TRUE(emulator.server->start(0));
        SharedKey::cloudSync().set(true);
    }

    std::unique_ptr<Device> device(const QString& name, const QString& uid = QStringLiteral("alice"),
                                   std::optional<cloud::CloudConfig> config = std::nullopt)
    {
        auto made = std::make_unique<Device>(TestSupport::testRoot() + u'/' + name + QStringLiteral(".sqlite"),
                                             config.value_or(emulator.config()));
        made->signInAs(uid, uid == QLatin1String("alice") ? tokenA : tokenB, code);
        return made;
    }

    // Restarts the emulator on its port with its data file (a stop in between takes the server away).
    void restartEmulator()
    {
        const int port = emulator.server->port();
        emulator.server.reset();
        emulator.make();
        ASSERT_TRUE(emulator.server->start(port));
    }
};

QStringList ids(const QList<TaskDo>& tasks)
{
    QStringList out;
    for (const TaskDo& t : tasks)
        out << t.id;
    out.sort();
    return out;
}

TEST_F(TaskSync, aSavedTaskIsAnEncryptedDocumentAndIsPulledIntoAnEmptySecondStore)
{
    auto first = device("first");
    const TaskDo original = task("T1", "Buy cheese", "The blue one");
    await(first->taskDB().addTask("T1", original, "inbox", false));
    ASSERT_TRUE(await(first->store->flush()));

    const QByteArray stored = emulator.storedFields("tasks", "T1");
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("Buy cheese"));
    EXPECT_FALSE(stored.contains("The blue one"));
    const QJsonObject fields = QJsonDocument::fromJson(stored).object();
    EXPECT_EQ(fields["userID"].toObject()["stringValue"].toString(), "alice");
    EXPECT_TRUE(fields["isEncrypted"].toObject()["booleanValue"].toBool());
    EXPECT_TRUE(fields["creationDate"].toObject().contains("timestampValue"));
    EXPECT_TRUE(fields["coins"].toObject().contains("integerValue"));
    EXPECT_TRUE(fields["recurrence"].toObject().contains("mapValue"));
    // The local copy keeps its plain text.
    EXPECT_EQ(first->storedTasks().first().title, "Buy cheese");

    auto second = device("second");
    await(second->tasks->syncTasks());
    const QList<TaskDo> pulled = second->storedTasks();
    ASSERT_EQ(pulled.size(), 1);
    // Every field arrives; the local store keeps no owner id.
    const TaskDo expected = first->storedTasks().first();
    EXPECT_EQ(pulled.first(), expected) << pulled.first().debugDescription().toStdString() << "\n"
                                        << expected.debugDescription().toStdString();
}

TEST_F(TaskSync, listenerChangesReachTheLocalStoreInOrderAndOurPendingEchoIsSkipped)
{
    auto mine = device("mine");
    auto other = device("other");
    await(mine->tasks->addListener());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return mine->store->listenerCount() == 1; }));

    // Another device adds, changes and removes tasks.
    await(other->taskDB().addTask("A", task("A", "First"), "inbox", false));
    await(other->taskDB().addTask("B", task("B", "Second"), "inbox", false));
    ASSERT_TRUE(await(other->store->flush()));
    mine->store->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return mine->storedTasks().size() == 2; }, 5000));

    TaskDo changed = other->storedTasks().first();
    changed.title = "First, changed";
    await(other->taskDB().updateTask(changed));
    await(other->taskDB().deleteTask("B"));
    ASSERT_TRUE(await(other->store->flush()));
    mine->store->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return mine->storedTasks().size() == 1; }, 5000));
    EXPECT_EQ(mine->storedTasks().first().title, "First, changed");

    // Our own write while the server is away: its snapshot is an echo and changes nothing here.
    emulator.server->stop();
    TaskDo local = mine->storedTasks().first();
    local.title = "Edited here";
    await(mine->database->updateTask(local, true));
    await(mine->tasks->saveTask(local));
    EXPECT_EQ(await(mine->store->pendingCount()), 1);
    EXPECT_EQ(mine->storedTasks().first().title, "Edited here");
}

TEST_F(TaskSync, aListenerAfterAPullStartsFromItAndLaterPollsBringOnlyWhatChanged)
{
    auto other = device("other");
    await(other->taskDB().addTask("A", task("A", "First"), "inbox", false));
    await(other->taskDB().addTask("B", task("B", "Second"), "inbox", false));
    ASSERT_TRUE(await(other->store->flush()));

    auto mine = device("mine");
    await(mine->tasks->syncTasks());
    ASSERT_EQ(mine->storedTasks().size(), 2);
    const auto localWrites = [&] {
        return await(ModelActorDatabase::awaited(
            mine->database->run<qint64>([](sql::Connection& c) { return c.scalar("SELECT total_changes()"); })));
    };
    const qint64 writesAfterPull = localWrites();
    const int pollsBefore = mine->store->pollCount();
    await(mine->tasks->addListener());
    // The pull is its first snapshot: nothing read again, nothing written.
    EXPECT_EQ(mine->store->pollCount(), pollsBefore + 1);
    mine->store->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return mine->store->pollCount() == pollsBefore + 2; }, 5000));
    EXPECT_EQ(localWrites(), writesAfterPull) << "a poll of unchanged documents writes nothing";

    TaskDo changed = other->storedTasks().first();
    changed.title = "First, changed";
    await(other->taskDB().updateTask(changed));
    ASSERT_TRUE(await(other->store->flush()));
    mine->store->resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const QList<TaskDo> stored = mine->storedTasks();
        return std::any_of(stored.cbegin(), stored.cend(), [](const TaskDo& t) { return t.title == "First, changed"; });
    }, 5000));
    EXPECT_EQ(localWrites(), writesAfterPull + 1) << "only the changed task is written";
}

TEST_F(TaskSync, listenersAreReplacedNotStackedAndDetachedOnRemoval)
{
    auto mine = device("mine");
    await(mine->firestore->addListeners());
    await(mine->firestore->addListeners());
    EXPECT_EQ(mine->store->listenerCount(), 1);
    mine->firestore->removeListeners();
    EXPECT_EQ(mine->store->listenerCount(), 0);
    EXPECT_FALSE(mine->tasks->hasListener());
}

TEST_F(TaskSync, writesMadeOfflineAreSentInOrderOnceTheServerIsBackAlsoAfterARestart)
{
    emulator.server->stop();
    {
        auto app = device("app");
        await(app->taskDB().addTask("A", task("A", "v1"), "inbox", false));
        TaskDo second = app->storedTasks().first();
        second.title = "v2";
        await(app->taskDB().updateTask(second));
        await(app->taskDB().addTask("B", task("B", "gone"), "inbox", false));
        await(app->taskDB().deleteTask("B"));
        EXPECT_EQ(await(app->store->pendingCount()), 3) << "the edit of A waits in A's first write";
        // The app ends here, between its local writes and their upload.
    }
    restartEmulator();
    auto restarted = device("app");
    ASSERT_TRUE(await(restarted->store->flush()));
    EXPECT_EQ(await(restarted->store->pendingCount()), 0);
    EXPECT_TRUE(emulator.storedFields("tasks", "B").isEmpty());

    auto reader = device("reader");
    await(reader->tasks->syncTasks());
    const QList<TaskDo> pulled = reader->storedTasks();
    ASSERT_EQ(pulled.size(), 1);
    EXPECT_EQ(pulled.first().title, "v2");
}

TEST_F(TaskSync, aSecondAccountCanNeitherReadNorOverwriteTheFirstAccountsDocuments)
{
    auto alice = device("alice");
    await(alice->taskDB().addTask("T", task("T", "Secret"), "inbox", false));
    ASSERT_TRUE(await(alice->store->flush()));
    const QByteArray before = emulator.storedFields("tasks", "T");

    auto bob = device("bob", "bob");
    const auto readError = errorOf<cloud::DocumentStoreError>(bob->store->getDocument("tasks", "T"));
    ASSERT_TRUE(readError);
    EXPECT_EQ(readError->code(), cloud::DocumentStoreError::Code::permissionDenied);
    cloud::Query theirs{"tasks", {{"userID", cloud::FieldValue::fromText("alice")}}};
    const auto queryError = errorOf<cloud::DocumentStoreError>(bob->store->getDocuments(theirs));
    ASSERT_TRUE(queryError);
    EXPECT_EQ(queryError->code(), cloud::DocumentStoreError::Code::permissionDenied);

    // Bob's write of the same id is refused, leaves the outbox and is reported once.
    await(bob->taskDB().addTask("T", task("T", "Overwritten"), "inbox", false));
    await(bob->tasks->deleteTask("T"));
    await(bob->store->flush());
    EXPECT_EQ(await(bob->store->pendingCount()), 0);
    EXPECT_EQ(bob->writeFailures, std::vector<QString>{"tasks/T"});
    EXPECT_EQ(emulator.storedFields("tasks", "T"), before);
}

TEST_F(TaskSync, thePullKeepsTasksWithUnsentWritesAndTasksWhoseDocumentCannotBeDecrypted)
{
    auto other = device("other");
    // A document encrypted under another code.
    *other->recoveryCode = QStringLiteral("some other code");
    await(other->taskDB().addTask("Unreadable", task("Unreadable", "x"), "inbox", false));
    ASSERT_TRUE(await(other->store->flush()));

    // A device whose outbox, once it failed, waits an hour before it tries again.
    cloud::CloudConfig patient = emulator.config();
    patient.retryFirst = patient.retryLast = std::chrono::hours(1);
    auto mine = device("mine", "alice", patient);
    await(mine->database->insertTask(task("Unreadable", "local copy")));
    await(mine->database->insertTask(task("Deleted elsewhere", "old")));
    const int port = emulator.server->port();
    emulator.server->stop();
    await(mine->taskDB().addTask("Unsent", task("Unsent", "new"), "inbox", false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !mine->store->isSending(); }));
    ASSERT_TRUE(emulator.server->start(port));
    await(mine->tasks->syncTasks());
    const QStringList kept = ids(mine->storedTasks());
    EXPECT_TRUE(kept.contains("Unreadable"));
    EXPECT_TRUE(kept.contains("Unsent"));
    EXPECT_FALSE(kept.contains("Deleted elsewhere"));
    EXPECT_TRUE(emulator.storedFields("tasks", "Unsent").isEmpty());
}

// Makes every insert into the table of the store file fail, as a full disk would.
void failInserts(const QString& storeFile, const char* table)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile.toUtf8().constData(), &handle), SQLITE_OK);
    const QByteArray sql = QByteArray("CREATE TRIGGER failInsert BEFORE INSERT ON \"") + table
        + "\" BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;";
    EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
}

qint64 outboxRows(Device& app)
{
    return await(ModelActorDatabase::awaited(app.database->run<qint64>(
        [](sql::Connection& c) { return c.scalar("SELECT count(*) FROM \"CloudOutbox\""); })));
}

// A new task and its cloud write are stored together: when either cannot be
// stored, neither is. Signed out, the task is kept and the save's error passed on.
TEST_F(TaskSync, aNewTaskAndItsCloudWriteAreStoredTogetherOrNotAtAll)
{
    struct Case {
        const char* name;
        const char* failingTable; // none: nothing fails
        bool signedIn;
        bool saved;      // addTask returns
        bool taskKept;   // in the store and in allTasks
        qint64 outbox;   // entries stored for the cloud
    };
    const Case cases[] = {
        {"the outbox refuses the entry", "CloudOutbox", true, false, false, 0},
        {"the task table refuses the task", "SDTaskDo", true, false, false, 0},
        {"nobody is signed in", nullptr, false, false, true, 0},
        {"both are stored", nullptr, true, true, true, 1},
    };
    emulator.server->stop(); // what is stored for the cloud stays to be counted
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedKey::allTasks().withLock([](TaskDatabase::Tasks& all) { all = TaskDatabase::Tasks(); });
        const QString name = QStringLiteral("together-%1").arg(QString::fromLatin1(c.name).replace(u' ', u'-'));
        auto app = device(name);
        if (c.failingTable)
            failInserts(app->database->configuration().path, c.failingTable);
        if (!c.signedIn)
            app->signIn->userID.clear();
        bool threw = false;
        try {
            await(app->taskDB().addTask("T", task("T", "x"), "inbox", true));
        } catch (const std::exception&) {
            threw = true;
        }
        EXPECT_EQ(threw, !c.saved);
        EXPECT_EQ(app->storedTasks().size(), c.taskKept ? 1 : 0);
        EXPECT_EQ(SharedKey::allTasks().value().contains("T"), c.taskKept);
        EXPECT_EQ(outboxRows(*app), c.outbox);
        EXPECT_EQ(await(app->store->pendingCount()), c.outbox);
    }

    // A task already stored is updated instead, no second task; the update
    // waits in the row of the task's first write.
    auto app = device("together-twice");
    await(app->taskDB().addTask("T", task("T", "first"), "inbox", false));
    await(app->taskDB().addTask("T", task("T", "second"), "inbox", false));
    EXPECT_EQ(app->storedTasks().size(), 1);
    EXPECT_EQ(outboxRows(*app), 1);
}

// Every stored task's columns as the store file holds them, each with its
// type, in the order of the ids.
QList<QStringList> taskRows(const QString& storeFile)
{
    QList<QStringList> rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(storeFile.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        ADD_FAILURE() << "cannot open " << storeFile.toStdString();
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, "SELECT * FROM \"SDTaskDo\" ORDER BY \"id\"", -1, &statement, nullptr),
              SQLITE_OK);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(statement, i));
            const int type = sqlite3_column_type(statement, i);
            const QByteArray bytes(reinterpret_cast<const char*>(sqlite3_column_blob(statement, i)),
                                   sqlite3_column_bytes(statement, i));
            row << QStringLiteral("%1 %2 %3").arg(name).arg(type).arg(QString::fromLatin1(bytes.toHex()));
        }
        rows << row;
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

// A pull writes each new task as the device that saved it stored it: every
// column with its type and bytes (texts of every kind, empty and absent
// values, long texts after short ones and back), the change mark included.
TEST_F(TaskSync, aPulledTaskIsStoredColumnForColumnAsTheSaveThatMadeItStoredIt)
{
    QList<TaskDo> saved;
    TaskDo full = task("Full", QStringLiteral("Käse – 寿司 🍣 \"quoted\""), QStringLiteral("Line one\nline two\ttab"));
    full.beforeDoneProjectID = "project-before";
    full.beforeDoneSectionID = "section-before";
    full.coins = 7;
    full.completionDate = Date(800007200.125);
    full.deadline = Date(800086400.0);
    full.deletionDate = Date(800090000.75);
    full.done = true;
    full.endDate = Date(800010000.5);
    full.endDateIncludesTime = true;
    full.endRepeatDate = Date(810000000.0);
    full.index = 41;
    full.lastRepeatDate = Date(800500000.0);
    full.priority = 3;
    full.reminder = Date(800001800.0);
    full.startDateIncludesTime = true;
    saved << full;
    TaskDo bare = task("Bare", QString());
    bare.recurrence.reset();
    bare.startDate.reset();
    saved << bare;
    saved << task("Long", QString(5000, u'x') + QStringLiteral("ü"), QString(20000, u'n'));
    saved << task("Short after long", "s", "n");
    saved << task("Ümlaut id", QStringLiteral("\u00e9"), QStringLiteral("\U0001F408"));

    auto first = device("first");
    for (const TaskDo& t : saved)
        await(first->taskDB().addTask(t.id, t, t.sectionID, false));
    ASSERT_TRUE(await(first->store->flush()));

    auto second = device("second");
    await(second->tasks->syncTasks());
    const QList<QStringList> made = taskRows(first->database->configuration().path);
    const QList<QStringList> pulled = taskRows(second->database->configuration().path);
    ASSERT_EQ(pulled.size(), saved.size());
    EXPECT_EQ(pulled, made);
}

// Makes every write of the task `id` into the task table of the store file
// fail, as a full disk would, and gives the statement that mends it.
QByteArray failWritesOf(const QString& storeFile, const char* id)
{
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open(storeFile.toUtf8().constData(), &handle), SQLITE_OK);
    for (const char* write : {"INSERT", "UPDATE"}) {
        const QByteArray sql = QByteArray("CREATE TRIGGER fail") + write + " BEFORE " + write
            + " ON \"SDTaskDo\" WHEN NEW.\"id\" = '" + id + "' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;";
        EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(handle);
    return "DROP TRIGGER failINSERT; DROP TRIGGER failUPDATE;";
}

// A pull whose write fails part way (a new task late in it, or a stored one
// it updates) leaves the store file as it was, the outbox too; once the
// store takes writes again the next pull writes everything.
TEST_F(TaskSync, aPullWhoseWriteFailsPartWayLeavesTheStoreFileAsItWas)
{
    auto first = device("first");
    for (int i = 0; i < 150; ++i) {
        const QString id = QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0'));
        await(first->taskDB().addTask(id, task(id, QStringLiteral("Cloud %1").arg(i)), "inbox", false));
    }
    ASSERT_TRUE(await(first->store->flush()));
    struct Case {
        const char* name;
        const char* failing; // the task whose write fails
        bool unsent;         // a write of ours waits (the reply is read whole, not part by part)
    };
    const Case cases[] = {
        {"a new task late in the pull", "T140", true},
        {"a stored task the pull updates", "T005", true},
        {"a new task late in a pull read part by part", "T140", false},
        {"a stored task a pull read part by part updates", "T005", false},
    };
    // A device whose outbox, once it failed, waits an hour before it tries again.
    cloud::CloudConfig patient = emulator.config();
    patient.retryFirst = patient.retryLast = std::chrono::hours(1);
    const int port = emulator.server->port();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator.server->stop(); // the local write below stays in the outbox
        auto app = device(QStringLiteral("failing-%1-%2").arg(QLatin1String(c.failing)).arg(c.unsent), "alice", patient);
        await(app->database->insertTask(task("T005", "Local copy")));
        await(app->database->insertTask(task("Local only", "mine")));
        if (c.unsent)
            await(app->taskDB().addTask("Unsent", task("Unsent", "waits"), "inbox", false));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !app->store->isSending(); }));
        const QString file = app->database->configuration().path;
        const QByteArray mend = failWritesOf(file, c.failing);
        const QList<QStringList> before = taskRows(file);
        const qint64 outboxBefore = outboxRows(*app);
        ASSERT_EQ(before.size(), c.unsent ? 3 : 2);

        ASSERT_TRUE(emulator.server->start(port));
        bool failed = false;
        try {
            await(app->tasks->syncTasks());
        } catch (const std::exception&) {
            failed = true;
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(taskRows(file), before);
        EXPECT_EQ(outboxRows(*app), outboxBefore);

        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, mend.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
        await(app->tasks->syncTasks());
        const QStringList kept = ids(app->storedTasks());
        EXPECT_EQ(kept.size(), c.unsent ? 151 : 150); // the cloud's, and the task whose write waits
        EXPECT_EQ(kept.contains("Unsent"), c.unsent);
        EXPECT_FALSE(kept.contains("Local only"));
        EXPECT_EQ(await(app->database->fetchTask("T005")).value_or(TaskDo()).title, "Cloud 5");
        EXPECT_EQ(outboxRows(*app), outboxBefore);
    }
}

// The ids of the store file's tasks in the order their rows were made.
QStringList idsInRowOrder(const QString& storeFile)
{
    QStringList out;
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(storeFile.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, "SELECT \"id\" FROM \"SDTaskDo\" ORDER BY rowid", -1, &statement, nullptr),
              SQLITE_OK);
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return out;
}

// A pull of more documents than one part is written part by part as the
// reply is read: every document's task once, new ones in the reply's order, a
// stored task updated in place and one the cloud lacks deleted; the shared
// tasks then hold what the store holds. Also when a document's task id is not
// its document's: one sorting before those already written, or one an
// earlier document already brought (the later one wins).
TEST_F(TaskSync, aPullReadPartByPartWritesEveryDocumentsTaskOnceInTheRepliesOrder)
{
    constexpr int count = 100; // four parts and a bit
    auto idAt = [](int i) { return QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0')); };
    auto put = [&](const QString& documentID, TaskDo t) {
        t.userID = QStringLiteral("alice");
        t.encrypt(code);
        emulator.putDocument(QStringLiteral("tasks"), documentID, TaskDocument::encode(t), QStringLiteral("alice"));
    };
    for (int i = 0; i < count; ++i)
        put(idAt(i), task(idAt(i), QStringLiteral("Cloud %1").arg(i)));
    struct Case {
        const char* name;
        const char* taskOfT090; // the task id document T090 carries
        const char* titleOf;    // whose title is "Odd" once pulled
    };
    const Case cases[] = {
        {"every task under its document's id", "T090", "T090"},
        {"a task that sorts before those written", "A-early", "A-early"},
        {"a task an earlier document brought", "T010", "T010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(QStringLiteral("T090"), task(QString::fromLatin1(c.taskOfT090), QStringLiteral("Odd")));
        SharedKey::allTasks().withLock([](TaskDatabase::Tasks& all) { all = TaskDatabase::Tasks(); });
        auto app = device(QStringLiteral("parts-%1").arg(QLatin1String(c.taskOfT090)));
        await(app->database->insertTask(task("T005", "Local copy")));
        await(app->database->insertTask(task("Local only", "mine")));

        await(app->tasks->syncTasks());

        // What the reply brings, in its order, after the one stored before.
        QStringList expected{QStringLiteral("T005")};
        for (int i = 0; i < count; ++i) {
            const QString id = i == 90 ? QString::fromLatin1(c.taskOfT090) : idAt(i);
            if (!expected.contains(id))
                expected << id;
        }
        const QString file = app->database->configuration().path;
        EXPECT_EQ(idsInRowOrder(file), expected);
        const QList<TaskDo> stored = app->storedTasks();
        const TaskDatabase::Tasks shared = SharedKey::allTasks().value();
        EXPECT_EQ(shared.size(), stored.size());
        for (const TaskDo& t : stored) {
            SCOPED_TRACE(t.id.toStdString());
            const QString title = t.id == QLatin1String(c.titleOf) ? QStringLiteral("Odd")
                : t.id == QLatin1String("T005")                   ? QStringLiteral("Cloud 5")
                                                                   : QStringLiteral("Cloud %1").arg(t.id.mid(1).toInt());
            EXPECT_EQ(t.title, title);
            ASSERT_TRUE(shared.byId(t.id));
            EXPECT_EQ(shared.byId(t.id)->title, title);
        }
    }
}

// Bytes between the program and the emulator, passed through as they come,
// except the reply to a query while `cut` holds: its head and half its body
// go, then the connection closes (or, with `stall`, nothing more comes).
class CuttingProxy : public QObject {
public:
    explicit CuttingProxy(quint16 serverPort) : m_serverPort(serverPort)
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_listener.nextPendingConnection())
                pipe(client);
        });
    }
    // The sockets go first, quietly: their last signals would reach a half-gone proxy.
    ~CuttingProxy() override
    {
        const QList<QTcpSocket*> sockets = findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly);
        for (QTcpSocket* socket : sockets)
            socket->disconnect();
        qDeleteAll(sockets);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort()); }
    bool cut = true;
    bool stall = false;
    int repliesCut = 0;

private:
    void pipe(QTcpSocket* client)
    {
        client->setParent(this);
        auto* server = new QTcpSocket(this);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        // The reply to the query on this connection, while it is cut.
        auto reply = std::make_shared<std::optional<QByteArray>>();
        connect(client, &QTcpSocket::readyRead, this, [this, client, server, reply] {
            const QByteArray bytes = client->readAll();
            if (cut && bytes.contains(":runQuery"))
                reply->emplace();
            server->write(bytes);
        });
        connect(server, &QTcpSocket::readyRead, this, [this, client, server, reply] {
            const QByteArray bytes = server->readAll();
            if (!*reply) {
                client->write(bytes);
                return;
            }
            QByteArray& seen = **reply;
            seen += bytes;
            const qsizetype headEnd = seen.indexOf("\r\n\r\n");
            const qsizetype at = seen.toLower().indexOf("content-length:");
            if (headEnd < 0 || at < 0)
                return;
            const qsizetype length = seen.mid(at + 15, seen.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            if (seen.size() < headEnd + 4 + length)
                return;
            client->write(seen.left(headEnd + 4 + length / 2));
            client->flush();
            reply->reset();
            ++repliesCut;
            if (stall)
                return;
            client->disconnectFromHost();
            server->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
    }

    QTcpServer m_listener;
    quint16 m_serverPort;
};

// A pull whose reply is cut off part way through its body fails and leaves
// the store file as it was (nothing of the parts read, no deletion), whether
// the reply would be read part by part or whole, and whether the connection
// closes (the half body does not read) or the rest never comes (the time
// limit ends the request); the next whole reply is pulled.
TEST_F(TaskSync, aPullWhoseReplyIsCutOffLeavesTheStoreFileAsItWas)
{
    auto first = device("first");
    for (int i = 0; i < 120; ++i) {
        const QString id = QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0'));
        await(first->taskDB().addTask(id, task(id, QStringLiteral("Cloud %1").arg(i)), "inbox", false));
    }
    ASSERT_TRUE(await(first->store->flush()));
    CuttingProxy proxy(static_cast<quint16>(emulator.server->port()));
    cloud::CloudConfig config = emulator.config();
    config.baseUrl = proxy.url();
    config.requestTimeout = std::chrono::milliseconds(1000);
    config.retryFirst = config.retryLast = std::chrono::hours(1); // what waits stays waiting
    using Code = cloud::DocumentStoreError::Code;
    struct Case {
        const char* name;
        bool stall;
        bool unsent; // a write of ours waits: the reply is read whole
        Code error;
    };
    const Case cases[] = {
        {"the connection closes", false, false, Code::malformedReply},
        {"the connection closes, a write of ours waiting", false, true, Code::malformedReply},
        {"the rest never comes", true, false, Code::timeout},
        {"the rest never comes, a write of ours waiting", true, true, Code::timeout},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.cut = true;
        proxy.stall = c.stall;
        auto app = device(QStringLiteral("cut-%1").arg(++serial), "alice", config);
        await(app->database->insertTask(task("T005", "Local copy")));
        await(app->database->insertTask(task("Local only", "mine")));
        if (c.unsent) {
            // Not sent while the server is away: it waits an hour for the next try.
            const int port = emulator.server->port();
            emulator.server->stop();
            await(app->taskDB().addTask("Unsent", task("Unsent", "waits"), "inbox", false));
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !app->store->isSending(); }));
            ASSERT_TRUE(emulator.server->start(port));
        }
        const QString file = app->database->configuration().path;
        const QList<QStringList> before = taskRows(file);
        const int cutBefore = proxy.repliesCut;

        std::optional<cloud::DocumentStoreError> error;
        try {
            await(app->tasks->syncTasks());
        } catch (const cloud::DocumentStoreError& e) {
            error = e;
        }
        EXPECT_EQ(proxy.repliesCut, cutBefore + 1);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.error) << error->localizedDescription().toStdString();
        EXPECT_EQ(taskRows(file), before);

        proxy.cut = false;
        await(app->tasks->syncTasks());
        const QStringList kept = ids(app->storedTasks());
        EXPECT_EQ(kept.size(), c.unsent ? 121 : 120);
        EXPECT_FALSE(kept.contains("Local only"));
        EXPECT_EQ(await(app->database->fetchTask("T005")).value_or(TaskDo()).title, "Cloud 5");
    }
}

// Many saves made at once reach the server in fewer requests than writes, and
// the last write of a document is the one it keeps.
TEST_F(TaskSync, savesMadeAtOnceArriveInFewerRequestsAndTheLastWriteOfADocumentWins)
{
    auto app = device("burst");
    std::vector<QCoro::Task<>> saves;
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("B%1").arg(i);
        saves.push_back(app->taskDB().addTask(id, task(id, "new"), "inbox", false));
        saves.push_back(app->tasks->saveTask(task("A", QStringLiteral("version %1").arg(i))));
    }
    const int requestsBefore = emulator.server->requestCount();
    for (QCoro::Task<>& save : saves)
        await(std::move(save));
    ASSERT_TRUE(await(app->store->flush()));
    EXPECT_LT(emulator.server->requestCount() - requestsBefore, 120);

    auto reader = device("burst-reader");
    await(reader->tasks->syncTasks());
    const QList<TaskDo> pulled = reader->storedTasks();
    EXPECT_EQ(pulled.size(), 61);
    for (const TaskDo& t : pulled) {
        if (t.id == "A") {
            EXPECT_EQ(t.title, "version 59");
        }
    }
}

TEST_F(TaskSync, withoutASignedInUserEveryCallFailsAndNothingIsWritten)
{
    auto app = device("app");
    app->signIn->userID.clear();
    const auto saveError = errorOf<cloud::DocumentStoreError>(app->tasks->saveTask(task("T", "x")));
    ASSERT_TRUE(saveError);
    EXPECT_EQ(saveError->code(), cloud::DocumentStoreError::Code::notSignedIn);
    EXPECT_TRUE(errorOf<cloud::DocumentStoreError>(app->tasks->syncTasks()));
    EXPECT_TRUE(errorOf<cloud::DocumentStoreError>(app->tasks->addListener()));
    EXPECT_TRUE(errorOf<cloud::DocumentStoreError>(app->store->setDocument("tasks", "T", {})));
    await(app->tasks->deleteTask("T")); // logged, not thrown
    EXPECT_EQ(await(app->store->pendingCount()), 0);
    EXPECT_EQ(app->store->listenerCount(), 0);
    EXPECT_EQ(emulator.server->database().scalar("SELECT count(*) FROM documents").toInt(), 0);
}

} // namespace

namespace {

QStringList g_logLines;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logLines.append(message);
}

TEST_F(TaskSync, noTokenRecoveryCodeOrTaskTextReachesALogLineTheOutputOrAPlainFile)
{
    const QString stdoutFile = TestSupport::testRoot() + QStringLiteral("/stdout.txt");
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int out = ::open(QFile::encodeName(stdoutFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    g_logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    {
        auto mine = device("mine");
        auto other = device("other");
        await(mine->tasks->addListener());
        await(other->taskDB().addTask("S", task("S", "Secret title", "Secret notes"), "inbox", false));
        ASSERT_TRUE(await(other->store->flush()));
        mine->store->resume();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return mine->storedTasks().size() == 1; }, 5000));
        await(other->tasks->syncTasks());
        // A refused write is logged with its path.
        auto bob = device("bob", "bob");
        await(bob->tasks->saveTask(task("S", "Secret title")));
        await(bob->store->flush());
    }
    qInstallMessageHandler(previous);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(out);

    QFile printed(stdoutFile);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QString output = QString::fromUtf8(printed.readAll()) + g_logLines.join(u'\n');
    EXPECT_TRUE(output.contains("New task: S"));
    EXPECT_TRUE(output.contains("tasks/S"));
    for (const QString& secret : {tokenA, tokenB, code, QStringLiteral("Secret title"), QStringLiteral("Secret notes")}) {
        EXPECT_FALSE(output.contains(secret));
        // Nor any file but the local stores, which keep the user's own text.
        QDirIterator files(TestSupport::testRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (QFileInfo(path).fileName().startsWith(QLatin1String("mine.sqlite"))
                || QFileInfo(path).fileName().startsWith(QLatin1String("other.sqlite"))
                || QFileInfo(path).fileName().startsWith(QLatin1String("bob.sqlite")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << path.toStdString();
        }
    }
}

} // namespace
