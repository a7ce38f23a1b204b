// Signing out and deleting the account through the Profile page's real
// widgets, over the real store file, the real outbox and document store, and
// the local emulator: nothing the cloud has not received is lost, and an
// account goes only after its documents.

#include "SettingsFixture.h"
#include "Support/FaultProxy.h"
#include "Support/FileDialogDriver.h"
#include "Support/StoreFiles.h"
#include "cloud-emulator/DocumentRoutes.h"

#include "Data/Cloud/Authentication/CloudAccountOfAuth.h"
#include "Data/Cloud/Authentication/LocalDataWipe.h"
#include "Data/Cloud/UserDocuments.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Platform/Cloud/DocumentStore.h"
#include "Settings/DataAndSyncView.h"
#include "Settings/ProfileView.h"
#include "Settings/SettingsWidgets.h"
#include "Support/Cloud/RecordingDocuments.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <unistd.h>

namespace {

using namespace SettingsTest;
using P = ProfileFeature;

QCoro::Task<> wipeOver(std::shared_ptr<FirestoreClient> firestore, DataManager data)
{
    co_await wipeLocalDataAfterSignOut(std::move(firestore), std::move(data), UnsentChanges::stayQueued);
}

class AccountDataTest : public SettingsFixture {
protected:
    std::shared_ptr<FirestoreClient> firestore = recordingFirestoreClient();
    int dismissals = 0;
    bool realFolderPicker = false;
    std::unique_ptr<ProfileView> page;
    std::optional<arch::Store<P>> store;

    void SetUp() override
    {
        SettingsFixture::SetUp();
        SharedKey::cloudSync().set(true);
        signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass-1"));
        for (const QString& id : {QStringLiteral("T1"), QStringLiteral("T2")})
            awaitTask(data.database->insertTask(task(id)));
        awaitTask(data.database->save());
    }
    void TearDown() override
    {
        page.reset();
        store.reset();
        if (firestore->documentStore)
            firestore->documentStore->setWriteFailureHandler({});
        SettingsFixture::TearDown();
    }

    QString uid() const { return auth->authState->user().id; }

    // The document store of the page's cloud, at `baseUrl`, over this store file's outbox.
    std::shared_ptr<cloud::DocumentStore> documentsAt(const QString& baseUrl)
    {
        cloud::CloudConfig config;
        config.baseUrl = baseUrl;
        config.projectID = emulator.options().projectId;
        config.pollInterval = std::chrono::minutes(10);
        config.requestTimeout = std::chrono::milliseconds(3000);
        config.retryFirst = std::chrono::milliseconds(20);
        config.retryLast = std::chrono::milliseconds(200);
        auto documents = cloud::DocumentStore::make(config, cloudAccountOf(auth).credentials,
                                                    std::make_shared<LocalOutbox>(data.database));
        firestore->documentStore = documents;
        return documents;
    }

    // The page's dependencies: the fixture's, this cloud and a wipe that keeps what waits.
    void installCloud(arch::DependencyValues& d) const
    {
        install(d);
        d.set<FirestoreClientProvider>(firestore);
        d.set<LocalDataWipeProvider>([cloudClient = firestore, local = data]() { return wipeOver(cloudClient, local); });
    }

    void open()
    {
        store.emplace(P::State{}, [this](arch::DependencyValues& d) { installCloud(d); });
        page = std::make_unique<ProfileView>(*store);
        page->setDismissWindow([this] { ++dismissals; });
        if (!realFolderPicker)
            page->setFolderPicker([](QWidget*) { return std::optional<QString>(TestSupport::testRoot()); });
        page->resize(520, 500);
        page->show();
    }

    // The documents the emulator keeps for `owner`, as "collection/id".
    QStringList serverDocumentsOf(const QString& owner)
    {
        QStringList paths;
        for (const auto& row : emulator.database().query(
                 QStringLiteral("SELECT collection, id FROM documents WHERE owner = ? ORDER BY collection, id"), {owner}))
            paths << row[0].toString() + u'/' + row[1].toString();
        return paths;
    }
};

// A port nobody listens on: every send fails at once.
QString deadServer()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

cloud::FieldMap ownedBy(const QString& uid)
{
    return cloud::FieldMap{{QStringLiteral("userID"), cloud::FieldValue::fromText(uid)}};
}

// Offline with a change unsent: the page says how many, Wait keeps the user
// signed in, and signing out anyway empties this computer while the change
// waits in the outbox for that account's next sign-in, which sends it.
TEST_F(AccountDataTest, AnUnsentChangeIsNamedAndSentAtTheNextSignIn)
{
    const auto documents = documentsAt(deadServer());
    awaitTask(documents->setDocument(QStringLiteral("tasks"), QStringLiteral("T1"), ownedBy(uid())));
    open();

    QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->unsentChangesAlert() != nullptr; }));
    EXPECT_TRUE(page->unsentChangesAlert()->descriptionLabel()->text().startsWith(QStringLiteral("1 change ")))
        << page->unsentChangesAlert()->descriptionLabel()->text().toStdString();
    EXPECT_EQ(page->unsentChangesAlert()->cancelButton()->text(), QStringLiteral("Wait"));
    EXPECT_TRUE(page->unsentExportFirstToggle()->isChecked());
    TestSupport::saveScreenshot(page->unsentChangesAlert(), QStringLiteral("settings-profile-unsent-alert-light"));
    EXPECT_EQ(dismissals, 0);

    // Wait: nothing happens but the alert closing.
    page->unsentChangesAlert()->cancelButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return !page->unsentChangesAlert() || !page->unsentChangesAlert()->isVisible(); }));
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(dismissals, 0);

    QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return page->unsentChangesAlert() && page->unsentChangesAlert()->isVisible(); }));
    page->unsentExportFirstToggle()->setChecked(false);
    page->unsentChangesAlert()->actionButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !signedIn(); }));
    EXPECT_EQ(dismissals, 1);
    ASSERT_TRUE(tasks->drain());
    EXPECT_TRUE(storedTaskIDs().isEmpty()) << "another account signing in here must not find them";
    EXPECT_EQ(awaitTask(documents->pendingCount()), 1) << "the change waits for the next sign-in";

    // Signed in again, online: the queued change reaches the cloud.
    const QString user = uid();
    ASSERT_TRUE(awaitTask(auth->authState->signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass-1"))));
    const auto online = documentsAt(emulator.baseUrl());
    ASSERT_TRUE(awaitTask(online->flush()));
    EXPECT_EQ(serverDocumentsOf(user), QStringList{"tasks/T1"});
    EXPECT_EQ(awaitTask(online->pendingCount()), 0);
}

// Online: the outbox is sent before the sign-out, so the cloud holds the
// change, and only then is the local data deleted.
TEST_F(AccountDataTest, TheOutboxIsSentBeforeTheSignOutDeletesTheLocalData)
{
    // A change left in the outbox by an earlier run; the store sends it once asked.
    const QString user = uid();
    cloud::OutboxEntry entry;
    entry.owner = user;
    entry.collection = QStringLiteral("tasks");
    entry.documentID = QStringLiteral("T1");
    entry.fields = ownedBy(user);
    LocalOutbox outbox(data.database);
    awaitTask(outbox.append(entry));
    open();
    documentsAt(emulator.baseUrl());

    QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !signedIn(); }));
    EXPECT_FALSE(page->unsentChangesAlert());
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(serverDocumentsOf(user), QStringList{"tasks/T1"});
    ASSERT_TRUE(tasks->drain());
    EXPECT_TRUE(storedTaskIDs().isEmpty());
}

// The account goes only after every document of the user in every collection;
// other users' documents stay.
TEST_F(AccountDataTest, DeletingTheAccountDeletesTheUsersDocumentsFirst)
{
    const auto documents = documentsAt(emulator.baseUrl());
    const QString user = uid();
    // A collection keyed by user id takes the user's own document only.
    for (const QString& collection : userDocumentCollections())
        awaitTask(documents->setDocument(collection,
                                         collection == QLatin1String("users") || collection == QLatin1String("daySummaries")
                                             ? user
                                             : QStringLiteral("D-") + collection,
                                         ownedBy(user)));
    ASSERT_TRUE(awaitTask(documents->flush()));
    ASSERT_EQ(serverDocumentsOf(user).size(), userDocumentCollections().size());
    open();

    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(page->deletionAlert());
    page->deletionPasswordField()->setText(QStringLiteral("secret-pass-1"));
    page->deletionAlert()->actionButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dismissals == 1; }));
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(serverDocumentsOf(user).isEmpty()) << serverDocumentsOf(user).join(", ").toStdString();
    ASSERT_TRUE(tasks->drain());
    EXPECT_TRUE(storedTaskIDs().isEmpty());
}

// Documents that cannot be deleted stop the deletion: the account and the
// local data stay, and the page says it was not deleted.
TEST_F(AccountDataTest, DocumentsThatCannotBeDeletedKeepTheAccount)
{
    documentsAt(deadServer());
    open();
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(page->deletionAlert());
    page->deletionPasswordField()->setText(QStringLiteral("secret-pass-1"));
    page->deletionAlert()->actionButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->state().isDeletingAccount; }));
    EXPECT_TRUE(signedIn());
    ASSERT_TRUE(page->deletionAlert()) << "the alert stays";
    EXPECT_TRUE(page->deletionFailedLabel()->isVisibleTo(page->deletionAlert()));
    EXPECT_TRUE(authWarnings.contains(QStringLiteral("Error deleting account")));
    EXPECT_EQ(dismissals, 0);
    ASSERT_TRUE(tasks->drain());
    EXPECT_EQ(storedTaskIDs(), (QStringList{"T1", "T2"}));
}

// A large account: its documents go in commits of up to 500, the page says
// how many are gone while Delete Account waits, and the account goes last.
TEST_F(AccountDataTest, ALargeAccountIsDeletedInCommitsOfUpTo500WithItsProgressShown)
{
    const QString user = uid();
    const QJsonObject fields = cloud::fieldsToRest(ownedBy(user));
    constexpr int count = 1234;
    for (int i = 0; i < count; ++i)
        seedDocument(emulator, QStringLiteral("tasks"), QStringLiteral("D%1").arg(i, 4, 10, QLatin1Char('0')), fields);
    seedDocument(emulator, QStringLiteral("users"), user, fields);
    TestSupport::FaultProxy proxy("127.0.0.1", emulator.port());
    ASSERT_TRUE(proxy.start());
    documentsAt(proxy.baseUrl());
    open();
    QList<AccountDeletionProgress> seen;
    QList<bool> deleteEnabled;
    QStringList shown;
    QObject watcher;
    SharedKey::accountDeletion().observe(&watcher, [&](const AccountDeletionProgress& progress) {
        seen.append(progress);
        if (page->deletionAlert())
            deleteEnabled.append(page->deletionAlert()->actionButton()->isEnabled());
        // Read once the page has heard of it too.
        QMetaObject::invokeMethod(
            &watcher,
            [&, progress] {
                QLabel* label = page->deletionProgressLabel();
                if (label && progress.total > 0 && page->deletionAlert())
                    shown.append(label->isVisibleTo(page->deletionAlert()) ? label->text() : QStringLiteral("hidden"));
            },
            Qt::QueuedConnection);
    });

    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(page->deletionAlert());
    QTest::keyClicks(page->deletionPasswordField(), QStringLiteral("secret-pass-1"));
    QTest::mouseClick(page->deletionAlert()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dismissals == 1; }, 60000));
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(serverDocumentsOf(user).isEmpty());

    // From nothing gone to all gone, at most one commit's worth at a time, then cleared.
    ASSERT_GE(seen.size(), 5);
    const qint64 total = seen.first().total;
    EXPECT_GE(total, count + 1);
    EXPECT_EQ(seen.first().deleted, 0);
    for (qsizetype i = 1; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].total, total);
        EXPECT_GT(seen[i].deleted, seen[i - 1].deleted);
        EXPECT_LE(seen[i].deleted - seen[i - 1].deleted, 500);
    }
    EXPECT_EQ(seen[seen.size() - 2].deleted, total);
    EXPECT_EQ(seen.last().total, 0);
    EXPECT_TRUE(FirebaseAuthClient::unfinishedAccountDeletion().value().isEmpty()) << "nothing is left to finish";
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("Deleting your data in the cloud: 0 of %1").arg(total));
    EXPECT_FALSE(shown.contains(QStringLiteral("hidden")));
    EXPECT_FALSE(deleteEnabled.contains(true)) << "Delete Account waits while the deletion runs";
    // Seven queries, four commits and the sign-in service's own requests, not one request a document.
    EXPECT_LT(proxy.counts().requests, 30);
}

// Every path that reads or writes the whole store, through the program's own
// file dialogs gone into the store's folder: afterwards this process still
// holds the store's locks, another program reading the store leaves its log
// and shared memory in place, and a write made after that read reaches the
// file that reader sees.
class StoreFilesTest : public AccountDataTest {
public:
    QString storeFile() const { return data.database->configuration().path; }
    QString storeFolder() const { return QFileInfo(storeFile()).absolutePath(); }
    QString exportsFolder() const
    {
        const QString folder = TestSupport::testRoot() + QStringLiteral("/exports");
        QDir().mkpath(folder);
        return folder;
    }

    void exportFromDataPage(const QString& folder)
    {
        DataAndSyncView dataPage;
        dataPage.show();
        TestSupport::FileDialogDriver driver(storeFolder(), folder);
        QSignalSpy exported(&dataPage, &DataAndSyncView::exportEnded);
        QTest::mouseClick(dataPage.exportButton(), Qt::LeftButton);
        ASSERT_TRUE(driver.done());
        ASSERT_TRUE(driver.listed(storeFolder()));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return exported.count() > 0; }));
        ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/AppData.json")));
    }

    void importOnDataPage(const QString& file)
    {
        DataAndSyncView dataPage;
        dataPage.show();
        TestSupport::FileDialogDriver driver(storeFolder(), file);
        QSignalSpy ended(&dataPage, &DataAndSyncView::importEnded);
        QTest::mouseClick(dataPage.importButton(), Qt::LeftButton);
        ASSERT_TRUE(driver.done());
        ASSERT_TRUE(driver.listed(storeFolder()));
        if (!file.isEmpty()) {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return ended.count() > 0; }));
        }
    }

    void signOutWithTheExport()
    {
        const auto documents = documentsAt(deadServer());
        awaitTask(documents->setDocument(QStringLiteral("tasks"), QStringLiteral("T1"), ownedBy(uid())));
        realFolderPicker = true;
        open();
        QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return page->unsentChangesAlert() != nullptr; }));
        ASSERT_TRUE(page->unsentExportFirstToggle()->isChecked());
        TestSupport::FileDialogDriver driver(storeFolder(), exportsFolder());
        page->unsentChangesAlert()->actionButton()->click();
        ASSERT_TRUE(driver.done());
        ASSERT_TRUE(driver.listed(storeFolder()));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !signedIn(); }));
        ASSERT_TRUE(tasks->drain());
        EXPECT_TRUE(QFileInfo::exists(exportsFolder() + QStringLiteral("/AppData.json")));
    }

    void signOutWithoutTheExport()
    {
        documentsAt(emulator.baseUrl());
        open();
        QTest::mouseClick(page->signOutButton(), Qt::LeftButton);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !signedIn(); }));
        ASSERT_TRUE(tasks->drain());
    }

    void deleteTheAccount()
    {
        documentsAt(emulator.baseUrl());
        open();
        QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
        ASSERT_TRUE(page->deletionAlert());
        page->deletionPasswordField()->setText(QStringLiteral("secret-pass-1"));
        page->deletionAlert()->actionButton()->click();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return dismissals == 1; }));
        ASSERT_TRUE(tasks->drain());
    }

    void expectTheStoreKeepsItsFiles(const QString& id)
    {
        const QString file = storeFile();
        EXPECT_TRUE(TestSupport::holdsPosixLock(::getpid(), file));
        EXPECT_TRUE(TestSupport::holdsPosixLock(::getpid(), file + QStringLiteral("-shm")));
        QString failure;
        ASSERT_TRUE(TestSupport::outsideSqlite(file, QStringLiteral("SELECT count(*) FROM SDTaskDo"), &failure))
            << failure.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral("-wal")));
        EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral("-shm")));
        awaitTask(data.database->insertTask(task(id)));
        awaitTask(data.database->save());
        const QString query = QStringLiteral("SELECT count(*) FROM SDTaskDo WHERE id = '%1'").arg(id);
        EXPECT_EQ(TestSupport::outsideSqlite(file, query, &failure), std::optional<QString>(QStringLiteral("1")))
            << failure.toStdString();
    }
};

struct WholeStorePath {
    const char* name;
    void (*run)(StoreFilesTest&);
};

class StoreLocksTest : public StoreFilesTest, public ::testing::WithParamInterface<WholeStorePath> {};

TEST_P(StoreLocksTest, TheStoreKeepsItsLocksThroughEveryWholeStorePath)
{
    ASSERT_TRUE(TestSupport::holdsPosixLock(::getpid(), storeFile()));
    ASSERT_TRUE(TestSupport::holdsPosixLock(::getpid(), storeFile() + QStringLiteral("-shm")));
    GetParam().run(*this);
    if (HasFatalFailure())
        return;
    expectTheStoreKeepsItsFiles(QStringLiteral("after-the-path"));
    // And the next path after it.
    exportFromDataPage(exportsFolder());
    expectTheStoreKeepsItsFiles(QStringLiteral("after-the-next-export"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StoreLocksTest,
    ::testing::Values(
        WholeStorePath{"Export", [](StoreFilesTest& t) { t.exportFromDataPage(t.exportsFolder()); }},
        WholeStorePath{"Import",
                       [](StoreFilesTest& t) {
                           t.exportFromDataPage(t.exportsFolder());
                           t.importOnDataPage(t.exportsFolder() + QStringLiteral("/AppData.json"));
                       }},
        WholeStorePath{"ImportCancelled", [](StoreFilesTest& t) { t.importOnDataPage(QString()); }},
        WholeStorePath{"SignOutWithTheExport", [](StoreFilesTest& t) { t.signOutWithTheExport(); }},
        WholeStorePath{"SignOutWithoutTheExport", [](StoreFilesTest& t) { t.signOutWithoutTheExport(); }},
        WholeStorePath{"AccountDeletion", [](StoreFilesTest& t) { t.deleteTheAccount(); }}),
    [](const ::testing::TestParamInfo<WholeStorePath>& info) { return std::string(info.param.name); });

// The store's own file is no export: its import is refused before it is
// read, and the store keeps its locks.
TEST_F(StoreFilesTest, ImportingTheStoresOwnFileIsRefusedWithoutReadingIt)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        try {
            awaitTask(data.settingsDB.importData(storeFile() + suffix));
            ADD_FAILURE() << "imported " << suffix.toStdString();
        } catch (const ImportError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Invalid file format or missing version"));
        }
        expectTheStoreKeepsItsFiles(QStringLiteral("after-import-of") + suffix);
    }
}

} // namespace

namespace {

// The cloud fails part way through an account's deletion (as when the
// program is closed on the way): the account and the rest of its documents
// stay, and the next start finishes the deletion with the password the
// sign-in kept, then empties this computer.
TEST_F(AccountDataTest, ADeletionLeftPartWayIsFinishedAtTheNextStart)
{
    const QString user = uid();
    KeychainHelper keychain{KeychainStore::inMemory()};
    awaitTask(keychain.savePassword(QStringLiteral("secret-pass-1"), user));
    AuthStateManager::Services services;
    services.service = auth->authState->service();
    services.keychain = keychain;
    services.showWarning = [this](const LocalizedText& title, const std::optional<LocalizedText>&, WarningType) {
        authWarnings << title.key;
    };
    auth = makeFirebaseAuthClient(std::move(services));

    const QJsonObject fields = cloud::fieldsToRest(ownedBy(user));
    constexpr int count = 1234;
    for (int i = 0; i < count; ++i)
        seedDocument(emulator, QStringLiteral("tasks"), QStringLiteral("D%1").arg(i, 4, 10, QLatin1Char('0')), fields);
    seedDocument(emulator, QStringLiteral("users"), user, fields);
    using TestSupport::Fault;
    using TestSupport::FaultRule;
    TestSupport::FaultProxy proxy("127.0.0.1", emulator.port());
    ASSERT_TRUE(proxy.start());
    // The first commit of deletions gets through, every later one fails.
    proxy.setRules({FaultRule::always(Fault::pass()).onPath(":commit").only(1),
                    FaultRule::always(Fault::answer(503)).onPath(":commit")});
    documentsAt(proxy.baseUrl());
    open();
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(page->deletionAlert());
    QTest::keyClicks(page->deletionPasswordField(), QStringLiteral("secret-pass-1"));
    QTest::mouseClick(page->deletionAlert()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return authWarnings.contains(QStringLiteral("Error deleting account")); },
                                       60000));
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(signedIn());
    const qsizetype left = serverDocumentsOf(user).size();
    EXPECT_GT(left, 0);
    EXPECT_LT(left, count + 1) << "the first commit went";
    EXPECT_EQ(FirebaseAuthClient::unfinishedAccountDeletion().value(), user);
    page.reset();
    store.reset();

    // The next start: the cloud answers again.
    proxy.clearRules();
    firestore->documentStore->resume();
    const arch::DependencyValues values = arch::derivedDependencies([&](arch::DependencyValues& d) { installCloud(d); });
    {
        const arch::DependencyScope scope(values);
        EXPECT_TRUE(awaitTask(auth->finishAccountDeletion()));
    }
    tasks->drain();
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(serverDocumentsOf(user).isEmpty());
    EXPECT_TRUE(FirebaseAuthClient::unfinishedAccountDeletion().value().isEmpty());
    EXPECT_TRUE(storedTaskIDs().isEmpty());
    const arch::DependencyScope scope(values);
    EXPECT_FALSE(awaitTask(auth->finishAccountDeletion())) << "nothing is left to finish";
}

} // namespace
