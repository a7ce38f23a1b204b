// The start-up sync of an account (5,000 tasks, 50 areas, 50 projects, 50
// sections, its pet store and user record) through the live clients against
// the emulator on loopback: into an empty store, and again after a restart
// over the store that already holds it all, where nothing should be written
// locally nor uploaded.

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
#include "Data/LocalStore/Database/DataManager.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Data/Sync/SyncManager.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Platform/Cloud/DocumentStore.h"
#include "Utilities/KeychainHelper.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int taskCount = 5000;
constexpr int recordCount = 50;
const QString owner = QStringLiteral("bench");
const QString recoveryCode = QStringLiteral("benchmark recovery code");
const QString seededTime = QStringLiteral("2026-01-01T00:00:00Z");

QTemporaryDir* g_dir = nullptr;

template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        result = co_await task;
        done = true;
    };
    auto running = body();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return std::move(*result);
}

void run(QCoro::Task<> task)
{
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    run(wrapped(std::move(task)));
}

// One start of the app over a store file: its live clients and its sync.
struct App {
    std::shared_ptr<ModelActorDatabase> database;
    std::shared_ptr<cloud::DocumentStore> store;
    std::shared_ptr<FirestoreClient> firestore;
    std::shared_ptr<std::optional<DataManager>> data = std::make_shared<std::optional<DataManager>>();
    std::shared_ptr<SyncManager> sync;

    App(const CloudEmulator& emulator, const QString& token, const QString& file)
    {
        ModelConfiguration configuration;
        configuration.path = file;
        database = std::make_shared<ModelActorDatabase>(configuration);
        cloud::CloudConfig config;
        config.baseUrl = emulator.baseUrl();
        config.projectID = emulator.options().projectId;
        config.pollInterval = std::chrono::hours(1);
        CloudAccount account;
        account.credentials = [token](bool) -> QCoro::Task<cloud::CloudCredentials> {
            co_return cloud::CloudCredentials{owner, token};
        };
        account.recoveryCode = []() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(recoveryCode);
        };
        store = cloud::DocumentStore::make(config, account.credentials, std::make_shared<LocalOutbox>(database));
        const auto holder = data;
        const FirestoreClient::LocalTasks localTasks = [holder] { return (*holder)->taskDB; };
        const LiveDocuments documents(store, account);
        const KeychainHelper keychain(KeychainStore::inMemory());
        firestore = std::make_shared<FirestoreClient>(
            std::make_shared<LiveTaskFirestoreClient>(store, account, localTasks),
            std::make_shared<LiveAreaFirestoreClient>(documents), std::make_shared<LivePetFirestoreClient>(documents),
            std::make_shared<LiveProjectFirestoreClient>(documents),
            std::make_shared<LiveProjectSectionFirestoreClient>(documents),
            std::make_shared<LiveUserInfoFirestoreClient>(documents, keychain), localTasks);
        arch::withDependencies(
            [&](arch::DependencyValues& d) {
                d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
                d.set<KeychainStoreProvider>(KeychainStore::inMemory());
                d.set<FirestoreClientProvider>(firestore);
            },
            [&] {
                *data = DataManager(database);
                const DataManager manager = **data;
                FirestoreSync::Services services = arch::withDependencies(
                    [&](arch::DependencyValues& d) { d.set<SwiftDataProvider>(manager); },
                    [] { return FirestoreSync::Services::current(); });
                sync = std::make_shared<SyncManager>(
                    SyncManager::Services{std::make_shared<FirestoreSync>(std::move(services)), [] {}});
            });
    }
    ~App()
    {
        firestore->removeListeners();
        sync.reset();
        data->reset(); // the stores hold this app's client
    }
    qint64 localChanges()
    {
        return run(ModelActorDatabase::awaited(
            database->run<qint64>([](sql::Connection& c) { return c.scalar("SELECT total_changes()"); })));
    }
};

void seed(CloudEmulator& emulator, const QString& collection, const QString& id, const cloud::FieldMap& fields)
{
    const QString json = QString::fromUtf8(QJsonDocument(cloud::fieldsToRest(fields)).toJson(QJsonDocument::Compact));
    emulator.database().query(QStringLiteral("INSERT INTO documents VALUES (?, ?, ?, ?, ?, ?, ?)"),
                              {emulator.options().projectId, collection, id, json, owner, seededTime, seededTime});
}

// The account's documents as another device left them: encrypted, in step,
// in the form the stores keep (areas counted from 1 after "No Area", each
// area's projects from 0, the pet store owning its dog); otherwise the first
// load renumbers them and sends every one that moved.
void seedAccount(CloudEmulator& emulator)
{
    emulator.database().query(QStringLiteral("BEGIN"));
    for (int i = 0; i < recordCount; ++i) {
        Area area(Area::Arguments{.color = "#00FF00", .userID = owner, .icon = "folder",
                                  .id = QStringLiteral("A%1").arg(i), .index = i + 1,
                                  .title = QStringLiteral("Area %1").arg(i)});
        area.hadChanges = false;
        area.encrypt(recoveryCode);
        seed(emulator, "areas", area.id, LiveAreaFirestoreClient::encode(area));
        Project project(Project::Arguments{.areaID = area.id, .color = "#FF0000", .userID = owner, .icon = "star",
                                           .id = QStringLiteral("P%1").arg(i), .index = 0, .notes = "Notes",
                                           .title = QStringLiteral("Project %1").arg(i)});
        project.hadChanges = false;
        project.encrypt(recoveryCode);
        seed(emulator, "projects", project.id, LiveProjectFirestoreClient::encode(project));
        ProjectSection section(ProjectSection::Arguments{.userID = owner, .color = "#0000FF",
                                                         .id = QStringLiteral("S%1").arg(i), .index = 0,
                                                         .projectID = project.id,
                                                         .title = QStringLiteral("Section %1").arg(i)});
        section.encrypt(recoveryCode);
        seed(emulator, "projectSections", section.id, LiveProjectSectionFirestoreClient::encode(section));
    }
    for (int i = 0; i < taskCount; ++i) {
        const QString project = QStringLiteral("P%1").arg(i % recordCount);
        TaskDo task(TaskDo::Arguments{.creationDate = Date(800000000.0 + i), .id = QStringLiteral("T%1").arg(i),
                                      .index = i / recordCount, .notes = QStringLiteral("Notes of task %1").arg(i),
                                      .projectID = project, .sectionID = QStringLiteral("S%1").arg(i % recordCount),
                                      .title = QStringLiteral("Task %1").arg(i)});
        task.userID = owner;
        task.hadChanges = false;
        task.encrypt(recoveryCode);
        seed(emulator, "tasks", task.id, TaskDocument::encode(task));
    }
    PetStore pet = PetStore::starting();
    pet.id = QStringLiteral("PET");
    pet.userID = owner;
    pet.ownedPetsNames.insert(QStringLiteral("dog"), QString());
    pet.hadChanges = false;
    seed(emulator, "petStores", pet.id, LivePetFirestoreClient::encode(pet));
    UserInfo user = UserInfo::empty();
    user.id = user.userID = owner;
    user.memberSince = Date(800000000.0);
    seed(emulator, "users", owner, LiveUserInfoFirestoreClient::encode(user));
    emulator.database().query(QStringLiteral("COMMIT"));
}

qint64 uploads(CloudEmulator& emulator)
{
    return emulator.database()
        .query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE updateTime <> ?"), {seededTime})[0][0]
        .toLongLong();
}

void BM_StartupSync(benchmark::State& state)
{
    for (auto _ : state) {
        CloudEmulator emulator;
        emulator.database().query(QStringLiteral("INSERT INTO accounts (uid, email, created_at, last_login_at) "
                                                 "VALUES ('bench', 'b@x', 0, 0)"));
        const QString token = emulator.signIdToken(owner, QJsonObject());
        emulator.start(0);
        seedAccount(emulator);
        const QString file = g_dir->filePath(QStringLiteral("startup%1.sqlite").arg(state.iterations()));

        double seconds[2] = {0, 0};
        qint64 writes[2] = {0, 0};
        qint64 sent[2] = {0, 0};
        for (int round = 0; round < 2; ++round) {
            App app(emulator, token, file);
            const qint64 changesBefore = app.localChanges();
            const qint64 uploadsBefore = uploads(emulator);
            QElapsedTimer timer;
            timer.start();
            run(app.sync->sync());
            run(app.store->flush());
            seconds[round] = timer.nsecsElapsed() / 1e9;
            writes[round] = app.localChanges() - changesBefore;
            sent[round] = uploads(emulator) - uploadsBefore;
        }
        state.SetIterationTime(seconds[0] + seconds[1]);
        state.counters["empty_s"] = seconds[0];
        state.counters["empty_local_writes"] = static_cast<double>(writes[0]);
        state.counters["empty_uploads"] = static_cast<double>(sent[0]);
        state.counters["again_s"] = seconds[1];
        state.counters["again_local_writes"] = static_cast<double>(writes[1]);
        state.counters["again_uploads"] = static_cast<double>(sent[1]);
    }
}
BENCHMARK(BM_StartupSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    std::printf("The second start-up sync (again_*) aims at no local writes and no uploads.\n");
    benchmark::Shutdown();
    return 0;
}
