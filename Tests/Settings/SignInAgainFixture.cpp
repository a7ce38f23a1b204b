/*
 * Builds the app's live objects from the bottom up: emulator, account client, database, document
 * store, collection clients, data manager and sync. The later ones are created inside a dependency
 * scope that already holds the earlier ones, so the steps of SetUp cannot be reordered freely. The
 * result is wiring, a modifier that registers the finished objects and with which the steps create
 * the app's store. TearDown removes the windows and the store first, then lets pending work
 * finish.
 */
#include "SignInAgainFixture.h"

namespace SignInAgain {

void SignInAgainTest::SetUp()
{
    ASSERT_TRUE(emulator.start(0));
    SharedKey::cloudSync().set(true);
    AuthStateManager::Services services;
    services.keychain = KeychainHelper(keychainStore);
    services.service = std::make_shared<AuthService>(AuthConfiguration::emulator(emulator.hostAndPort()),
                                                     keychainSessionStore(services.keychain));
    services.showWarning = [](const LocalizedText&, const std::optional<LocalizedText>&, WarningType) {};
    auth = makeFirebaseAuthClient(std::move(services));

    ModelConfiguration configuration;
    configuration.path = ModelConfiguration::defaultStorePath();
    database = std::make_shared<ModelActorDatabase>(configuration);
    cloud::CloudConfig config;
    config.baseUrl = emulator.baseUrl();
    config.projectID = emulator.options().projectId;
    config.pollInterval = std::chrono::minutes(10); // the listeners stay quiet
    config.requestTimeout = std::chrono::milliseconds(5000);
    config.retryFirst = std::chrono::milliseconds(20);
    config.retryLast = std::chrono::milliseconds(200);
    const CloudAccount account = cloudAccountOf(auth);
    // One outbox serves both the document store and the task client. It lies over the same
    // database as the data manager, so it has to be made after the database.
    const auto outbox = std::make_shared<LocalOutbox>(database);
    documents = cloud::DocumentStore::make(config, account.credentials, outbox);
    // The task client needs the task database, which exists only once the data manager is built,
    // and that in turn is built with the Firestore client. The closure therefore shares an
    // optional that is still empty here and looks into it only when called; a call before the
    // optional is filled would dereference nothing.
    const auto held = heldTasks;
    const LiveTaskFirestoreClient::LocalDatabase localDatabase = [held] { return (**held).services().database; };
    const LiveDocuments live(documents, account);
    firestore = std::make_shared<FirestoreClient>(LiveClients{
        std::make_shared<LiveTaskFirestoreClient>(documents, account, localDatabase, outbox),
        std::make_shared<LiveAreaFirestoreClient>(live), std::make_shared<LivePetFirestoreClient>(live),
        std::make_shared<LiveProjectFirestoreClient>(live), std::make_shared<LiveProjectSectionFirestoreClient>(live),
        std::make_shared<LiveUserInfoFirestoreClient>(live, KeychainHelper(keychainStore))});
    firestore->documentStore = documents;

    const arch::DependencyModifier base = [this](arch::DependencyValues& d) {
        d.set<FirestoreClientProvider>(firestore);
        d.set<FirebaseAuthClientProvider>(auth);
        d.set<KeychainStoreProvider>(keychainStore);
        d.set<arch::BackgroundTasksProvider>(tasks);
        d.set<UserDefaultsManager>(UserDefaultsManager::liveValue());
        d.set<arch::DateProvider>(arch::DateProvider::liveValue());
        d.set<arch::UUIDProvider>(arch::UUIDProvider::liveValue());
        d.set<arch::MainQueueProvider>(arch::MainQueueProvider::liveValue());
        d.set<arch::ContinuousClockProvider>(arch::ContinuousClockProvider::liveValue());
    };
    data = arch::withDependencies(base, [this] { return DataManager(database); });
    *heldTasks = data->taskDB;
    const arch::DependencyModifier stores = [this, base](arch::DependencyValues& d) {
        base(d);
        d.set<SwiftDataProvider>(*data);
    };
    // Services::current() has to run inside the scope, where the data manager is already
    // registered.
    sync = arch::withDependencies(stores, [] { return std::make_shared<SyncManager>(SyncManager::Services::current()); });
    const arch::DependencyModifier withSync = [this, stores](arch::DependencyValues& d) {
        stores(d);
        d.set<SyncManagerProvider>(sync);
    };
    // Both root values are built once and copied into wiring, so a scope made with wiring gets
    // these and does not build its own.
    const RootAccount rootAccount = arch::withDependencies(withSync, [] { return RootAccountProvider::liveValue(); });
    const RootServices rootServices = arch::withDependencies(withSync, [] { return RootServicesProvider::liveValue(); });
    wiring = [withSync, rootAccount, rootServices](arch::DependencyValues& d) {
        withSync(d);
        d.set<RootAccountProvider>(rootAccount);
        d.set<RootServicesProvider>(rootServices);
        d.set<LocalDataWipeProvider>(LocalDataWipeProvider::liveValue());
    };
}

void SignInAgainTest::TearDown()
{
    app.reset();
    store.reset();
    // Background work may still write documents, so it is drained before the flush.
    tasks->drain(5000);
    awaitTask(documents->flush());
    firestore->removeListeners();
    // The task client's closure shares this optional; emptying it lets go of the task database
    // even while the client lives on.
    heldTasks->reset();
}

} // namespace SignInAgain
