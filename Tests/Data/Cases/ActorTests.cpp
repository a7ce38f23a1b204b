#include "StoreTestSupport.h"

#include <QProcess>
#include <QThread>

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
