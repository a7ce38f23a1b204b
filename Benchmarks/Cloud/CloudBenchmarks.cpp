// The live task client against the emulator on loopback, beside the
// emulator's own handling time of the same requests: saving 1,000 tasks
// through the task store, pulling them into an empty store, and one listener
// poll over 10,000 unchanged documents (which must write nothing locally).
// The emulator's time is what its server spent on the requests, the replies'
// gzip included (a front end's work, not the client's); the routes' share
// alone is shown beside it.

#include "CloudBenchSupport.h"
#include "cloud-emulator/CloudEmulator.h"
#include "cloud-emulator/DocumentRoutes.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/CloudAccount.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LiveTaskFirestoreClient.h"
#include "Data/Cloud/TaskDocument.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Models/SharedKeys.h"
#include "Platform/Cloud/DocumentStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using cloudbench::run;
using cloudbench::runUntil;
using cloudbench::SeededEmulator;

QTemporaryDir* g_dir = nullptr;
int g_serial = 0;

struct App {
    std::shared_ptr<ModelActorDatabase> database;
    std::shared_ptr<cloud::DocumentStore> store;
    std::shared_ptr<LiveTaskFirestoreClient> tasks;
    std::shared_ptr<std::optional<TaskDatabase>> held = std::make_shared<std::optional<TaskDatabase>>();

    App(const CloudEmulator& emulator, const QString& token)
    {
        ModelConfiguration configuration;
        configuration.path = g_dir->filePath(QStringLiteral("app%1.sqlite").arg(++g_serial));
        database = std::make_shared<ModelActorDatabase>(configuration);
        cloud::CloudConfig config;
        config.baseUrl = emulator.baseUrl();
        config.projectID = emulator.options().projectId;
        config.pollInterval = std::chrono::hours(1);
        CloudAccount account;
        account.credentials = [token](bool) -> QCoro::Task<cloud::CloudCredentials> {
            co_return cloud::CloudCredentials{QStringLiteral("bench"), token};
        };
        account.recoveryCode = []() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(QStringLiteral("benchmark recovery code"));
        };
        store = cloud::DocumentStore::make(config, account.credentials, std::make_shared<LocalOutbox>(database));
        const auto holder = held;
        tasks = std::make_shared<LiveTaskFirestoreClient>(store, account, [holder] { return **holder; });
        const auto client = std::make_shared<FirestoreClient>(tasks);
        *held = arch::withDependencies([client](arch::DependencyValues& d) { d.set<FirestoreClientProvider>(client); },
                                       [&] { return TaskDatabase(TaskDatabase::Services::current(database)); });
    }
    ~App()
    {
        tasks->removeListener();
        held->reset();
    }
    TaskDatabase& taskDB() { return **held; }
    qint64 localChanges()
    {
        return run(ModelActorDatabase::awaited(
            database->run<qint64>([](sql::Connection& c) { return c.scalar("SELECT total_changes()"); })));
    }
};

TaskDo makeTask(int i)
{
    return TaskDo(TaskDo::Arguments{.creationDate = Date(800000000.0 + i), .id = QStringLiteral("T%1").arg(i),
                                    .index = i, .notes = QStringLiteral("Notes of task %1").arg(i), .projectID = "inbox",
                                    .sectionID = "inbox", .title = QStringLiteral("Task %1").arg(i)});
}

void BM_SaveAndPull1000(benchmark::State& state)
{
    for (auto _ : state) {
        SeededEmulator server;
        server.start();
        App writer(server.emulator(), server.token());
        CloudEmulator& emulator = server.emulator();
        const qint64 before = emulator.servingNanos();
        const qint64 routesBefore = documentRoutesHandlingNanos();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i)
            run(writer.taskDB().addTask(QStringLiteral("T%1").arg(i), makeTask(i), QStringLiteral("inbox"), false));
        run(writer.store->flush());
        const double saveSeconds = timer.nsecsElapsed() / 1e9;
        const double saveEmulator = (emulator.servingNanos() - before) / 1e9;
        const double saveRoutes = (documentRoutesHandlingNanos() - routesBefore) / 1e9;

        App reader(server.emulator(), server.token());
        const qint64 beforePull = emulator.servingNanos();
        const qint64 routesBeforePull = documentRoutesHandlingNanos();
        timer.restart();
        run(reader.tasks->syncTasks());
        const double pullSeconds = timer.nsecsElapsed() / 1e9;
        const double pullEmulator = (emulator.servingNanos() - beforePull) / 1e9;
        const double pullRoutes = (documentRoutesHandlingNanos() - routesBeforePull) / 1e9;
        state.SetIterationTime(saveSeconds + pullSeconds);
        state.counters["save_s"] = saveSeconds;
        state.counters["save_emulator_s"] = saveEmulator;
        state.counters["save_routes_s"] = saveRoutes;
        state.counters["save_ratio"] = saveSeconds / saveEmulator;
        state.counters["pull_s"] = pullSeconds;
        state.counters["pull_emulator_s"] = pullEmulator;
        state.counters["pull_routes_s"] = pullRoutes;
        state.counters["pull_ratio"] = pullSeconds / pullEmulator;
    }
}
BENCHMARK(BM_SaveAndPull1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PollOf10000UnchangedDocuments(benchmark::State& state)
{
    SeededEmulator server;
    for (int i = 0; i < 10000; ++i) {
        TaskDo t = makeTask(i);
        t.userID = server.owner();
        server.seed(QStringLiteral("tasks"), t.id, TaskDocument::encode(t));
    }
    server.start();
    App app(server.emulator(), server.token());
    run(app.tasks->addListener());
    runUntil([&] { return app.store->pollCount() >= 1; });
    const qint64 changesBefore = app.localChanges();
    double emulatorSeconds = 0;
    double seconds = 0;
    for (auto _ : state) {
        const int polls = app.store->pollCount();
        const qint64 before = server.emulator().servingNanos();
        QElapsedTimer timer;
        timer.start();
        app.store->resume();
        runUntil([&] { return app.store->pollCount() > polls; });
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        seconds += timer.nsecsElapsed() / 1e9;
        emulatorSeconds += (server.emulator().servingNanos() - before) / 1e9;
    }
    state.counters["emulator_s"] = emulatorSeconds / static_cast<double>(state.iterations());
    state.counters["poll_ratio"] = seconds / emulatorSeconds;
    state.counters["local_writes"] = static_cast<double>(app.localChanges() - changesBefore);
}
BENCHMARK(BM_PollOf10000UnchangedDocuments)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    SharedKey::cloudSync().set(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("Ratios: save_ratio and pull_ratio are the client's time over the emulator's own serving time, "
                "gzip of its replies included (aim: under 2x); *_routes_s is the routes' share of it; poll_ratio the "
                "same for one poll; local_writes must be 0.\n");
    benchmark::Shutdown();
    return 0;
}
