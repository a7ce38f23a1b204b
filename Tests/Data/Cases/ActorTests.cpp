#include "StoreTestSupport.h"

#include <QFutureWatcher>
#include <QProcess>
#include <QThread>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace StoreTest;
using namespace SDSchemaV1;

namespace {

QStringList ids(const QList<SDTaskDo>& tasks)
{
    QStringList out;
    for (const auto& t : tasks)
        out.append(t.id);
    return out;
}

} // namespace

// Operations run in the order they are called, and each sees the ones before it.
TEST(ModelActorDatabase, OperationsRunInOrderAndSeeEarlierOnes)
{
    auto db = openMemoryStore();
    // Started without waiting: the fetch below is queued behind them.
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 50; ++i)
        writes.push_back(db->insert(task(QStringLiteral("t%1").arg(i), 50 - i)));
    auto removal = db->remove(task(QStringLiteral("t3")));
    auto all = wait(db->fetch<SDTaskDo>());
    EXPECT_EQ(all.size(), 49);
    EXPECT_FALSE(ids(all).contains(QStringLiteral("t3")));
    EXPECT_EQ(all.first().id, QStringLiteral("t0")); // insertion order without a sort

    FetchDescriptor<SDTaskDo> byIndex;
    byIndex.sortByIndex = true;
    EXPECT_EQ(wait(db->fetch(byIndex)).first().id, QStringLiteral("t49"));
}

TEST(ModelActorDatabase, CallersOnSeveralThreadsAreSerialised)
{
    const QString path = storePath();
    auto db = openStore(path);
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&db, t] {
            for (int i = 0; i < 100; ++i)
                db->run<void>([t, i](sql::Connection& c) {
                      storeops::write(c, [&] { storeops::insert(c, task(QStringLiteral("%1-%2").arg(t).arg(i))); });
                  }).waitForFinished();
        }));
        threads.last()->start();
    }
    for (auto* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(wait(db->fetch<SDTaskDo>()).size(), 400);
}

// A write that fails is printed once and reaches the caller as an error.
TEST(ModelActorDatabase, FailedWriteIsPrintedAndThrown)
{
    auto db = openMemoryStore();
    wait(db->insert(task(QStringLiteral("same"))));
    testing::internal::CaptureStdout();
    try {
        wait(db->insert(task(QStringLiteral("same"))));
        ADD_FAILURE() << "a second record with the same id was accepted";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::constraint);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(QString::fromStdString(printed).count(QLatin1Char('\n')), 1);
    EXPECT_EQ(printed.rfind("Error saving model context: ", 0), 0u) << printed;
    EXPECT_EQ(wait(db->fetch<SDTaskDo>()).size(), 1);
}

// A removal is committed by itself; it is not lost when the program ends.
TEST(ModelActorDatabase, RemovalsReachTheFileAtOnce)
{
    const QString path = storePath();
    {
        auto db = openStore(path);
        wait(db->insert(task(QStringLiteral("keep"))));
        wait(db->insert(task(QStringLiteral("gone"))));
        wait(db->remove(task(QStringLiteral("gone"))));
        // Read through another connection while the actor still holds its own.
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM SDTaskDo"), 1);
    }
    auto reopened = openStore(path);
    EXPECT_EQ(ids(wait(reopened->fetch<SDTaskDo>())), QStringList{QStringLiteral("keep")});
}

TEST(ModelActorDatabase, RemoveAllWithAndWithoutPredicate)
{
    auto db = openMemoryStore();
    for (auto id : {"a", "b", "c"})
        wait(db->insert(task(QString::fromLatin1(id), 0, id == QStringLiteral("b") ? "s2" : "s1")));
    wait(db->removeAll<SDTaskDo>(Predicate<SDTaskDo>::equals(&SDTaskDo::sectionID, QStringLiteral("s1"))));
    EXPECT_EQ(ids(wait(db->fetch<SDTaskDo>())), QStringList{QStringLiteral("b")});
    wait(db->removeAll<SDTaskDo>());
    EXPECT_TRUE(wait(db->fetch<SDTaskDo>()).isEmpty());
}

// Compared values are bound, so text that looks like SQL is only text.
TEST(ModelActorDatabase, PredicateValuesAreNeverSql)
{
    auto db = openMemoryStore();
    wait(db->insert(task(QStringLiteral("x"))));
    for (const char* hostile : {"' OR '1'='1", "x\" OR 1=1 --", "x'; DROP TABLE SDTaskDo; --"}) {
        FetchDescriptor<SDTaskDo> d;
        d.predicate = Predicate<SDTaskDo>::equals(&SDTaskDo::id, QString::fromLatin1(hostile));
        EXPECT_TRUE(wait(db->fetch(d)).isEmpty()) << hostile;
    }
    EXPECT_EQ(wait(db->fetch<SDTaskDo>()).size(), 1);
}

TEST(ModelActorDatabase, UpdateChangesTheRecordWithTheId)
{
    auto db = openMemoryStore();
    wait(db->insert(task(QStringLiteral("a"))));
    EXPECT_TRUE(wait(db->update<SDTaskDo>(QStringLiteral("a"), [](SDTaskDo& t) { t.title = QStringLiteral("new"); })));
    EXPECT_FALSE(wait(db->update<SDTaskDo>(QStringLiteral("zz"), [](SDTaskDo&) {})));
    EXPECT_EQ(wait(db->fetch<SDTaskDo>()).first().title, QStringLiteral("new"));
}

// The command must open the same path whatever characters it holds.
TEST(ModelActorDatabase, SqliteCommandQuotesEveryCharacterOfThePath)
{
    const QStringList names = {QStringLiteral("with spaces"), QStringLiteral("it's \"quoted\""),
                               QStringLiteral("$(touch pwned) `id` ; & |"), QStringLiteral("back\\slash")};
    for (const QString& name : names) {
        const QString dir = TestSupport::testRoot() + QLatin1Char('/') + name;
        const QString path = dir + QStringLiteral("/velbin.sqlite");
        auto db = openStore(path);
        const QString command = db->sqliteCommand();
        ASSERT_TRUE(command.startsWith(QStringLiteral("sqlite3 "))) << qPrintable(command);
        // Let the shell read the argument back instead of running sqlite3.
        QProcess shell;
        shell.setWorkingDirectory(TestSupport::testRoot());
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("printf %s ") + command.mid(QStringLiteral("sqlite3 ").size())});
        ASSERT_TRUE(shell.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), path);
        EXPECT_FALSE(QFile::exists(TestSupport::testRoot() + QStringLiteral("/pwned")));
    }
    EXPECT_EQ(openMemoryStore()->sqliteCommand(), QStringLiteral("No SQLite database found."));
}

// A future is started from the moment it is handed out, so result() waits
// even while the job is still queued.
TEST(ModelActorDatabase, AQueuedJobsFutureIsAlreadyStarted)
{
    auto db = openMemoryStore();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    QFuture<void> blocker = db->run<void>([opened](sql::Connection&) { opened.wait(); });
    QFuture<int> queued = db->run<int>([](sql::Connection&) { return 42; });
    EXPECT_TRUE(queued.isStarted());
    EXPECT_FALSE(queued.isFinished());
    std::thread opener([&gate] { gate.set_value(); });
    EXPECT_EQ(queued.result(), 42);
    opener.join();
    blocker.waitForFinished();
}

// A caller may take a job's result, which resets its future, before the worker
// has let go of the job. The future then still tells its end once: a second end
// woke the coroutine that took the result after it had ended.
TEST(ModelActorDatabase, AResultTakenBeforeTheWorkerLetsGoOfItsJobIsReportedFinishedOnce)
{
    auto db = openMemoryStore();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> letGo{false};
    // Held by the job alone: the worker lets go of it once the test says so.
    struct Lingers {
        Lingers(std::shared_future<void> until, std::atomic<bool>* done) : until(std::move(until)), done(done) {}
        ~Lingers()
        {
            until.wait();
            done->store(true);
        }
        std::shared_future<void> until;
        std::atomic<bool>* done;
    };
    auto lingers = std::make_shared<Lingers>(released, &letGo);
    QFuture<int> future = db->run<int>([lingers = std::move(lingers)](sql::Connection&) { return 7; });

    QFutureWatcher<void> watcher;
    int ends = 0;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&ends] { ++ends; });
    watcher.setFuture(QFuture<void>(future));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ends == 1; }));
    EXPECT_EQ(future.takeResult(), 7);

    release.set_value();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return letGo.load(); }));
    // The worker is done with a job before it runs the next one.
    db->run<void>([](sql::Connection&) {}).waitForFinished();
    QCoreApplication::sendPostedEvents(&watcher);
    EXPECT_EQ(ends, 1);
}

// An awaiting caller goes on on its own thread, never the store's, with the
// job's result or its error: on the GUI thread, on a thread with an event
// loop of its own, and on a plain thread whose loop starts after the call.
TEST(ModelActorDatabase, AnAwaitingCallerResumesOnItsOwnThread)
{
    auto db = openMemoryStore();
    struct Seen {
        std::thread::id resumedOn;
        int result = 0;
        bool failed = false;
    };
    // The job answers 7, or throws; the caller notes where it went on.
    auto call = [&db](bool fails, Seen& seen) -> QCoro::Task<> {
        try {
            seen.result = co_await ModelActorDatabase::awaited(db->run<int>([fails](sql::Connection&) {
                if (fails)
                    throw StoreError(StoreError::Kind::cannotOpen, QStringLiteral("failed"));
                return 7;
            }));
        } catch (const StoreError&) {
            seen.failed = true;
        }
        seen.resumedOn = std::this_thread::get_id();
    };
    enum class Caller { gui, qthread, plainThread };
    for (const Caller caller : {Caller::gui, Caller::qthread, Caller::plainThread}) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(testing::Message() << "caller " << int(caller) << (fails ? ", failing job" : ""));
            Seen seen;
            std::thread::id callerID;
            auto run = [&] {
                callerID = std::this_thread::get_id();
                QCoro::Task<> task = call(fails, seen);
                QCoro::waitFor(std::move(task));
            };
            if (caller == Caller::gui) {
                run();
            } else if (caller == Caller::qthread) {
                std::unique_ptr<QThread> thread(QThread::create(run));
                thread->start();
                ASSERT_TRUE(thread->wait(QDeadlineTimer(30000)));
            } else {
                std::thread(run).join();
            }
            EXPECT_EQ(seen.resumedOn, callerID);
            EXPECT_EQ(seen.failed, fails);
            EXPECT_EQ(seen.result, fails ? 0 : 7);
        }
    }
}

// A read that fails inside an update is passed on, not printed as a failed save.
TEST(ModelActorDatabase, AFailedLookupInAnUpdateIsNoSaveFailure)
{
    const QString path = storePath();
    auto db = openStore(path);
    wait(db->insert(task(QStringLiteral("t"))));
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "DROP TABLE SDTaskDo", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    testing::internal::CaptureStdout();
    EXPECT_THROW(wait(db->updateTask(task(QStringLiteral("t")).toTaskDo(), false)), StoreError);
    EXPECT_THROW(wait(db->update<SDTaskDo>(QStringLiteral("t"), [](SDTaskDo&) {})), StoreError);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Error saving model context"), std::string::npos);
}

// The store and its journal files are the owner's alone, new or left by an older version.
TEST(ModelActorDatabase, StoreFilesAreReadableByTheirOwnerOnly)
{
    auto modeOf = [](const QString& file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? (info.st_mode & 0777) : 0u;
    };
    const QString path = storePath();
    {
        auto db = openStore(path);
        wait(db->insert(task(QStringLiteral("t"))));
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600u) << suffix;
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);
    auto db = openStore(path);
    wait(db->insert(task(QStringLiteral("u"))));
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600u) << suffix;
}

// Whatever path writes a user record, the plain recovery code never reaches the file.
TEST(ModelActorDatabase, NoRecoveryCodeReachesTheStoreFile)
{
    const QString path = storePath();
    const QString code = QStringLiteral("RECOVERY-1234-SECRET");
    {
        auto db = openStore(path);
        UserInfo user;
        user.id = user.userID = QStringLiteral("U");
        user.recoveryCode = code;
        wait(db->addUser(user));
        wait(db->updateUserInfo(user, true));
        wait(db->updateUser(user, false));
        UserInfo other = user;
        other.id = other.userID = QStringLiteral("V");
        wait(db->addUser(other));
        wait(db->fetchUserInfo(QStringLiteral("U")));
        wait(db->update<SDUserInfo>(QStringLiteral("U"), [&](SDUserInfo& u) { u.recoveryCode = code; }));
        SDUserInfo record(user);
        record.id = record.userID = QStringLiteral("W");
        record.recoveryCode = code;
        wait(db->insert(record));
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM SDUserInfo WHERE recoveryCode IS NOT NULL"), 0);
    }
    for (const char* suffix : {"", "-wal"}) {
        QFile file(path + QLatin1String(suffix));
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(code.toUtf8())) << suffix;
        }
    }

    // A store that an earlier version left with a code loses it when opened.
    {
        sql::Connection connection;
        connection.open(path, false);
        connection.exec("UPDATE SDUserInfo SET recoveryCode = 'RECOVERY-1234-SECRET'");
    }
    auto db = openStore(path);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM SDUserInfo WHERE recoveryCode IS NOT NULL"), 0);
}
