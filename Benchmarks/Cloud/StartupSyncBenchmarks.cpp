// The start-up sync of an account (50,000 tasks, 500 projects, 2,000
// sections, 50 areas, its pet store and user record) through the live clients
// against the emulator on loopback: into an empty store, and again after a
// restart over the store that already holds it all, where nothing should be
// written locally nor uploaded. Beside it, the app's import of the same
// records from an export file into an empty store. The emulator runs as its
// own program; its serving time is read from it.

#include "CloudBenchSupport.h"
#include "cloud-emulator/CloudEmulator.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/CloudAccount.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LiveAreaFirestoreClient.h"
#include "Data/Cloud/LivePetFirestoreClient.h"
#include "Data/Cloud/LiveProjectFirestoreClient.h"
#include "Data/Cloud/LiveProjectSectionFirestoreClient.h"
#include "Data/Cloud/LiveTaskFirestoreClient.h"
#include "Data/Cloud/LiveUserInfoFirestoreClient.h"
#include "Data/Cloud/TaskDocument.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Export/ExportedData.h"
#include "Data/LocalStore/Export/GeneralSettingsDatabase.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Data/Sync/SyncManager.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Platform/Cloud/DocumentStore.h"
#include "Utilities/KeychainHelper.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using cloudbench::EmulatorProcess;
using cloudbench::run;
using cloudbench::runUntil;

// Builds one account in memory and measures two ways of bringing it into the app: an import from
// an export file, and a start-up sync from the emulator, to which the records were written
// encrypted. The sync runs twice over the same database file, first empty and then filled, with a
// new App each time. Time, local writes, uploads and serving time are taken as differences within
// a round. The import has to run before the sync, since it leaves its duration in a global that
// the sync divides by.
constexpr int taskCount = 50000;
constexpr int projectCount = 500;
constexpr int sectionCount = 2000;
constexpr int areaCount = 50;
// Areas, pets, projects, sections, tasks and the user.
constexpr int listenerCount = 6;
// Used both to encrypt the seeded documents and as the code the clients' account returns. The two
// must agree for the clients to read what was seeded.
const QString recoveryCode = QStringLiteral("benchmark recovery code");

QTemporaryDir* g_dir = nullptr;
// Stays 0 when the import benchmark did not run, for instance because a filter left it out; the
// sync then reports no ratio.
double g_importSeconds = 0;

// One start of the app over a store file: its live clients and its sync.
struct App {
    std::shared_ptr<ModelActorDatabase> database;
    std::shared_ptr<cloud::DocumentStore> store;
    std::shared_ptr<FirestoreClient> firestore;
    // Filled late in the constructor. The task client is created before the data manager and
    // reaches its database through this shared holder.
    std::shared_ptr<std::optional<DataManager>> data = std::make_shared<std::optional<DataManager>>();
    std::shared_ptr<FirestoreSync> cloud;
    std::shared_ptr<SyncManager> sync;

    // The file comes from the caller, which lets a second App open the database that an earlier
    // one filled. The order inside matters: clients first, then the data manager that uses them,
    // then the sync that uses both.
    App(const EmulatorProcess& emulator, const QString& token, const QString& file)
    {
        ModelConfiguration configuration;
        configuration.path = file;
        database = std::make_shared<ModelActorDatabase>(configuration);
        cloud::CloudConfig config;
        config.baseUrl = emulator.baseUrl();
        config.projectID = emulator.projectId();
        // An hour keeps polls by timer out of the measured rounds; those counted are the ones the
        // listeners start with.
        config.pollInterval = std::chrono::hours(1);
        CloudAccount account;
        account.credentials = [token](bool) -> QCoro::Task<cloud::CloudCredentials> {
            co_return cloud::CloudCredentials{QStringLiteral("bench"), token};
        };
        account.recoveryCode = []() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(recoveryCode);
        };
        const auto outbox = std::make_shared<LocalOutbox>(database);
        store = cloud::DocumentStore::make(config, account.credentials, outbox);
        const auto holder = data;
        // Reads the holder at the time of the call, so it must not run before the data manager has
        // been stored.
        const LiveTaskFirestoreClient::LocalDatabase localDatabase = [holder] { return (*holder)->database; };
        const LiveDocuments documents(store, account);
        // Held in memory, so a run leaves the user's real keychain alone.
        const KeychainHelper keychain(KeychainStore::inMemory());
        firestore = std::make_shared<FirestoreClient>(LiveClients{
            std::make_shared<LiveTaskFirestoreClient>(store, account, localDatabase, outbox),
            std::make_shared<LiveAreaFirestoreClient>(documents), std::make_shared<LivePetFirestoreClient>(documents),
            std::make_shared<LiveProjectFirestoreClient>(documents),
            std::make_shared<LiveProjectSectionFirestoreClient>(documents),
            std::make_shared<LiveUserInfoFirestoreClient>(documents, keychain)});
        arch::withDependencies(
            [&](arch::DependencyValues& d) {
                // These have to be in place before the data manager is built in the body below,
                // which runs with them in force.
                d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
                d.set<KeychainStoreProvider>(KeychainStore::inMemory());
                d.set<FirestoreClientProvider>(firestore);
            },
            [&] {
                *data = DataManager(database);
                // The sync services are built in a nested scope that adds this manager to the
                // dependencies, so they work on the same stores as the rest of the App. That is
                // why the manager has to exist first.
                const DataManager manager = **data;
                FirestoreSync::Services services = arch::withDependencies(
                    [&](arch::DependencyValues& d) { d.set<SwiftDataProvider>(manager); },
                    [] { return FirestoreSync::Services::current(); });
                // VELBIN_BENCH_STEPS=1 prints each step of the sync with the time it began.
                if (qEnvironmentVariableIsSet("VELBIN_BENCH_STEPS")) {
                    auto clock = std::make_shared<QElapsedTimer>();
                    clock->start();
                    // The observer has to be attached here, because the services are moved into
                    // the sync object just below. The clock is shared, so it outlives this block.
                    services.stepObserver = [clock](const QString& step) {
                        std::printf("%9.1f ms  %s\n", clock->nsecsElapsed() / 1e6, qPrintable(step));
                    };
                }
                cloud = std::make_shared<FirestoreSync>(std::move(services));
                sync = std::make_shared<SyncManager>(SyncManager::Services{cloud, [] {}});
            });
    }
    ~App()
    {
        // Listeners stop before the objects behind them go. The sync manager shares ownership of
        // the cloud sync, so it is released first; resetting the cloud pointer alone would not
        // free it.
        firestore->removeListeners();
        sync.reset();
        cloud.reset();
        data->reset(); // the stores hold this app's client
    }
    // The count starts at 0 with each new connection, so a reading from one App cannot be compared
    // with one from another.
    qint64 localChanges()
    {
        return run(ModelActorDatabase::awaited(
            database->run<qint64>([](sql::Connection& c) { return c.scalar("SELECT total_changes()"); })));
    }
};

// The account's records as another device left them, in step, in the form
// the stores keep (areas counted from 1 after "No Area", each area's projects
// from 0, the pet store owning its dog); otherwise the first load renumbers
// them and sends every one that moved. Plain: the export file holds them so.
ExportedData accountRecords(const QString& owner)
{
    ExportedData data;
    for (int i = 0; i < areaCount; ++i) {
        Area area(Area::Arguments{.color = "#00FF00", .userID = owner, .icon = "folder",
                                  .id = QStringLiteral("A%1").arg(i), .index = i + 1,
                                  .title = QStringLiteral("Area %1").arg(i)});
        area.hadChanges = false;
        data.areas.append(area);
    }
    // Projects are dealt out to the areas in turn, ten to each. P0 is number 0 in A0, P50 is
    // number 1 in A0, and P499 is number 9 in A49.
    for (int i = 0; i < projectCount; ++i) {
        Project project(Project::Arguments{.areaID = QStringLiteral("A%1").arg(i % areaCount), .color = "#FF0000",
                                           .userID = owner, .icon = "star", .id = QStringLiteral("P%1").arg(i),
                                           .index = i / areaCount, .notes = "Notes",
                                           .title = QStringLiteral("Project %1").arg(i)});
        project.hadChanges = false;
        data.projects.append(project);
    }
    // The same dealing gives each project four sections: S0, S500, S1000 and S1500 belong to P0
    // with indexes 0 to 3.
    for (int i = 0; i < sectionCount; ++i) {
        ProjectSection section(ProjectSection::Arguments{.userID = owner, .color = "#0000FF",
                                                         .id = QStringLiteral("S%1").arg(i), .index = i / projectCount,
                                                         .projectID = QStringLiteral("P%1").arg(i % projectCount),
                                                         .title = QStringLiteral("Section %1").arg(i)});
        section.hadChanges = false;
        data.sections.append(section);
    }
    for (int i = 0; i < taskCount; ++i) {
        // Each section gets 25 tasks, with indexes 0 to 24. The project is derived from the
        // section in the same way as above, so a task and its section name the same project: T2501
        // falls in S501, which belongs to P1, at index 1.
        const int section = i % sectionCount;
        TaskDo task(TaskDo::Arguments{.creationDate = Date(800000000.0 + i), .id = QStringLiteral("T%1").arg(i),
                                      .index = i / sectionCount, .notes = QStringLiteral("Notes of task %1").arg(i),
                                      .projectID = QStringLiteral("P%1").arg(section % projectCount),
                                      .sectionID = QStringLiteral("S%1").arg(section),
                                      .title = QStringLiteral("Task %1").arg(i)});
        task.userID = owner;
        // Cleared like the flag of the other records, so that the set looks as if it had no local
        // edits waiting to be sent.
        task.hadChanges = false;
        data.tasks.append(task);
    }
    return data;
}

// The same records as the account's encrypted documents, with its pet store and user record.
void seedAccount(EmulatorProcess& server, ExportedData data)
{
    for (Area& area : data.areas) {
        area.encrypt(recoveryCode);
        server.seed("areas", area.id, LiveAreaFirestoreClient::encode(area));
    }
    for (Project& project : data.projects) {
        project.encrypt(recoveryCode);
        server.seed("projects", project.id, LiveProjectFirestoreClient::encode(project));
    }
    for (ProjectSection& section : data.sections) {
        section.encrypt(recoveryCode);
        server.seed("projectSections", section.id, LiveProjectSectionFirestoreClient::encode(section));
    }
    for (TaskDo& task : data.tasks) {
        task.encrypt(recoveryCode);
        server.seed("tasks", task.id, TaskDocument::encode(task));
    }
    // The pet store and the user record are not part of the exported data, so they are made here.
    // Neither is encrypted before it is encoded.
    PetStore pet = PetStore::starting();
    pet.id = QStringLiteral("PET");
    pet.userID = server.owner();
    pet.ownedPetsNames.insert(QStringLiteral("dog"), QString());
    pet.hadChanges = false;
    server.seed("petStores", pet.id, LivePetFirestoreClient::encode(pet));
    UserInfo user = UserInfo::empty();
    // The user's document is stored under the owner's id, unlike the other records, which have ids
    // of their own.
    user.id = user.userID = server.owner();
    user.memberSince = Date(800000000.0);
    server.seed("users", server.owner(), LiveUserInfoFirestoreClient::encode(user));
}

// The export file of the records, as the app writes it.
QString writeExportFile(const ExportedData& data)
{
    ExportedDataV1 file;
    for (const TaskDo& task : data.tasks)
        file.tasks.append(SDSchemaV1::SDTaskDo(task));
    for (const ProjectSection& section : data.sections)
        file.sections.append(SDSchemaV1::SDProjectSection(section));
    for (const Project& project : data.projects)
        file.projects.append(SDSchemaV1::SDProject(project));
    for (const Area& area : data.areas)
        file.areas.append(SDSchemaV1::SDArea(area));
    // The QFile closes when the function returns, so its buffered bytes are on their way to the
    // file before the caller opens the path.
    const QString path = g_dir->filePath(QStringLiteral("AppData.json"));
    QFile out(path);
    // Ends the process when the file cannot be opened or the write reports an error, since the
    // import would have nothing to measure.
    if (!out.open(QIODevice::WriteOnly) || out.write(file.toJson()) < 0)
        std::abort();
    return path;
}

void BM_ImportFromExportFile(benchmark::State& state)
{
    const QString path = writeExportFile(accountRecords(QStringLiteral("bench")));
    int serial = 0;
    for (auto _ : state) {
        // A new database file for each iteration, opened before the clock starts, so the time is
        // that of the import itself.
        ModelConfiguration configuration;
        configuration.path = g_dir->filePath(QStringLiteral("import%1.sqlite").arg(++serial));
        const auto database = std::make_shared<ModelActorDatabase>(configuration);
        QElapsedTimer timer;
        timer.start();
        const ImportReport report = run(GeneralSettingsDatabase(database).importData(path));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_importSeconds = seconds;
        // Shows how many tasks the import added, which tells a complete run from one that skipped
        // records: a complete one gives 50,000.
        state.counters["tasks"] = report.tasks.added;
    }
}
BENCHMARK(BM_ImportFromExportFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupSync(benchmark::State& state)
{
    int serial = 0;
    for (auto _ : state) {
        EmulatorProcess server(QStringLiteral(VELBIN_CLOUD_EMULATOR_PROGRAM),
                               g_dir->filePath(QStringLiteral("emulator%1.sqlite").arg(serial + 1)));
        seedAccount(server, accountRecords(server.owner()));
        server.start();
        // Named once, outside the round loop, so that the second round opens the database the
        // first one left behind.
        const QString file = g_dir->filePath(QStringLiteral("startup%1.sqlite").arg(++serial));

        double seconds[2] = {0, 0};
        qint64 writes[2] = {0, 0};
        qint64 sent[2] = {0, 0};
        double served[2] = {0, 0};
        // Round 0 syncs into an empty store and round 1 repeats the start over the filled one. The
        // App is destroyed at the end of each round, so the second is a real restart with new
        // clients and a new connection.
        for (int round = 0; round < 2; ++round) {
            App app(server, server.token(), file);
            // Read after the App is built, so rows written while opening the database are not
            // counted as the sync's.
            const qint64 changesBefore = app.localChanges();
            const EmulatorProcess::Serving before = server.serving();
            QElapsedTimer timer;
            timer.start();
            // The sync, its listeners' first snapshots applied, and what it sent.
            run(app.sync->sync());
            runUntil([&] { return app.store->pollCount() >= listenerCount; });
            // Pending task work may still queue uploads, so it has to drain before the flush.
            // Flushing first could stop the clock with documents unsent.
            runUntil([&] { return app.cloud->services().tasks->pendingCount() == 0; });
            run(app.store->flush());
            seconds[round] = timer.nsecsElapsed() / 1e9;
            writes[round] = app.localChanges() - changesBefore;
            const EmulatorProcess::Serving after = server.serving();
            // The emulator's totals run on through both rounds, so the uploads of a round are the
            // difference between its two readings.
            sent[round] = after.writes - before.writes;
            served[round] = (after.servingNanos - before.servingNanos) / 1e9;
        }
        state.SetIterationTime(seconds[0] + seconds[1]);
        state.counters["empty_s"] = seconds[0];
        state.counters["empty_local_writes"] = static_cast<double>(writes[0]);
        state.counters["empty_uploads"] = static_cast<double>(sent[0]);
        // The emulator's own time serving it, which the import has no part of.
        state.counters["empty_emulator_s"] = served[0];
        // Skips the ratio when there is no import time to divide by. A first sync of 50 s beside
        // an import of 20 s gives 2.5.
        if (g_importSeconds > 0)
            state.counters["empty_over_import"] = seconds[0] / g_importSeconds;
        state.counters["again_s"] = seconds[1];
        state.counters["again_local_writes"] = static_cast<double>(writes[1]);
        state.counters["again_uploads"] = static_cast<double>(sent[1]);
        state.counters["again_emulator_s"] = served[1];
    }
}
BENCHMARK(BM_StartupSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // Both variables are set before the cloud setting is written below, which keeps that setting
    // and the app's data inside the temporary directory.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    SharedKey::cloudSync().set(true);
    benchmark::Initialize(&argc, argv);
    // Runs in order of registration unless told otherwise, so the import comes before the sync
    // that uses its time.
    benchmark::RunSpecifiedBenchmarks();
    std::printf("The second start-up sync (again_*) aims at no local writes and no uploads; the first "
                "(empty_*) at empty_over_import under 3, its time over the import of the same records.\n");
    benchmark::Shutdown();
    return 0;
}
