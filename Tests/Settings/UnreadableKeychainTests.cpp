// A keychain that cannot be read is not a sign-out: the root, started over a
// real store with tasks and a real account client, deletes nothing, says why,
// and signs in once the kept session can be read again.

#include "SettingsFixture.h"

#include "Data/Cloud/LocalDataWipe.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Navigation/AppFeature/SignIn.h"
#include "Navigation/ContentView.h"
#include "Utilities/UserDefaultsManager.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace SettingsTest;
using KeychainError = KeychainHelper::KeychainError;

QCoro::Task<std::optional<QString>> readUnlessLocked(KeychainStore base, std::shared_ptr<bool> locked, QString name)
{
    if (*locked)
        throw KeychainError::unknown(2, QStringLiteral("the collection is locked"));
    co_return co_await base.read(std::move(name));
}

// An in-memory keychain whose reads fail while `locked` is set.
KeychainStore lockableKeychain(std::shared_ptr<bool> locked)
{
    const KeychainStore base = KeychainStore::inMemory();
    KeychainStore store = base;
    store.read = [base, locked](QString name) { return readUnlessLocked(base, locked, std::move(name)); };
    return store;
}

class UnreadableKeychainTest : public SettingsFixture {
protected:
    const QStringList taskIDs{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3")};
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    // Fires when the test lets the secret service "appear" on the bus.
    QTimer secretServiceAppears;

    void SetUp() override
    {
        SettingsFixture::SetUp();
        for (const QString& id : taskIDs)
            awaitTask(data.database->insertTask(task(id)));
        awaitTask(data.database->save());
        secretServiceAppears.setSingleShot(true);
    }

    // The ids of the tasks in the store file, read back through a connection of its own.
    QStringList storedTaskIDs() const
    {
        ModelConfiguration configuration;
        configuration.path = ModelConfiguration::defaultStorePath();
        const auto reopened = std::make_shared<ModelActorDatabase>(configuration);
        QStringList ids;
        for (const TaskDo& stored : awaitTask(reopened->fetchAllTasks()))
            ids << stored.id;
        ids.sort();
        return ids;
    }

    // An account client as the app makes it, its session kept in `keychain`.
    std::shared_ptr<FirebaseAuthClient> clientOver(KeychainStore keychain)
    {
        AuthStateManager::Services services;
        services.keychain = KeychainHelper(keychain);
        services.service = std::make_shared<AuthService>(AuthConfiguration::emulator(emulator.hostAndPort()),
                                                         keychainSessionStore(services.keychain));
        services.showWarning = [](const LocalizedText&, const std::optional<LocalizedText>&, WarningType) {};
        return makeFirebaseAuthClient(std::move(services));
    }

    // The root store of the app over `client`, the real wipe of the store and
    // recording stand-ins of the sync and the other start-up work.
    arch::Store<AppFeature> rootStore(std::shared_ptr<FirebaseAuthClient> client, bool liveBusWatch)
    {
        const RootAccount live = arch::withDependencies(
            [client](arch::DependencyValues& d) { d.set<FirebaseAuthClientProvider>(client); },
            [] { return RootAccountProvider::liveValue(); });
        RootAccount account = live;
        if (!liveBusWatch)
            account.secretServiceAppeared = [timer = &secretServiceAppears]() -> QCoro::Task<bool> {
                co_await qCoro(timer, &QTimer::timeout);
                co_return true;
            };
        RootServices services;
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
        services.deleteAllLocalData = [calls = calls, data = data]() -> QCoro::Task<> {
            calls->append(QStringLiteral("deleteAllLocalData"));
            co_await wipeLocalDataAfterSignOut(nullptr, data);
        };
        services.fetchCloudUserInfo = []() -> QCoro::Task<std::optional<UserInfo>> { co_return std::nullopt; };
        services.updateUserInfo = [](UserInfo) -> QCoro::Task<> { co_return; };
        services.fetchDaySummary = []() -> QCoro::Task<DaySummary> { throw std::runtime_error("none"); };
        UserDefaultsManager defaults;
        defaults.saveValue = [](UserDefaultsKeys, std::optional<QVariant>) {};
        defaults.retrieveValue = [](UserDefaultsKeys) -> std::optional<QVariant> { return std::nullopt; };
        defaults.removeValue = [](UserDefaultsKeys) {};
        return arch::Store<AppFeature>(AppFeature::State{}, [this, client, account, services, defaults](arch::DependencyValues& d) {
            install(d);
            d.set<FirebaseAuthClientProvider>(client);
            d.set<RootAccountProvider>(account);
            d.set<RootServicesProvider>(services);
            d.set<UserDefaultsManager>(defaults);
        });
    }

    // Signs up through a client over `keychain` and keeps the user's recovery code there.
    void signUpKeptIn(KeychainStore keychain)
    {
        const std::shared_ptr<FirebaseAuthClient> first = clientOver(keychain);
        ASSERT_TRUE(awaitTask(first->createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"))));
        awaitTask(KeychainHelper(keychain).saveRecoveryCode(QStringLiteral("RECOVERY"), first->authState->user().id));
    }
};

// A locked keychain at start: the page says so and why, nothing is deleted;
// once it opens and the secret service appears, the user is signed in with every task.
TEST_F(UnreadableKeychainTest, ALockedKeychainDeletesNothingAndSignsInOnceReadable)
{
    auto locked = std::make_shared<bool>(false);
    const KeychainStore keychain = lockableKeychain(locked);
    signUpKeptIn(keychain);
    *locked = true; // the next start finds the keychain locked

    arch::Store<AppFeature> store = rootStore(clientOver(keychain), false);
    auto view = std::make_unique<ContentView>(store);
    view->resize(1000, 600);
    view->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->content() == ContentView::Content::accountUnavailable; }));
    ASSERT_TRUE(view->accountUnavailableReason());
    EXPECT_TRUE(view->accountUnavailableReason()->text().contains(QStringLiteral("the collection is locked")))
        << view->accountUnavailableReason()->text().toStdString();
    ASSERT_TRUE(SharedKey::warning().value().has_value());
    EXPECT_EQ(SharedKey::warning().value()->title.key, QStringLiteral("The keychain could not be opened"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->retryReadingAccountButton()->isVisible(); }));
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents(); // the page's layout runs before the picture
    EXPECT_TRUE(view->retryReadingAccountButton()->geometry().top() > 100) << "the page is laid out";
    TestSupport::saveScreenshot(view.get(), QStringLiteral("MainWindow-accountUnavailable"));
    ASSERT_TRUE(tasks->drain());
    EXPECT_FALSE(calls->contains(QStringLiteral("deleteAllLocalData")));
    EXPECT_EQ(storedTaskIDs(), taskIDs);

    // "Try Again" while still locked: the same page, still nothing deleted.
    const int reads = calls->size();
    QTest::mouseClick(view->retryReadingAccountButton(), Qt::LeftButton);
    ASSERT_TRUE(tasks->drain());
    EXPECT_EQ(view->content(), ContentView::Content::accountUnavailable);
    EXPECT_EQ(calls->size(), reads);
    EXPECT_EQ(storedTaskIDs(), taskIDs);

    // The two columns need services this test does not stand up: the window goes first.
    view.reset();
    *locked = false;
    secretServiceAppears.start(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return calls->contains(QStringLiteral("startSync")); }));
    EXPECT_TRUE(store.state().onboardingComplete);
    ASSERT_TRUE(store.state().authState);
    EXPECT_TRUE(isSignedIn(*store.state().authState));
    EXPECT_EQ(ContentView::contentFor(store.state()), ContentView::Content::twoColumns);
    ASSERT_TRUE(tasks->drain());
    EXPECT_EQ(store.state().authState->user.email, QStringLiteral("ada@example.com"));
    EXPECT_FALSE(calls->contains(QStringLiteral("deleteAllLocalData")));
    EXPECT_EQ(storedTaskIDs(), taskIDs);
}

// The live keychain over a session bus that does not exist: nothing is
// deleted, the page tells why, and with no bus to watch nothing loops.
TEST_F(UnreadableKeychainTest, NoSessionBusDeletesNothing)
{
    // Before the keychain's first connection in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velbin-test-bus");
    arch::Store<AppFeature> store = rootStore(clientOver(KeychainStore::secretService()), true);
    ContentView view(store);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.content() == ContentView::Content::accountUnavailable; }));
    EXPECT_FALSE(view.accountUnavailableReason()->text().isEmpty());
    ASSERT_TRUE(tasks->drain());
    EXPECT_FALSE(calls->contains(QStringLiteral("deleteAllLocalData")));
    EXPECT_EQ(storedTaskIDs(), taskIDs);
}

} // namespace
