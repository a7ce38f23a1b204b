// Signing out on the Profile page and logging in again on the onboarding
// form, in one run of the program: over the real store file, the live cloud
// clients, the account service and document database of the local emulator,
// and the app's own windows. The pages show the account's data again, read
// from the store file that the sync filled from the cloud.

#include "App/SettingsWindow.h"
#include "App/VelbinApp.h"
#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Components/Buttons/VelButton.h"
#include "Data/Cloud/Authentication/CloudAccountOfAuth.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LiveAreaFirestoreClient.h"
#include "Data/Cloud/LivePetFirestoreClient.h"
#include "Data/Cloud/LiveProjectFirestoreClient.h"
#include "Data/Cloud/LiveProjectSectionFirestoreClient.h"
#include "Data/Cloud/LiveTaskFirestoreClient.h"
#include "Data/Cloud/LiveUserInfoFirestoreClient.h"
#include "Data/Cloud/LocalDataWipe.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Data/Sync/SyncManager.h"
#include "Models/SharedKeys.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Navigation/ContentView.h"
#include "Navigation/DetailColumn.h"
#include "Navigation/Sidebar/SidebarButton.h"
#include "Navigation/Sidebar/SidebarView.h"
#include "Onboarding/OnboardingComponents.h"
#include "Onboarding/OnboardingView.h"
#include "Platform/Auth/AuthService.h"
#include "Platform/Cloud/DocumentStore.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Settings/ProfileView.h"
#include "Settings/SettingsView.h"
#include "Settings/SettingsWidgets.h"
#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"
#include "Utilities/AwaitTask.h"
#include "Utilities/UserDefaultsManager.h"
#include "cloud-emulator/CloudEmulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString email = QStringLiteral("ada@example.com");
const QString password = QStringLiteral("secret-pass-1");
const QString code = QStringLiteral("RECOVERY-CODE-OF-ADA");

// The app over the emulator as the program wires it, with an in-memory keychain.
class SignInAgainTest : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    CloudEmulator emulator;
    KeychainStore keychainStore = KeychainStore::inMemory();
    std::shared_ptr<arch::BackgroundTasks> tasks = std::make_shared<arch::BackgroundTasks>();
    std::shared_ptr<ModelActorDatabase> database;
    std::shared_ptr<FirebaseAuthClient> auth;
    std::shared_ptr<cloud::DocumentStore> documents;
    std::shared_ptr<FirestoreClient> firestore;
    std::shared_ptr<std::optional<TaskDatabase>> heldTasks = std::make_shared<std::optional<TaskDatabase>>();
    std::optional<DataManager> data;
    std::shared_ptr<SyncManager> sync;
    arch::DependencyModifier wiring;
    std::optional<arch::Store<AppFeature>> store;
    std::unique_ptr<VelbinApp> app;

    void SetUp() override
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
        documents = cloud::DocumentStore::make(config, account.credentials, std::make_shared<LocalOutbox>(database));
        const auto held = heldTasks;
        const FirestoreClient::LocalTasks localTasks = [held] { return **held; };
        const LiveDocuments live(documents, account);
        firestore = std::make_shared<FirestoreClient>(
            std::make_shared<LiveTaskFirestoreClient>(documents, account, localTasks),
            std::make_shared<LiveAreaFirestoreClient>(live), std::make_shared<LivePetFirestoreClient>(live),
            std::make_shared<LiveProjectFirestoreClient>(live), std::make_shared<LiveProjectSectionFirestoreClient>(live),
            std::make_shared<LiveUserInfoFirestoreClient>(live, KeychainHelper(keychainStore)), localTasks);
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
        sync = arch::withDependencies(stores, [] { return std::make_shared<SyncManager>(SyncManager::Services::current()); });
        const arch::DependencyModifier withSync = [this, stores](arch::DependencyValues& d) {
            stores(d);
            d.set<SyncManagerProvider>(sync);
        };
        const RootAccount rootAccount = arch::withDependencies(withSync, [] { return RootAccountProvider::liveValue(); });
        const RootServices rootServices = arch::withDependencies(withSync, [] { return RootServicesProvider::liveValue(); });
        wiring = [withSync, rootAccount, rootServices](arch::DependencyValues& d) {
            withSync(d);
            d.set<RootAccountProvider>(rootAccount);
            d.set<RootServicesProvider>(rootServices);
            d.set<LocalDataWipeProvider>(LocalDataWipeProvider::liveValue());
        };
    }

    void TearDown() override
    {
        app.reset();
        store.reset();
        tasks->drain(5000);
        awaitTask(documents->flush());
        firestore->removeListeners();
        heldTasks->reset();
    }

    // The account with its record, an area, a project in it and an inbox task,
    // kept in the cloud and in this computer's store, as an earlier session left them.
    void earlierSession()
    {
        arch::DependencyScope scope(arch::derivedDependencies(wiring));
        ASSERT_TRUE(awaitTask(auth->createAccount(email, password)));
        const QString uid = auth->authState->user().id;
        const KeychainHelper keychain(keychainStore);
        awaitTask(keychain.save(password, uid));
        awaitTask(keychain.saveRecoveryCode(code, uid));
        UserInfo user(QMap<QString, bool>{}, 0, email, true, uid, Date::now(), QStringLiteral("Ada"), code,
                      QStringLiteral("Ada"));
        awaitTask(data->userDB.saveUserInfo(user));
        Area home(Area::Arguments{.id = QStringLiteral("A1"), .index = 1, .isExpanded = true, .title = QStringLiteral("Home")});
        awaitTask(data->areaDB.addArea(home));
        Project garden(Project::Arguments{.areaID = QStringLiteral("A1"), .id = QStringLiteral("P1"), .index = 0,
                                          .title = QStringLiteral("Garden")});
        awaitTask(data->projectDB.addProject(garden));
        TaskDo::Arguments water;
        water.id = QStringLiteral("T1");
        water.title = QStringLiteral("Water the plants");
        water.projectID = water.sectionID = Project::inboxID;
        awaitTask(data->taskDB.addTask(water.id, TaskDo(water), Project::inboxID, false));
        ASSERT_TRUE(awaitTask(documents->flush()));
        ASSERT_EQ(emulator.database()
                      .query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE owner = ? AND collection IN "
                                            "('areas', 'projects', 'tasks')"),
                             {uid})[0][0]
                      .toInt(),
                  3);
    }

    void start()
    {
        store.emplace(AppFeature::State{}, wiring);
        app = std::make_unique<VelbinApp>(*store);
        app->openMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(content()->window()));
    }

    ContentView* content() const { return app->mainWindows().first()->contentView(); }
    bool showsColumns() const { return content()->content() == ContentView::Content::twoColumns; }
    QWidget* page() const { return content()->detailColumn() ? content()->detailColumn()->page() : nullptr; }
    ProjectView* projectPage() const { return qobject_cast<ProjectView*>(page()); }

    template <typename T = QWidget>
    T* shown(QWidget* root, const QString& name) const
    {
        for (T* child : root->findChildren<T*>())
            if (child->isVisible() && child->accessibleName() == name)
                return child;
        return nullptr;
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    QStringList shownNames() const
    {
        QStringList names;
        for (QWidget* child : content()->findChildren<QWidget*>())
            if (child->isVisible() && !child->accessibleName().isEmpty())
                names << QString::fromLatin1(child->metaObject()->className()) + u':' + child->accessibleName();
        return names;
    }

    // The sidebar lists the area and its project; the inbox page lists the task.
    void expectTheAccountsData()
    {
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return showsColumns() && shown<SidebarButton>(content(), QStringLiteral("Garden"))
                && shown(content(), QStringLiteral("Home"));
        }, 20000)) << "the sidebar shows the area and its project: " << shownNames().join(", ").toStdString();
        click(content()->dockedSidebar()->pageButtons()[2]);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return projectPage() && projectPage()->store()->project.id == Project::inboxID; }));
        EXPECT_FALSE(projectPage()->showsNotFound());
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            for (QWidget* child : projectPage()->findChildren<QWidget*>())
                if (child->isVisible() && child->accessibleName().startsWith(QStringLiteral("Water the plants")))
                    return true;
            return false;
        })) << "the inbox lists the task";
    }

    // What the store file holds, read through a connection of its own.
    QStringList storedRecords() const
    {
        ModelConfiguration configuration;
        configuration.path = ModelConfiguration::defaultStorePath();
        const auto reopened = std::make_shared<ModelActorDatabase>(configuration);
        QStringList records;
        for (const Area& area : awaitTask(reopened->fetchAreas()))
            records << QStringLiteral("area ") + area.title;
        for (const Project& project : awaitTask(reopened->fetchProjects()))
            records << QStringLiteral("project ") + project.title;
        for (const TaskDo& task : awaitTask(reopened->fetchAllTasks()))
            records << QStringLiteral("task ") + task.title;
        records.sort();
        return records;
    }
};

TEST_F(SignInAgainTest, AfterSigningOutAndInAgainThePagesShowTheAccountsDataFromTheStore)
{
    earlierSession();
    start();
    {
        SCOPED_TRACE("signed in at the start");
        expectTheAccountsData();
    }
    const QStringList stored{"area Home", "project Garden", "task Water the plants"};
    ASSERT_EQ(storedRecords(), stored);

    // Profile > Sign-out: onboarding, and nothing of the account left on this computer.
    SettingsWindow* settings = app->openSettings();
    auto* profile = settings->findChild<ProfileView*>();
    ASSERT_NE(profile, nullptr);
    click(profile->signOutButton());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return content()->content() == ContentView::Content::onboarding; }, 10000));
    ASSERT_TRUE(tasks->drain(10000));
    EXPECT_TRUE(storedRecords().isEmpty());

    // Log in again on the e-mail form, typing as the user does.
    OnboardingView* onboarding = content()->onboardingView();
    ASSERT_NE(onboarding, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return onboarding->primaryButton() && onboarding->primaryButton()->isVisible(); }));
    click(onboarding->primaryButton()); // Start
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown<QAbstractButton>(onboarding, QStringLiteral("Continue with Email")); }));
    click(shown<QAbstractButton>(onboarding, QStringLiteral("Continue with Email")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown<QAbstractButton>(onboarding, QStringLiteral("Log-in to account")); }));
    click(shown<QAbstractButton>(onboarding, QStringLiteral("Log-in to account")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown<OnboardingField>(onboarding, QStringLiteral("Password")); }));
    auto* emailField = shown<OnboardingField>(onboarding, QStringLiteral("Email"));
    auto* passwordField = shown<OnboardingField>(onboarding, QStringLiteral("Password"));
    ASSERT_NE(emailField, nullptr);
    emailField->setFocus();
    QTest::keyClicks(emailField, email);
    QTest::keyClick(emailField, Qt::Key_Return);
    QTest::keyClicks(passwordField, password);
    QTest::keyClick(passwordField, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->state().onboardingState.stage == OnboardingStage::allSet; }, 20000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return onboarding->primaryButton() && onboarding->primaryButton()->isVisible(); }));
    click(onboarding->primaryButton()); // Let's go!

    SCOPED_TRACE("signed in again");
    expectTheAccountsData();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedRecords() == stored; }, 10000))
        << storedRecords().join(", ").toStdString();
}

} // namespace
