#include "StoreTestSupport.h"
#include "Support/StoreFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

using namespace StoreTest;
using namespace SDSchemaV1;

namespace {

StoreError openError(const QString& path, MigrationPlan plan = SDMigrationPlan::plan())
{
    try {
        openStore(path, std::move(plan));
    } catch (const StoreError& error) {
        return error;
    }
    ADD_FAILURE() << "the store opened";
    return StoreError(StoreError::Kind::io, QString());
}

MigrationPlan planWithSecondVersion(std::function<void(sql::Connection&)> step)
{
    MigrationPlan plan = SDMigrationPlan::plan();
    const int current = plan.currentVersion();
    plan.stages.append({current, current + 1, std::move(step)});
    return plan;
}

} // namespace

// A writer killed at random moments never loses a write it reported done
// and never leaves a damaged file.
TEST(StoreReliability, KilledWriterKeepsEveryReportedWrite)
{
    const QString path = storePath();
    QSet<QString> reported;
    qint64 next = 0;
    for (int round = 0; round < 50; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(VELBIN_CRASH_WRITER), {path, QString::number(next)});
        ASSERT_TRUE(writer.waitForStarted());
        // The kill comes after the store exists, however loaded the machine.
        QByteArray output;
        while (!output.contains("ready\n") && writer.waitForReadyRead(30000))
            output += writer.readAllStandardOutput();
        ASSERT_TRUE(output.contains("ready\n"));
        // Let it write a while: some rounds are killed before the first write.
        const int delayMs = static_cast<int>(QRandomGenerator::global()->bounded(60));
        QThread::msleep(static_cast<unsigned long>(delayMs));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished());
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
        output += writer.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("done "))
                reported.insert(QString::fromUtf8(line.mid(5)));
        EXPECT_EQ(text(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
        auto db = openStore(path);
        QSet<QString> stored;
        for (const auto& t : wait(db->fetch<SDTaskDo>()))
            stored.insert(t.id);
        for (const QString& id : reported)
            EXPECT_TRUE(stored.contains(id)) << qPrintable(id);
        next += 100000;
    }
    EXPECT_GT(reported.size(), 0);
}

// The program goes through its file dialog into the store's folder; then
// another program reads the store while this one writes, and this one is
// killed. The store keeps its locks through the dialog, so the reader leaves
// the log and the shared memory alone, and every write reported done is in
// the file.
TEST(StoreReliability, OutsideReaderAfterTheFileDialogAndAKillKeepEveryWrite)
{
    const QString path = storePath();
    QProcess writer;
    writer.start(QStringLiteral(VELBIN_BROWSING_WRITER), {path});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray output;
    const auto doneCount = [&] { return output.count("done "); };
    const auto readUntil = [&](const std::function<bool()>& enough) {
        while (!enough() && writer.state() == QProcess::Running && writer.waitForReadyRead(30000))
            output += writer.readAllStandardOutput();
        return enough();
    };
    ASSERT_TRUE(readUntil([&] { return output.contains("ready\n"); }))
        << "exit " << writer.exitCode() << ": " << writer.readAllStandardError().toStdString();
    const auto pid = static_cast<pid_t>(writer.processId());
    EXPECT_TRUE(TestSupport::holdsPosixLock(pid, path));
    EXPECT_TRUE(TestSupport::holdsPosixLock(pid, path + QStringLiteral("-shm")));

    ASSERT_TRUE(readUntil([&] { return doneCount() >= 20; }));
    QString failure;
    const std::optional<QString> count =
        TestSupport::outsideSqlite(path, QStringLiteral("SELECT count(*) FROM SDTaskDo"), &failure);
    ASSERT_TRUE(count) << failure.toStdString();
    EXPECT_GE(count->toInt(), 20);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-shm")));
    const int before = doneCount();
    ASSERT_TRUE(readUntil([&] { return doneCount() >= before + 20; }));

    ::kill(pid, SIGKILL);
    ASSERT_TRUE(writer.waitForFinished());
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    output += writer.readAllStandardOutput();
    QSet<QString> reported;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("done "))
            reported.insert(QString::fromUtf8(line.mid(5)));
    EXPECT_EQ(text(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    auto db = openStore(path);
    QSet<QString> stored;
    for (const auto& t : wait(db->fetch<SDTaskDo>()))
        stored.insert(t.id);
    EXPECT_GE(stored.size(), reported.size());
    for (const QString& id : reported)
        EXPECT_TRUE(stored.contains(id)) << qPrintable(id);
}

TEST(StoreReliability, FileThatIsNoDatabaseIsRefusedAndKept)
{
    const QString path = storePath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("These are my notes, not a database.\n").repeated(200));
    file.close();
    const QByteArray before = fileDigest(path);
    const StoreError error = openError(path);
    EXPECT_EQ(error.kind(), StoreError::Kind::notADatabase);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(fileDigest(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

TEST(StoreReliability, StoreOfNewerSchemaIsRefusedAndKept)
{
    const QString path = storePath();
    { auto db = openStore(path); wait(db->insert(task(QStringLiteral("mine")))); }
    {
        sql::Connection connection;
        connection.open(path, false);
        connection.exec("PRAGMA user_version=7");
    }
    const QByteArray before = fileDigest(path);
    const StoreError error = openError(path);
    EXPECT_EQ(error.kind(), StoreError::Kind::newerSchema);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("newer")));
    EXPECT_EQ(fileDigest(path), before);
}

TEST(StoreReliability, ForeignDatabaseIsRefusedAndKept)
{
    const QString path = storePath();
    {
        sql::Connection connection;
        connection.open(path, true);
        connection.exec("CREATE TABLE other (x INTEGER)");
    }
    const QByteArray before = fileDigest(path);
    EXPECT_EQ(openError(path).kind(), StoreError::Kind::notADatabase);
    EXPECT_EQ(fileDigest(path), before);
}

// A full disk fails the write that does not fit; earlier writes stay whole.
TEST(StoreReliability, FullDiskGivesAClearErrorAndKeepsTheFile)
{
    const QString mountPoint = TestSupport::testRoot() + QStringLiteral("/small");
    QDir().mkpath(mountPoint);
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=192k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // Unmounted however the test ends, so the test folder can be removed.
    const std::unique_ptr<const char, void (*)(const char*)> unmount(
        strdup(QFile::encodeName(mountPoint).constData()), [](const char* p) {
            ::umount(p);
            std::free(const_cast<char*>(p));
        });
    const QString path = mountPoint + QStringLiteral("/velbin.sqlite");
    QStringList written;
    std::optional<StoreError> failure;
    {
        auto db = openStore(path);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 100000 && !failure; ++i) {
            SDTaskDo t = task(QStringLiteral("t%1").arg(i));
            t.notes = QString(2000, QLatin1Char('x'));
            try {
                wait(db->insert(t));
                written.append(t.id);
            } catch (const StoreError& error) {
                failure = error;
            }
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Error saving model context: "), std::string::npos);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), StoreError::Kind::diskFull) << qPrintable(failure->localizedDescription());
        // The store stays usable for reads after the failure.
        EXPECT_EQ(wait(db->fetch<SDTaskDo>()).size(), written.size());
    }
    EXPECT_EQ(text(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM SDTaskDo"), written.size());
}

// A long run of commits, each its own transaction: the log is copied back
// into the file as they go (off the commits, or by them once it is long), so
// it stays bounded, and everything written is there after a reopen.
TEST(StoreReliability, LongRunOfCommitsKeepsTheLogBoundedAndEveryWrite)
{
    const QString path = storePath();
    constexpr int count = 4000;
    qint64 largest = 0;
    {
        auto db = openStore(path);
        for (int i = 0; i < count; ++i) {
            wait(db->insert(task(QStringLiteral("T%1").arg(i), i)));
            largest = std::max(largest, QFileInfo(path + QStringLiteral("-wal")).size());
        }
    }
    // A page in the log takes its size and a header of 24 bytes; the margin
    // is what a slow machine commits while a copy runs.
    const qint64 pageSize = scalar(path, "PRAGMA page_size");
    EXPECT_GT(largest, 0);
    EXPECT_LE(largest, 2 * WalCheckpointer::kCopyInCommitFrom * (pageSize + 24));
    EXPECT_EQ(text(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM SDTaskDo"), count);
}

TEST(StoreMigration, StagesRunInOrderAndKeepTheData)
{
    const QString path = storePath();
    { auto db = openStore(path); wait(db->insert(task(QStringLiteral("old")))); }
    auto db = openStore(path, planWithSecondVersion([](sql::Connection& c) {
        c.exec("ALTER TABLE SDTaskDo ADD COLUMN \"colour\" TEXT");
        c.exec("UPDATE SDTaskDo SET \"colour\" = 'red'");
    }));
    db.reset();
    EXPECT_EQ(scalar(path, "PRAGMA user_version"), SDMigrationPlan::plan().currentVersion() + 1);
    EXPECT_EQ(text(path, "SELECT colour FROM SDTaskDo WHERE id = 'old'"), QStringLiteral("red"));
    // A store already at the version runs no stage again.
    EXPECT_NO_THROW(openStore(path, planWithSecondVersion([](sql::Connection&) { throw std::runtime_error("ran twice"); })));
}

TEST(StoreMigration, FailedStageLeavesTheStoreAtItsVersion)
{
    const QString path = storePath();
    { auto db = openStore(path); wait(db->insert(task(QStringLiteral("old")))); }
    EXPECT_THROW(openStore(path, planWithSecondVersion([](sql::Connection& c) {
                     c.exec("DELETE FROM SDTaskDo");
                     c.exec("THIS IS NOT SQL");
                 })),
                 StoreError);
    EXPECT_EQ(scalar(path, "PRAGMA user_version"), SDMigrationPlan::plan().currentVersion());
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM SDTaskDo"), 1);
}

TEST(StoreMigration, NewStoreIsCreatedAtTheLatestVersion)
{
    const QString path = storePath();
    auto db = openStore(path, planWithSecondVersion([](sql::Connection& c) { c.exec("CREATE TABLE extra (x INTEGER)"); }));
    db.reset();
    EXPECT_EQ(scalar(path, "PRAGMA user_version"), SDMigrationPlan::plan().currentVersion() + 1);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM sqlite_master WHERE name = 'extra'"), 1);
}
