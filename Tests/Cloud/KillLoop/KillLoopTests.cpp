// Adds, edits and check-offs of tasks with cloud sync on, in a worker process
// over a store file and the live clients, against the emulator in a process of
// its own. The worker is killed (SIGKILL) at random points, and now and then
// the emulator too while uploads are on their way. After every restart the
// worker syncs, sends what waits and checks that nothing was lost: every task
// the same here and in the cloud, none twice, and coins = completed count =
// done tasks, here and in the cloud.
//
// 20 kills by default; VELBIN_KILL_LOOP_KILLS=200 (or more) for the long form.
//
// The same loops behind the fault proxy (requests held past the client's time
// limit and then delivered, others delayed), with kills and without: the
// worker's client gives up on a request that still reaches the cloud later.
// The Aim's times (requests held 20-40 s past a 20 s limit, 15% delayed
// 0.5-4 s) with VELBIN_FAULT_LOOP_REAL_TIMES=1; by default the same shape
// scaled down to a 1 s limit.
#include "Cloud/CloudTestSupport.h"

#include "Data/Cases/Builders.h"
#include "Models/SharedKeys.h"
#include "Support/FaultProxy.h"
#include "Support/RecordingNotificationCenter.h"

#include "Arch/Testing.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

using namespace CloudTest;

namespace {

const QString owner = QStringLiteral("alice");
const QString recoveryCode = QStringLiteral("recovery-code-of-alice");

// ---- The worker -----------------------------------------------------------

void say(const QString& line)
{
    std::printf("KILL: %s\n", qPrintable(line));
    std::fflush(stdout);
}

TaskDo comparable(TaskDo task)
{
    task.hadChanges = false;
    task.userID.clear();
    task.isEncrypted = false;
    // The store keeps no unset flag: a task without a recurrence reads back as not repeating.
    task.isRepeating = task.isRepeating.value_or(false);
    return task;
}

// Why the store and the cloud differ; empty when they agree.
QString disagreement(SyncedDevice& device)
{
    const QList<TaskDo> local = device.device->storedTasks();
    const QList<TaskDo> cloud = await(device.device->tasks->fetchTasks(), 30000);
    QHash<QString, TaskDo> cloudByID;
    QSet<QString> notes;
    for (const TaskDo& task : cloud) {
        if (cloudByID.contains(task.id))
            return QStringLiteral("task %1 twice in the cloud").arg(task.id);
        if (notes.contains(task.notes))
            return QStringLiteral("the task added as %1 twice in the cloud").arg(task.notes);
        notes.insert(task.notes);
        cloudByID.insert(task.id, comparable(task));
    }
    QSet<QString> localIDs;
    qint64 done = 0;
    for (const TaskDo& task : local) {
        if (localIDs.contains(task.id))
            return QStringLiteral("task %1 twice in the store").arg(task.id);
        localIDs.insert(task.id);
        const auto found = cloudByID.constFind(task.id);
        if (found == cloudByID.constEnd())
            return QStringLiteral("task %1 only in the store").arg(task.id);
        if (!(*found == comparable(task))) {
            const QJsonObject here = comparable(task).toJson().toObject();
            const QJsonObject there = found->toJson().toObject();
            QStringList fields;
            for (const QString& key : here.keys() + there.keys())
                if (here.value(key) != there.value(key) && !fields.contains(key))
                    fields.append(key + u'=' + QString::fromUtf8(QJsonDocument(QJsonArray{here.value(key), there.value(key)}).toJson(QJsonDocument::Compact)));
            return QStringLiteral("task %1 differs (store, cloud): %2").arg(task.id, fields.join(u' '));
        }
        if (task.done && task.projectID == QLatin1String("completed"))
            ++done;
    }
    if (localIDs.size() != cloudByID.size())
        return QStringLiteral("%1 tasks in the store, %2 in the cloud").arg(localIDs.size()).arg(cloudByID.size());

    const qint64 coins = await(device.data.petDB.fetchPetStore(false)).userCoins;
    const qint64 count = await(device.data.userDB.fetchUserInfo()).completedTasks.value_or(0);
    const std::optional<PetStore> cloudPet = await(device.device->pets->fetchPetStore(), 30000);
    const FetchedUserInfo cloudUser = await(device.device->users->fetchUserInfo(), 30000);
    const qint64 cloudCoins = cloudPet ? cloudPet->userCoins : 0;
    const qint64 cloudCount =
        cloudUser.userInfo ? cloudUser.userInfo->completedTasks.value_or(0) : 0;
    if (coins != done || count != done || cloudCoins != done || cloudCount != done)
        return QStringLiteral("done tasks %1, coins %2 (cloud %3), completed count %4 (cloud %5)")
            .arg(done)
            .arg(coins)
            .arg(cloudCoins)
            .arg(count)
            .arg(cloudCount);
    return {};
}

// The disagreement, read again when a read of the cloud fails on the way (the
// network between may drop it); a read that never gets through is a mismatch too.
QString verify(SyncedDevice& device)
{
    QString failure;
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            return disagreement(device);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    return QStringLiteral("the cloud could not be read: ") + failure;
}

void runWorker()
{
    TestSupport::RecordingNotifications notifications;
    SharedKey::cloudSync().set(true);
    cloud::CloudConfig config;
    config.baseUrl = qEnvironmentVariable("VELBIN_KILL_WORKER_URL");
    config.projectID = qEnvironmentVariable("VELBIN_KILL_WORKER_PROJECT");
    config.pollInterval = std::chrono::minutes(10);
    config.requestTimeout = std::chrono::milliseconds(qEnvironmentVariableIsSet("VELBIN_KILL_WORKER_TIMEOUT_MS")
                                                          ? qEnvironmentVariableIntValue("VELBIN_KILL_WORKER_TIMEOUT_MS")
                                                          : 5000);
    config.retryFirst = std::chrono::milliseconds(20);
    config.retryLast = std::chrono::milliseconds(200);
    auto made = std::make_unique<Device>(qEnvironmentVariable("VELBIN_KILL_WORKER_STORE"), config);
    made->signInAs(owner, qEnvironmentVariable("VELBIN_KILL_WORKER_TOKEN"), recoveryCode);
    await(made->keychain.savePassword(QStringLiteral("password"), owner));
    SyncedDevice device(std::move(made));
    if (await(device.db()->fetchUsers()).isEmpty())
        await(device.data.userDB.saveUserInfo(Build::user(owner)));

    device.runSync();
    SharedKey::userInfo().set(await(device.data.userDB.fetchUserInfo()));
    // What waits is sent; the emulator may still be on its way up.
    if (!TestSupport::waitUntil([&] { return await(device.device->store->flush(), 60000); }, 120000)) {
        say(QStringLiteral("MISMATCH the outbox could not be sent"));
        return;
    }
    const QString differs = verify(device);
    if (differs.isEmpty())
        say(QStringLiteral("verified %1 tasks").arg(device.device->storedTasks().size()));
    else
        say(QStringLiteral("MISMATCH ") + differs);

    QRandomGenerator random(qEnvironmentVariable("VELBIN_KILL_WORKER_SEED").toUInt());
    TaskDatabase& tasks = device.data.taskDB;
    // Without kills: this many operations, then everything sent, checked once told to.
    const int operations = qEnvironmentVariableIntValue("VELBIN_KILL_WORKER_OPS");
    for (int op = 1;; ++op) {
        if (operations > 0 && op > operations) {
            if (!TestSupport::waitUntil([&] { return await(device.device->store->flush(), 60000); }, 600000)) {
                say(QStringLiteral("MISMATCH the outbox could not be sent"));
                return;
            }
            say(QStringLiteral("flushed"));
            std::string line;
            std::getline(std::cin, line); // the late requests have landed
            device.runSync();
            const QString after = verify(device);
            say(after.isEmpty() ? QStringLiteral("verified %1 tasks").arg(device.device->storedTasks().size())
                                : QStringLiteral("MISMATCH ") + after);
            return;
        }
        say(QStringLiteral("begin %1").arg(op));
        const QList<TaskDo> stored = device.device->storedTasks();
        const int kind = stored.isEmpty() ? 0 : random.bounded(3);
        if (kind == 0) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            TaskDo task(TaskDo::Arguments{.creationDate = Date(800000000.0), .id = id, .notes = QStringLiteral("added ") + id,
                                          .projectID = QStringLiteral("inbox"), .sectionID = QStringLiteral("inbox"),
                                          .title = QStringLiteral("task ") + QString::number(op)});
            await(tasks.addTask(id, task, QStringLiteral("inbox"), false));
        } else if (kind == 1) {
            TaskDo task = stored[random.bounded(stored.size())];
            task.title = QStringLiteral("edited %1").arg(op);
            await(tasks.updateTask(task));
        } else {
            const QString id = stored[random.bounded(stored.size())].id;
            auto toggling = tasks.toggleTaskCompletion(id);
            arch::testClock()->advance(std::chrono::seconds(1));
            await(std::move(toggling), 30000);
        }
        say(QStringLiteral("op %1").arg(op));
    }
}

TEST(KillLoopWorker, run)
{
    if (qEnvironmentVariable("VELBIN_KILL_WORKER_STORE").isEmpty())
        GTEST_SKIP() << "the worker of the kill loop, started by it";
    runWorker();
}

// ---- The loop -------------------------------------------------------------

// A child process whose "KILL: " lines are read as they come.
struct Child {
    QProcess process;
    QByteArray buffer;
    QByteArray all; // everything it wrote, for a failure's message

    // The next line with the prefix that starts with `want` (or "MISMATCH"), waiting at most `ms`.
    std::optional<QString> waitFor(const QString& want, int ms = 120000)
    {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            qsizetype end;
            while ((end = buffer.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(buffer.left(end));
                buffer.remove(0, end + 1);
                const qsizetype at = line.indexOf(QStringLiteral("KILL: "));
                if (at < 0)
                    continue;
                const QString said = line.mid(at + 6);
                if (said.startsWith(want) || said.startsWith(QStringLiteral("MISMATCH")))
                    return said;
            }
            const qint64 left = ms - timer.elapsed();
            if (left <= 0 || process.state() == QProcess::NotRunning)
                return std::nullopt;
            process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 1000)));
            const QByteArray read = process.readAllStandardOutput();
            buffer += read;
            all += read;
        }
    }

    void kill()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(30000);
    }
    ~Child() { kill(); }
};

class KillLoop : public ::testing::Test {
protected:
    QString root = TestSupport::testRoot();
    // Between the worker and the emulator when set: the worker's requests go through it.
    std::unique_ptr<TestSupport::FaultProxy> proxy;
    int workerTimeoutMs = 5000;
    int workerOperations = 0;
    QString emulatorData = root + QStringLiteral("/cloud.sqlite");
    quint16 port = 0;
    QString token;
    QString project;
    std::unique_ptr<Child> emulator;

    void SetUp() override
    {
        {
            // The account and its token, made in the emulator's own file.
            Emulator made(emulatorData);
            token = made.account(owner);
            project = made.server->options().projectId;
        }
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
        probe.close();
        ASSERT_TRUE(startEmulator());
    }

    bool startEmulator()
    {
        emulator = std::make_unique<Child>();
        emulator->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        emulator->process.start(QStringLiteral(VELBIN_CLOUD_EMULATOR),
                                {QStringLiteral("--data"), emulatorData, QStringLiteral("--port"),
                                 QString::number(port), QStringLiteral("--project"), project});
        if (!emulator->process.waitForStarted(30000))
            return false;
        // Its one line: listening.
        return TestSupport::waitUntil([&] {
            emulator->process.waitForReadyRead(100);
            emulator->buffer += emulator->process.readAllStandardOutput();
            return emulator->buffer.contains("listening") || emulator->process.state() == QProcess::NotRunning;
        }, 60000) && emulator->process.state() == QProcess::Running;
    }

    std::unique_ptr<Child> startWorker(quint32 seed)
    {
        auto worker = std::make_unique<Child>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELBIN_KILL_WORKER_STORE"), root + QStringLiteral("/worker.sqlite"));
        environment.insert(QStringLiteral("VELBIN_KILL_WORKER_URL"),
                           proxy ? proxy->baseUrl() : QStringLiteral("http://127.0.0.1:%1").arg(port));
        environment.insert(QStringLiteral("VELBIN_KILL_WORKER_TIMEOUT_MS"), QString::number(workerTimeoutMs));
        environment.insert(QStringLiteral("VELBIN_KILL_WORKER_OPS"), QString::number(workerOperations));
        environment.insert(QStringLiteral("VELBIN_KILL_WORKER_PROJECT"), project);
        environment.insert(QStringLiteral("VELBIN_KILL_WORKER_TOKEN"), token);
        environment.insert(QStringLiteral("VELBIN_KILL_WORKER_SEED"), QString::number(seed));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        worker->process.setProcessEnvironment(environment);
        worker->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker->process.start(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--gtest_filter=KillLoopWorker.run")});
        return worker;
    }
};

TEST_F(KillLoop, nothingAUserDidIsLostWhenTheAppOrTheCloudIsKilled)
{
    const int kills = qEnvironmentVariableIsSet("VELBIN_KILL_LOOP_KILLS")
        ? qEnvironmentVariableIntValue("VELBIN_KILL_LOOP_KILLS")
        : 20;
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    QRandomGenerator random(seed);
    QStringList losses;
    int emulatorKills = 0;
    for (int kill = 0; kill <= kills; ++kill) {
        if (emulator->process.state() != QProcess::Running) {
            ASSERT_TRUE(startEmulator());
        }
        auto worker = startWorker(random.generate());
        ASSERT_TRUE(worker->process.waitForStarted(30000));
        const std::optional<QString> verified = worker->waitFor(QStringLiteral("verified"));
        ASSERT_TRUE(verified) << "the worker did not come up after kill " << kill << ":\n"
                              << worker->all.right(4000).toStdString();
        if (verified->startsWith(QStringLiteral("MISMATCH")))
            losses.append(QStringLiteral("after kill %1: %2").arg(kill).arg(verified->mid(9)));
        if (kill == kills)
            break;
        // Killed during or right after one of its next few operations.
        const int op = 1 + random.bounded(6);
        const bool cloudToo = random.bounded(4) == 0;
        if (cloudToo) {
            // The emulator goes while the uploads of an operation are on their way.
            ASSERT_TRUE(worker->waitFor(QStringLiteral("op %1").arg(std::max(1, op - 1))));
            emulator->kill();
            ++emulatorKills;
            ASSERT_TRUE(startEmulator());
        }
        const QString at = random.bounded(2) ? QStringLiteral("begin %1").arg(op) : QStringLiteral("op %1").arg(op);
        const std::optional<QString> reached = worker->waitFor(at);
        ASSERT_TRUE(reached) << "the worker stopped before " << at.toStdString() << ":\n"
                             << worker->all.right(4000).toStdString();
        if (reached->startsWith(QStringLiteral("MISMATCH")))
            losses.append(*reached);
        worker->kill();
    }
    std::printf("kill loop: %d kills of the app, %d of the cloud, %lld losses\n", kills, emulatorKills,
                static_cast<long long>(losses.size()));
    EXPECT_TRUE(losses.isEmpty()) << losses.join(u'\n').toStdString();
}

// The network's faults of the Aim: 8% of requests held past the client's time
// limit and then delivered, 15% delayed; scaled to `timeout` (20 s in the Aim).
std::vector<TestSupport::FaultRule> slowNetwork(std::chrono::milliseconds timeout)
{
    using TestSupport::Fault;
    const auto scaled = [&](double seconds) {
        return std::chrono::milliseconds(static_cast<qint64>(seconds * double(timeout.count()) / 20.0));
    };
    return {TestSupport::FaultRule::chances(
        {{0.08, Fault::hold(scaled(20), scaled(40))}, {0.15, Fault::delay(scaled(0.5), scaled(4))}})};
}

class FaultyNetworkLoop : public KillLoop {
protected:
    std::chrono::milliseconds timeout{qEnvironmentVariableIsSet("VELBIN_FAULT_LOOP_REAL_TIMES") ? 20000 : 1000};
    std::vector<TestSupport::FaultRule> faults = slowNetwork(timeout);
    quint32 seed = QRandomGenerator::global()->generate();

    void SetUp() override
    {
        KillLoop::SetUp();
        proxy = std::make_unique<TestSupport::FaultProxy>("127.0.0.1", port, seed);
        ASSERT_TRUE(proxy->start(0));
        workerTimeoutMs = static_cast<int>(timeout.count());
    }
    // Until no held request is left on its way to the cloud.
    bool landed() { return TestSupport::waitUntil([&] { return proxy->inFlight() == 0; }, 120000); }
    void report(const char* loop, int kills, int ops, const QStringList& losses)
    {
        const TestSupport::FaultProxy::Counts c = proxy->counts();
        std::printf("%s: %d kills, %d operations, %lld losses; %d requests, %d held, %d delayed, %d answered late\n",
                    loop, kills, ops, static_cast<long long>(losses.size()), c.requests, c.held, c.delayed,
                    c.answeredLate);
    }
};

TEST_F(FaultyNetworkLoop, nothingAUserDidIsLostWhenTheAppIsKilledBehindASlowNetwork)
{
    const int kills = qEnvironmentVariableIsSet("VELBIN_KILL_LOOP_KILLS")
        ? qEnvironmentVariableIntValue("VELBIN_KILL_LOOP_KILLS")
        : 10;
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    QRandomGenerator random(seed);
    QStringList losses;
    for (int kill = 0; kill <= kills; ++kill) {
        // The start and its check over a clean network; late requests of the killed worker still land meanwhile.
        proxy->clearRules();
        if (kill == kills) {
            ASSERT_TRUE(landed());
        }
        auto worker = startWorker(random.generate());
        ASSERT_TRUE(worker->process.waitForStarted(30000));
        const std::optional<QString> verified = worker->waitFor(QStringLiteral("verified"), 600000);
        ASSERT_TRUE(verified) << "the worker did not come up after kill " << kill << ":\n"
                              << worker->all.right(4000).toStdString();
        if (verified->startsWith(QStringLiteral("MISMATCH")))
            losses.append(QStringLiteral("after kill %1: %2").arg(kill).arg(verified->mid(9)));
        if (kill == kills)
            break;
        proxy->setRules(faults);
        const QString at = QStringLiteral("op %1").arg(1 + random.bounded(6));
        const std::optional<QString> reached = worker->waitFor(at, 600000);
        ASSERT_TRUE(reached) << "the worker stopped before " << at.toStdString() << ":\n"
                             << worker->all.right(4000).toStdString();
        if (reached->startsWith(QStringLiteral("MISMATCH")))
            losses.append(*reached);
        worker->kill();
    }
    report("fault loop with kills", kills, -1, losses);
    EXPECT_TRUE(losses.isEmpty()) << losses.join(u'\n').toStdString();
}

TEST_F(FaultyNetworkLoop, nothingAUserDidIsLostBehindASlowNetworkWithoutKills)
{
    workerOperations = qEnvironmentVariableIsSet("VELBIN_FAULT_LOOP_OPS") ? qEnvironmentVariableIntValue("VELBIN_FAULT_LOOP_OPS")
                                                                         : 40;
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    proxy->clearRules();
    auto worker = startWorker(seed);
    ASSERT_TRUE(worker->process.waitForStarted(30000));
    ASSERT_TRUE(worker->waitFor(QStringLiteral("verified"), 600000));
    proxy->setRules(faults);
    const std::optional<QString> flushed = worker->waitFor(QStringLiteral("flushed"), 3600000);
    ASSERT_TRUE(flushed) << worker->all.right(4000).toStdString();
    QStringList losses;
    if (flushed->startsWith(QStringLiteral("MISMATCH")))
        losses.append(*flushed);
    proxy->clearRules();
    ASSERT_TRUE(landed());
    worker->process.write("verify\n");
    const std::optional<QString> verified = worker->waitFor(QStringLiteral("verified"), 600000);
    ASSERT_TRUE(verified) << worker->all.right(4000).toStdString();
    if (verified->startsWith(QStringLiteral("MISMATCH")))
        losses.append(*verified);
    report("fault loop without kills", 0, workerOperations, losses);
    EXPECT_TRUE(losses.isEmpty()) << losses.join(u'\n').toStdString();
}

} // namespace
