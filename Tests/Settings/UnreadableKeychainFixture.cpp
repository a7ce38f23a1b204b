/*
 * Builds app stores over a keychain that the test chooses, with a live account client against the
 * emulator and root services that mostly just note their calls. A test passes its keychain to
 * clientOver and the client to rootStore; signUpKeptIn first leaves an account behind in a
 * keychain. The recorded calls and the timer that announces the secret service are shared between
 * the fixture and the stores it makes.
 */
#include "UnreadableKeychainFixture.h"

namespace UnreadableKeychain {

void UnreadableKeychainTest::SetUp()
{
    SettingsFixture::SetUp();
    for (const QString& id : taskIDs)
        awaitTask(data.database->insertTask(task(id)));
    awaitTask(data.database->save());
    // One start of the timer gives one timeout, so the service is announced once for each start.
    secretServiceAppears.setSingleShot(true);
}

// Each call makes a separate account service and session store. Apart from the emulator, two
// clients have in common only the keychain passed in, much like two runs of the program.
std::shared_ptr<FirebaseAuthClient> UnreadableKeychainTest::clientOver(KeychainStore keychain)
{
    AuthStateManager::Services services;
    services.keychain = KeychainHelper(keychain);
    services.service = std::make_shared<AuthService>(AuthConfiguration::emulator(emulator.hostAndPort()),
                                                     keychainSessionStore(services.keychain));
    services.showWarning = [](const LocalizedText&, const std::optional<LocalizedText>&, WarningType) {};
    return makeFirebaseAuthClient(std::move(services));
}

arch::Store<AppFeature> UnreadableKeychainTest::rootStore(std::shared_ptr<FirebaseAuthClient> client, bool liveBusWatch)
{
    const RootAccount live = arch::withDependencies(
        [client](arch::DependencyValues& d) { d.set<FirebaseAuthClientProvider>(client); },
        [] { return RootAccountProvider::liveValue(); });
    RootAccount account = live;
    // Without the live watch, the test decides when the secret service appears by starting the
    // timer. Only a timeout that comes while the coroutine is waiting counts. The timer is held by
    // plain pointer, so the store must not outlive the fixture.
    if (!liveBusWatch)
        account.secretServiceAppeared = [timer = &secretServiceAppears]() -> QCoro::Task<bool> {
            co_await qCoro(timer, &QTimer::timeout);
            co_return true;
        };
    RootServices services;
    // The recorders copy the pointer to the list, so they all append to the one that the test
    // reads, in the order of the calls.
    auto record = [calls = calls](QString name) -> std::function<QCoro::Task<>()> {
        return [calls, name]() -> QCoro::Task<> {
            calls->append(name);
            co_return;
        };
    };
    services.startSync = record(QStringLiteral("startSync"));
    services.checkForPetStore = record(QStringLiteral("checkForPetStore"));
    services.generateDaySummary = record(QStringLiteral("generateDaySummary"));
    services.updateBadges = record(QStringLiteral("updateBadges"));
    services.markLocalSyncFinished = [] {};
    // This one also does the real wipe. Its name is noted before the wipe, so finding it in the
    // list means that the wipe was begun, not that it has ended.
    services.deleteAllLocalData = [calls = calls, data = data]() -> QCoro::Task<> {
        calls->append(QStringLiteral("deleteAllLocalData"));
        co_await wipeLocalDataAfterSignOut(nullptr, data);
    };
    services.fetchCloudUserInfo = []() -> QCoro::Task<std::optional<UserInfo>> { co_return std::nullopt; };
    services.updateUserInfo = [](UserInfo) -> QCoro::Task<> { co_return; };
    services.fetchDaySummary = []() -> QCoro::Task<DaySummary> { throw std::runtime_error("none"); };
    UserDefaultsManager defaults;
    // Saved values are dropped and reads find nothing, so no setting passes from one store to the
    // next.
    defaults.saveValue = [](UserDefaultsKeys, std::optional<QVariant>) {};
    defaults.retrieveValue = [](UserDefaultsKeys) -> std::optional<QVariant> { return std::nullopt; };
    defaults.removeValue = [](UserDefaultsKeys) {};
    return arch::Store<AppFeature>(AppFeature::State{}, [this, client, account, services, defaults](arch::DependencyValues& d) {
        // The fixture's general dependencies go in first, so that the ones set after them take
        // precedence.
        install(d);
        d.set<FirebaseAuthClientProvider>(client);
        d.set<RootAccountProvider>(account);
        d.set<RootServicesProvider>(services);
        d.set<UserDefaultsManager>(defaults);
    });
}

void UnreadableKeychainTest::signUpKeptIn(KeychainStore keychain)
{
    // The client lives only in this function; what stays is the account in the emulator and what
    // was written to the keychain.
    const std::shared_ptr<FirebaseAuthClient> first = clientOver(keychain);
    ASSERT_TRUE(awaitTask(first->createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"))));
    awaitTask(KeychainHelper(keychain).saveRecoveryCode(QStringLiteral("RECOVERY"), first->authState->user().id));
}

} // namespace UnreadableKeychain
