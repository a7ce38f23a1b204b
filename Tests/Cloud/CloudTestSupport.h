#pragma once

#include "cloud-emulator/CloudEmulator.h"

#include "Data/Cloud/CloudAccount.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LiveAreaFirestoreClient.h"
#include "Data/Cloud/LivePetFirestoreClient.h"
#include "Data/Cloud/LiveProjectFirestoreClient.h"
#include "Data/Cloud/LiveProjectSectionFirestoreClient.h"
#include "Data/Cloud/LiveTaskFirestoreClient.h"
#include "Data/Cloud/LiveUserInfoFirestoreClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Data/Sync/SyncManager.h"
#include "Platform/Cloud/DocumentStore.h"
#include "Support/TestEnvironment.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

namespace CloudTest {

// Runs the task on the event loop and gives its result or rethrows its error.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            result = co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = run();
    if (!TestSupport::waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task, int timeoutMs = 10000)
{
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    await(wrapped(std::move(task)), timeoutMs);
}

// The error a task throws, or none.
template <typename E, typename T>
std::optional<E> errorOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

// Who is signed in on a device; tests change it between calls.
struct SignIn {
    QString userID;
    QString token;
    int refreshes = 0;
    std::function<QString()> refreshed; // the token a refresh gives (none: the same)
};

inline cloud::CredentialsSource credentialsOf(std::shared_ptr<SignIn> signIn)
{
    return [signIn](bool forceRefresh) -> QCoro::Task<cloud::CloudCredentials> {
        if (forceRefresh) {
            ++signIn->refreshes;
            if (signIn->refreshed)
                signIn->token = signIn->refreshed();
        }
        co_return cloud::CloudCredentials{signIn->userID, signIn->token};
    };
}

// One app: its store file, document store, live task client and task store.
struct Device {
    std::shared_ptr<SignIn> signIn = std::make_shared<SignIn>();
    std::shared_ptr<std::optional<QString>> recoveryCode = std::make_shared<std::optional<QString>>();
    std::shared_ptr<ModelActorDatabase> database;
    std::shared_ptr<cloud::DocumentStore> store;
    std::shared_ptr<LiveTaskFirestoreClient> tasks;
    std::shared_ptr<LiveAreaFirestoreClient> areas;
    std::shared_ptr<LivePetFirestoreClient> pets;
    std::shared_ptr<LiveProjectFirestoreClient> projects;
    std::shared_ptr<LiveProjectSectionFirestoreClient> sections;
    std::shared_ptr<LiveUserInfoFirestoreClient> users;
    // This device's keychain, and the recovery codes the user client made the sign-in state's.
    KeychainHelper keychain{KeychainStore::inMemory()};
    std::shared_ptr<QStringList> restoredCodes = std::make_shared<QStringList>();
    std::shared_ptr<FirestoreClient> firestore;
    std::shared_ptr<std::optional<TaskDatabase>> held = std::make_shared<std::optional<TaskDatabase>>();
    std::vector<QString> writeFailures;

    Device(const QString& storeFile, cloud::CloudConfig config)
    {
        ModelConfiguration configuration;
        configuration.path = storeFile;
        database = std::make_shared<ModelActorDatabase>(configuration);
        CloudAccount account;
        account.credentials = credentialsOf(signIn);
        const auto code = recoveryCode;
        account.recoveryCode = [code]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(*code); }; // a copy: QCoro moves what co_return names
        const auto outbox = std::make_shared<LocalOutbox>(database);
        store = cloud::DocumentStore::make(config, account.credentials, outbox);
        store->setWriteFailureHandler(
            [this](const QString& path, const cloud::DocumentStoreError&) { writeFailures.push_back(path); });
        const auto holder = held;
        const auto localDatabase = [holder] { return (**holder).services().database; };
        const auto restored = restoredCodes;
        account.setRecoveryCode = [restored](std::optional<QString> code) -> QCoro::Task<> {
            restored->append(code.value_or(QString()));
            co_return;
        };
        tasks = std::make_shared<LiveTaskFirestoreClient>(store, account, localDatabase, outbox);
        const LiveDocuments documents(store, account);
        areas = std::make_shared<LiveAreaFirestoreClient>(documents);
        pets = std::make_shared<LivePetFirestoreClient>(documents);
        projects = std::make_shared<LiveProjectFirestoreClient>(documents);
        sections = std::make_shared<LiveProjectSectionFirestoreClient>(documents);
        users = std::make_shared<LiveUserInfoFirestoreClient>(documents, keychain);
        firestore = std::make_shared<FirestoreClient>(LiveClients{tasks, areas, pets, projects, sections, users});
        const auto client = firestore;
        *held = arch::withDependencies([client](arch::DependencyValues& d) { d.set<FirestoreClientProvider>(client); },
                                       [&] { return TaskDatabase(TaskDatabase::Services::current(database)); });
    }
    ~Device()
    {
        // A send in flight keeps the store alive after the device: it must not report here.
        store->setWriteFailureHandler({});
        tasks->removeListener();
        held->reset(); // the task store holds this device's client
    }

    TaskDatabase& taskDB() { return **held; }
    void signInAs(const QString& uid, const QString& token, const QString& code)
    {
        signIn->userID = uid;
        signIn->token = token;
        *recoveryCode = code;
    }
    QList<TaskDo> storedTasks() { return await(database->fetchTasks()); }
};

// The emulator with accounts made directly in its store.
struct Emulator {
    std::unique_ptr<CloudEmulator> server;
    QString dataFile;

    explicit Emulator(QString file = QString()) : dataFile(std::move(file)) { make(); }

    void make()
    {
        CloudEmulator::Options options;
        if (!dataFile.isEmpty())
            options.dataFile = dataFile;
        server = std::make_unique<CloudEmulator>(options);
    }
    // A token for a new account.
    QString account(const QString& uid)
    {
        server->database().query(QStringLiteral("INSERT OR IGNORE INTO accounts (uid, email, created_at, last_login_at) "
                                                "VALUES (?, ?, 0, 0)"),
                                 {uid, uid + QStringLiteral("@example.com")});
        return server->signIdToken(uid, QJsonObject());
    }
    cloud::CloudConfig config() const
    {
        cloud::CloudConfig config;
        config.baseUrl = server->baseUrl();
        config.projectID = server->options().projectId;
        config.pollInterval = std::chrono::minutes(10); // polls come when a test asks
        config.requestTimeout = std::chrono::milliseconds(3000);
        config.retryFirst = std::chrono::milliseconds(20);
        config.retryLast = std::chrono::milliseconds(200);
        config.warnAfterAttempts = 3;
        return config;
    }
    // Puts a document straight into the emulator's store (a shared one has no owner).
    void putDocument(const QString& collection, const QString& id, const cloud::FieldMap& fields,
                     const QString& owner = QString())
    {
        const QByteArray json = QJsonDocument(cloud::fieldsToRest(fields)).toJson(QJsonDocument::Compact);
        server->database().query(QStringLiteral("INSERT OR REPLACE INTO documents (project, collection, id, fields, "
                                                "owner, createTime, updateTime) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                 {server->options().projectId, collection, id, QString::fromUtf8(json), owner,
                                  QStringLiteral("2026-01-01T00:00:00.000000000Z"),
                                  QStringLiteral("2026-01-01T00:00:00.000000000Z")});
    }
    // The stored fields JSON of a document, or empty.
    QByteArray storedFields(const QString& collection, const QString& id)
    {
        const auto rows = server->database().query(
            QStringLiteral("SELECT fields FROM documents WHERE collection = ? AND id = ?"), {collection, id});
        return rows.empty() ? QByteArray() : rows[0][0].toByteArray();
    }
};

#ifdef VELBIN_CLOUD_EMULATOR
// The emulator program in a process of its own, on a port of its own, its
// data in a file: accounts are made in the file before it starts.
struct EmulatorProcess {
    QString dataFile;
    QString project;
    quint16 port = 0;
    std::unique_ptr<QProcess> process;

    explicit EmulatorProcess(QString file) : dataFile(std::move(file))
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            port = probe.serverPort();
    }
    ~EmulatorProcess() { stop(); }

    // A token for a new account (only while the program is not running).
    QString account(const QString& uid)
    {
        Emulator made(dataFile);
        project = made.server->options().projectId;
        return made.account(uid);
    }
    // Starts the program and waits for it to listen.
    bool start()
    {
        process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VELBIN_CLOUD_EMULATOR),
                       {QStringLiteral("--data"), dataFile, QStringLiteral("--port"), QString::number(port),
                        QStringLiteral("--project"), project});
        if (!process->waitForStarted(30000))
            return false;
        QByteArray said;
        return TestSupport::waitUntil([&] {
            process->waitForReadyRead(50);
            said += process->readAllStandardOutput();
            return said.contains("listening") || process->state() == QProcess::NotRunning;
        }, 60000) && process->state() == QProcess::Running;
    }
    // Ends the program (the server goes away at once, as a lost network does).
    void stop()
    {
        if (!process || process->state() == QProcess::NotRunning)
            return;
        process->kill();
        process->waitForFinished(30000);
    }
    cloud::CloudConfig config() const
    {
        cloud::CloudConfig config;
        config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        config.projectID = project;
        config.pollInterval = std::chrono::minutes(10); // polls come when a test asks
        config.requestTimeout = std::chrono::milliseconds(5000);
        config.retryFirst = std::chrono::milliseconds(20);
        config.retryLast = std::chrono::milliseconds(200);
        config.warnAfterAttempts = 3;
        return config;
    }
};
#endif

// A device with the whole local store and its sync over the live clients.
struct SyncedDevice {
    std::unique_ptr<Device> device;
    DataManager data;
    std::shared_ptr<FirestoreSync> cloud;
    std::shared_ptr<SyncManager> sync;

    explicit SyncedDevice(std::unique_ptr<Device> made)
        : device(std::move(made)),
          data(arch::withDependencies(
              [this](arch::DependencyValues& d) { d.set<FirestoreClientProvider>(device->firestore); },
              [this] { return DataManager(device->database); }))
    {
        FirestoreSync::Services services = arch::withDependencies(
            [this](arch::DependencyValues& d) {
                d.set<FirestoreClientProvider>(device->firestore);
                d.set<SwiftDataProvider>(data);
            },
            [] { return FirestoreSync::Services::current(); });
        cloud = std::make_shared<FirestoreSync>(std::move(services));
        sync = std::make_shared<SyncManager>(SyncManager::Services{cloud, [] {}});
    }
    ~SyncedDevice()
    {
        settle();
        // Nothing left in flight when the emulator goes (it would wait for the connection).
        await(device->store->flush());
        cloud.reset(); // its listeners go with it
    }

    void runSync() { await(sync->sync(), 20000); }
    bool settle() { return cloud->services().tasks->drain(5000); }
    const std::shared_ptr<ModelActorDatabase>& db() const { return device->database; }
};

inline TaskDo task(const QString& id, const QString& title, const QString& notes = QString())
{
    TaskDo t(TaskDo::Arguments{.creationDate = Date(800000000.25), .id = id, .notes = notes, .projectID = "inbox",
                               .sectionID = "inbox", .title = title});
    t.startDate = Date(800003600.5);
    t.recurrence = Recurrence(RecurrenceType::weekly, 2, {"Monday", "Friday"});
    t.priority = 2;
    return t;
}

} // namespace CloudTest
