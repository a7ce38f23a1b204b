/*
 * Shows the real settings pages as widgets, works them by clicks and direct calls, and checks what
 * they display against what reached the stores, the cloud, the user defaults and the disk. The
 * fixture puts a fake calendar server, an in-memory keychain and a sync manager behind the pages
 * through dependency scopes, which must be in place before a page is made. Work started by a page
 * ends later, so the tests watch its end signal with a spy, or wait on a condition, before they
 * check results. Time-limited messages follow a test clock that is advanced by hand.
 */
#include "SettingsFixture.h"

#include "Data/Calendar/Google/GoogleAccountManager.h"
#include "Data/Calendar/Google/GoogleConfiguration.h"
#include "Data/LocalStore/Export/GeneralSettingsDatabase.h"
#include "Data/Sync/SyncManager.h"
#include "Platform/Settings/TypedSettings.h"
#include "Settings/AboutPageView.h"
#include "Settings/ConnectionsSettingsView.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Settings/DataAndSyncView.h"
#include "Settings/DebugPageView.h"
#include "Settings/SettingsWidgets.h"
#include "Style/Theme/Theme.h"
#include "Support/FakeGoogleCalendarServer.h"

#include <QCheckBox>
#include <QApplication>
#include <QTimer>
#include <QListView>
#include <QProgressBar>
#include <QFileSystemModel>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SettingsTest;

namespace {

// Two dependency layers lie over the base fixture: the first holds the stores and the account
// manager, the second adds the sync manager, which is itself built from the first. The scopes make
// them current for the pages a test creates.
class SettingsPageTest : public SettingsFixture {
protected:
    arch::DependencyValues values;
    std::unique_ptr<arch::DependencyScope> scope;
    arch::DependencyValues syncValues;
    std::unique_ptr<arch::DependencyScope> syncScope;
    std::shared_ptr<SyncManager> sync;
    // The server outlives the manager, whose connections it would wait for.
    FakeGoogleCalendarServer server;
    std::shared_ptr<GoogleAccountManager> google;
    // The manager gets a copy that shares its contents: what a test writes here later is what the
    // manager loads.
    KeychainStore keychain = KeychainStore::inMemory();
    // The addresses the manager asked to have opened; completeSignIn() takes the sign-in's state
    // value from the last one.
    QList<QUrl> openedURLs;

    void SetUp() override
    {
        SettingsFixture::SetUp();
        auto& settings = TypedSettings::instance();
        // Points the account manager at the fake server and gives it a client to sign in with. The
        // sign-in reads these settings when it starts, so a test can still remove one after SetUp.
        settings.setValue(GoogleConfiguration::clientIDKey, QStringLiteral("client-123.apps"));
        settings.setValue(GoogleConfiguration::clientSecretKey, QStringLiteral("client-secret-xyz"));
        settings.setValue(GoogleConfiguration::calendarAPIKey, server.calendarAPI().toString());
        settings.setValue(GoogleConfiguration::tokenEndpointKey, server.tokenEndpoint().toString());
        settings.setValue(GoogleConfiguration::authorizationEndpointKey, server.authorizationEndpoint().toString());
        GoogleAccountManager::Dependencies deps = GoogleAccountManager::Dependencies::current();
        deps.keychain = keychain;
        // Records the address and reports success, so the sign-in goes on to wait for its redirect
        // with no browser involved.
        deps.openURL = [this](const QUrl& url) {
            openedURLs.append(url);
            return true;
        };
        google = std::make_shared<GoogleAccountManager>(deps);
        values = arch::derivedDependencies([this](arch::DependencyValues& d) {
            install(d);
            d.set<GoogleAccountManagerProvider>(google);
            // Other links on the pages are reported as opened and go nowhere.
            d.set<arch::OpenURLProvider>([](const QUrl&) { return true; });
        });
        // Has to be current before the sync manager is made: SyncManager::Services::current() then
        // picks up this test's services.
        scope = std::make_unique<arch::DependencyScope>(values);
        // The sync over this test's store and recording cloud.
        sync = std::make_shared<SyncManager>(SyncManager::Services::current());
        syncValues = arch::derivedDependencies([this](arch::DependencyValues& d) { d.set<SyncManagerProvider>(sync); });
        syncScope = std::make_unique<arch::DependencyScope>(syncValues);
    }
    void TearDown() override
    {
        // Tasks still running may use the managers, so they end before anything is taken down. The
        // scopes are then left in reverse order, the inner one first.
        tasks->drain();
        syncScope.reset();
        scope.reset();
        // The value sets hold shared pointers to the managers. Cleared first, they no longer keep
        // them alive when sync and google are reset below.
        syncValues = arch::DependencyValues{};
        values = arch::DependencyValues{};
        sync.reset();
        google.reset();
        SettingsFixture::TearDown();
    }

    // Completes the sign-in the page started, as the browser's redirect would.
    void completeSignIn(const QString& code)
    {
        // The address is opened some time after the press, so the method waits for it and does not
        // assume it is there.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !openedURLs.isEmpty(); }));
        // The state value ties the redirect to the sign-in that asked for it, so it has to be sent
        // back unchanged. Taking the address out of the list makes the next call wait for a new
        // one.
        const QString state = QUrlQuery(openedURLs.takeLast()).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        QUrl url(QStringLiteral("com.velbin:/oauth2redirect"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("state"), state);
        query.addQueryItem(QStringLiteral("code"), code);
        url.setQuery(query);
        ASSERT_TRUE(google->handleRedirect(url));
    }
};

// Follows one account through its life on the page: added, signed in again with a new token, and
// removed, with the list checked after each operation.
TEST_F(SettingsPageTest, ConnectionsListsAddsWithoutDuplicatesAndRemovesAccounts)
{
    ConnectionsSettingsView page;
    page.resize(520, 500);
    // Connected before show(), as showing the page starts the first load and its end must not be
    // missed.
    QSignalSpy ended(&page, &ConnectionsSettingsView::operationEnded);
    page.show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ended.count() > 0; }, 5000));
    EXPECT_TRUE(page.accounts().isEmpty());

    // The server must know the code before the redirect brings it; it ties the code to an address
    // and a refresh token.
    server.addAuthorizationCode(QStringLiteral("code-1"), QStringLiteral("ada@example.com"), QStringLiteral("refresh-1"));
    page.addAccount();
    // The loading state is set within the call itself, before control returns to the event loop,
    // which is what shuts out a second press.
    EXPECT_TRUE(page.isLoading());
    EXPECT_FALSE(page.addButton()->isEnabled());
    page.addAccount(); // a second press while one runs does nothing
    completeSignIn(QStringLiteral("code-1"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !page.isLoading(); }, 5000));
    ASSERT_EQ(page.accounts().size(), 1);
    for (bool dark : {false, true}) {
        // The point two pixels in from the bottom right corner, (518, 498) on this page of 520 by
        // 500, shows bare background.
        useAppearance(dark);
        // The page follows the scheme it is shown in, not the one it was made in.
        EXPECT_EQ(page.grab().toImage().pixelColor(page.width() - 2, page.height() - 2), Theme::customBackground());
        TestSupport::saveScreenshot(&page, QStringLiteral("settings-connections-account-%1").arg(dark ? "dark" : "light"));
    }
    // The appearance belongs to the whole application, so it is put back to light for what comes
    // after.
    useAppearance(false);

    // The same address again replaces its row.
    server.addAuthorizationCode(QStringLiteral("code-2"), QStringLiteral("ada@example.com"), QStringLiteral("refresh-2"));
    page.addAccount();
    completeSignIn(QStringLiteral("code-2"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !page.isLoading(); }, 5000));
    ASSERT_EQ(page.accounts().size(), 1);
    // One row with the second token shows that the account was replaced, not that the second
    // sign-in was dropped.
    EXPECT_EQ(page.accounts().first().refreshToken, QStringLiteral("refresh-2"));

    QAbstractButton* remove = page.removeButton(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(remove);
    // Earlier operations have already been counted; cleared, the spy waits for the end of the
    // removal.
    ended.clear();
    remove->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ended.count() > 0; }, 5000));
    EXPECT_TRUE(page.accounts().isEmpty());
    // Asks the manager as well as the page: the account must be gone from what is stored, not just
    // from the list.
    EXPECT_TRUE(awaitTask(google->loadAccounts()).isEmpty());
}

// The page names the folder the local calendars are read from (the control's
// own, wherever the setting points it) and how to choose another.
TEST_F(SettingsPageTest, ConnectionsSaysWhichFolderTheLocalCalendarsComeFrom)
{
    // The test does not create this folder; the page is expected to name it all the same.
    const QString folder = TestSupport::testRoot() + QStringLiteral("/elsewhere/calendars");
    auto control = std::make_shared<CalendarControl>(
        std::make_shared<VdirCalendarStore>(folder, QTimeZone::utc()), QTimeZone::utc(),
        [](QString) -> QCoro::Task<bool> { co_return false; });
    const arch::DependencyValues local =
        arch::derivedDependencies([&](arch::DependencyValues& d) { d.set<CalendarControlProvider>(control); });
    // Lies over the fixture's scopes and ends with the test. The page is declared after it and so
    // is destroyed before it.
    const arch::DependencyScope localScope(local);
    ConnectionsSettingsView page;
    page.resize(520, 500);
    page.show();
    ASSERT_NE(page.calendarFolderLabel(), nullptr);
    EXPECT_EQ(page.calendarFolderLabel()->text(), folder);
    EXPECT_TRUE(page.calendarFolderLabel()->isVisible());
    bool explained = false;
    // The hint may stand in any label, but one label must hold both the name of the setting and
    // the path of the settings file it belongs in.
    for (const QLabel* label : page.findChildren<QLabel*>())
        explained = explained
            || (label->text().contains(QStringLiteral("calendarFolder"))
                && label->text().contains(TypedSettings::instance().path()));
    EXPECT_TRUE(explained);
    for (bool dark : {false, true}) {
        useAppearance(dark);
        TestSupport::saveScreenshot(&page, QStringLiteral("settings-connections-local-folder-%1").arg(dark ? "dark" : "light"));
    }
    useAppearance(false);
}

TEST_F(SettingsPageTest, AFailingLoadOrSignInKeepsTheListAndWarns)
{
    // Text that does not parse makes the load fail. It is written before the page is shown,
    // because showing it starts the load.
    awaitTask(keychain.write(GoogleAccountManager::accountsKey, QStringLiteral("not json")));
    ConnectionsSettingsView page;
    QSignalSpy ended(&page, &ConnectionsSettingsView::operationEnded);
    page.show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ended.count() > 0; }, 5000));
    EXPECT_TRUE(page.accounts().isEmpty());
    ASSERT_TRUE(SharedKey::warning().value().has_value());
    EXPECT_EQ(SharedKey::warning().value()->title.key, QStringLiteral("Failed to load accounts"));

    TypedSettings::instance().remove(GoogleConfiguration::clientIDKey); // the sign-in cannot start
    ended.clear();
    page.addAccount();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ended.count() > 0; }, 5000));
    // A failed start must leave the loading state too, or the button would stay disabled and no
    // further attempt could be made.
    EXPECT_FALSE(page.isLoading());
    EXPECT_TRUE(page.addButton()->isEnabled());
    // The shared value holds one warning, so this title has taken the place of the one from the
    // failed load.
    EXPECT_EQ(SharedKey::warning().value()->title.key, QStringLiteral("Failed to add account"));
    ASSERT_TRUE(SharedKey::warning().value()->description);
    EXPECT_EQ(SharedKey::warning().value()->description->toString(), googleNotConfiguredText) << "the reason is shown";
}

// Opening the page shows the stored switch without uploading anything; only
// the user's switch turns the upload and the sync on, and off detaches.
TEST_F(SettingsPageTest, CloudSyncUploadsOnlyWhenSwitchedOnAndDetachesWhenOff)
{
    Area area;
    area.id = QStringLiteral("A1");
    area.title = QStringLiteral("Home");
    awaitTask(data.areaDB.addArea(area));
    SharedKey::cloudSync().set(true);
    // Forgets what was recorded so far, so an ID seen later was uploaded after this point.
    cloud.documents->clear();
    {
        // A page of its own for the visit, gone before the switch is changed below.
        DataAndSyncView visit;
        visit.show();
        EXPECT_TRUE(visit.allowCloudSync());
        EXPECT_TRUE(visit.cloudSyncToggle()->isChecked());
        // An upload started by opening the page would have finished by now, so the empty list
        // means that none was started.
        tasks->drain();
        EXPECT_TRUE(cloud.documents->savedIDs(QStringLiteral("areas")).isEmpty());
    }
    SharedKey::cloudSync().set(false);

    DataAndSyncView page;
    page.resize(520, 500);
    page.show();
    EXPECT_FALSE(page.cloudSyncToggle()->isChecked());
    page.cloudSyncToggle()->click();
    EXPECT_TRUE(SharedKey::cloudSync().value());
    // The upload and the attaching of listeners run as background tasks; the test goes on once
    // they have ended within ten seconds.
    ASSERT_TRUE(tasks->drain(10000));
    EXPECT_TRUE(cloud.documents->savedIDs(QStringLiteral("areas")).contains(QStringLiteral("A1")));
    const int listening = cloud.documents->listenerCount();
    // More than the two that remain with sync off, so the comparison after the second click shows
    // that some were detached.
    EXPECT_GT(listening, 2);

    page.cloudSyncToggle()->click();
    EXPECT_FALSE(SharedKey::cloudSync().value());
    EXPECT_EQ(TypedSettings::instance().value(QStringLiteral("cloudSync")), QVariant(false));
    ASSERT_TRUE(tasks->drain(5000));
    // Only the pet and user listeners stay, as at a start with sync off.
    EXPECT_EQ(cloud.documents->listenerCount(), 2);
}

// Makes the round trip through the page: one area and one project linked to it are exported, then
// imported into a second store and looked up there by ID.
TEST_F(SettingsPageTest, ExportThenImportIntoAnEmptyStoreGivesTheSameRecords)
{
    Area area;
    area.id = QStringLiteral("A1");
    area.title = QStringLiteral("Home");
    awaitTask(data.areaDB.addArea(area));
    Project project;
    project.id = QStringLiteral("P1");
    project.title = QStringLiteral("Garden");
    project.areaID = area.id;
    awaitTask(data.projectDB.addProject(project));
    // The shared lists are filled as well as the store, so both agree on what there is to export.
    SharedKey::allAreas().withLock([&](auto& a) { a.set(area); });
    SharedKey::allProjects().withLock([&](auto& p) { p.set(project); });

    const QString folder = TestSupport::testRoot() + QStringLiteral("/exports");
    QDir().mkpath(folder);
    DataAndSyncView page;
    // The pickers stand in for the file dialogs, which would block the test; an empty optional
    // would mean that nothing was chosen.
    page.setExportFolderPicker([&](QWidget*) { return std::optional<QString>(folder); });
    page.setImportFilePicker([&](QWidget*) { return std::optional<QString>(folder + QStringLiteral("/AppData.json")); });
    page.resize(520, 560);
    page.show();
    QSignalSpy exported(&page, &DataAndSyncView::exportEnded);
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return exported.count() > 0; }, 10000));
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/AppData.json")));
    EXPECT_FALSE(page.errorDescription());
    // The page says where the file went, and keeps saying it: the user goes and finds it.
    const QString exportedLine = QStringLiteral("All data was exported to ") + folder + QStringLiteral("/AppData.json");
    EXPECT_EQ(page.messageLine()->text(), exportedLine);
    EXPECT_TRUE(page.messageLine()->isVisibleTo(&page));
    for (bool dark : {false, true}) {
        useAppearance(dark);
        TestSupport::saveScreenshot(&page, QStringLiteral("settings-data-exported-%1").arg(dark ? "dark" : "light"));
    }
    useAppearance(false);
    // Three seconds is longer than the two after which the import's success message goes, yet this
    // line has to stay. Events are processed so that a pending change could show.
    arch::testClock()->advance(std::chrono::seconds(3));
    QApplication::processEvents();
    EXPECT_EQ(page.messageLine()->text(), exportedLine);

    // A second device: an empty store takes the file in.
    TestSupport::RecordingCloud otherCloud;
    DataManager empty = DataManager::make(true);
    {
        // Replaces just the local store for pages made inside this block; the other dependencies
        // stay those of the fixture.
        arch::DependencyValues other = arch::derivedDependencies([&](arch::DependencyValues& d) { d.set<SwiftDataProvider>(empty); });
        const arch::DependencyScope otherScope(other);
        DataAndSyncView importer;
        importer.setImportFilePicker(
            [&](QWidget*) { return std::optional<QString>(folder + QStringLiteral("/AppData.json")); });
        importer.resize(520, 560);
        importer.show();
        QSignalSpy ended(&importer, &DataAndSyncView::importEnded);
        QTest::mouseClick(importer.importButton(), Qt::LeftButton);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return ended.count() > 0; }, 5000));
        EXPECT_TRUE(importer.showSuccessMessage());
        EXPECT_EQ(importer.messageLine()->text(), QStringLiteral("Data imported successfully"));
        EXPECT_TRUE(importer.reportLabel()->text().contains(QStringLiteral("Areas: 1 added")));
        for (bool dark : {false, true}) {
            useAppearance(dark);
            TestSupport::saveScreenshot(&importer, QStringLiteral("settings-data-imported-%1").arg(dark ? "dark" : "light"));
        }
        useAppearance(false);
        // The clock is moved past the message's two seconds; the page follows through the event
        // loop, hence the wait.
        arch::testClock()->advance(std::chrono::seconds(2));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !importer.showSuccessMessage(); }));
    }
    const auto areas = awaitTask(empty.database->fetchAreas());
    const auto home = std::find_if(areas.begin(), areas.end(), [](const Area& a) { return a.id == QStringLiteral("A1"); });
    // Stops before the iterator is used if the area did not arrive.
    ASSERT_NE(home, areas.end());
    EXPECT_EQ(home->title, QStringLiteral("Home"));
    const auto projects = awaitTask(empty.database->fetchProjects());
    const auto garden =
        std::find_if(projects.begin(), projects.end(), [](const Project& p) { return p.id == QStringLiteral("P1"); });
    ASSERT_NE(garden, projects.end());
    // The link between the two records has to survive, not just the records themselves.
    EXPECT_EQ(garden->areaID, QStringLiteral("A1"));
}

// The import dialog opens where the user keeps files (the folder of the last
// export, else the home folder), not in the program's private folder, and
// offers only export files, not the other JSON files beside them.
TEST_F(SettingsPageTest, TheImportDialogOpensInTheUsersFolderAndOffersOnlyExportFiles)
{
    // Qt takes the home folder from HOME on Unix. The old value is kept and put back at the end,
    // as it holds for the whole process.
    const QByteArray oldHome = qgetenv("HOME");
    const QString home = TestSupport::testRoot() + QStringLiteral("/home");
    const QString exports = home + QStringLiteral("/exports");
    QDir().mkpath(exports);
    qputenv("HOME", QFile::encodeName(home));
    // The same three files lie in each candidate folder, so the file list looks alike everywhere
    // and the folder has to be checked by its path.
    for (const QString& folder : {home, exports, GeneralSettingsDatabase::defaultExportFolder()}) {
        QDir().mkpath(folder);
        for (const char* name : {"AppData.json", "allCalendars.json", "allEvents.json"}) {
            QFile file(folder + u'/' + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }
    }
    struct Case {
        const char* name;
        bool exportFirst;
        QString folder;
    };
    // The case without an export comes first, while there is no export folder to remember.
    for (const Case& c : {Case{"no export yet", false, home}, Case{"after an export", true, exports}}) {
        SCOPED_TRACE(c.name);
        DataAndSyncView page;
        page.setExportFolderPicker([&](QWidget*) { return std::optional<QString>(exports); });
        page.resize(520, 560);
        page.show();
        if (c.exportFirst) {
            QSignalSpy exported(&page, &DataAndSyncView::exportEnded);
            QTest::mouseClick(page.exportButton(), Qt::LeftButton);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return exported.count() > 0; }, 10000));
        }

        QString shownFolder;
        QStringList offered;
        QTimer poll;
        QElapsedTimer since;
        since.start();
        // The click on import does not return while the dialog is open, so the dialog is examined
        // and closed from a timer that runs in its event loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The name Qt's own file dialog gives to its list; a native dialog would have no such
            // child.
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            QStringList files;
            if (list && list->model())
                for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
                    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
                    // Folders are listed too, such as "exports" inside the home folder, and are
                    // left out of the comparison.
                    if (QFileInfo(index.data(QFileSystemModel::FilePathRole).toString()).isFile())
                        files << index.data().toString();
                }
            // The folder is read in the background: its files once they are listed (bounded).
            if (files.isEmpty() && since.elapsed() < 20000)
                return;
            shownFolder = dialog->directory().absolutePath();
            files.sort();
            offered = files;
            // Closing the dialog lets the click below return. Until then the test is held there,
            // which is why the wait for files has a limit of 20 seconds.
            dialog->reject();
        });
        poll.start(20);
        QTest::mouseClick(page.importButton(), Qt::LeftButton); // returns once the dialog is closed
        poll.stop();
        EXPECT_EQ(shownFolder, c.folder);
        EXPECT_EQ(offered, QStringList{QStringLiteral("AppData.json")});
        EXPECT_FALSE(page.isLoading()) << "nothing picked, nothing imported";
    }
    qputenv("HOME", oldHome);
}

TEST_F(SettingsPageTest, AFailedExportShowsTheRedLineForTwoSecondsFromItsFirstAppearance)
{
    QFile blocker(TestSupport::testRoot() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DataAndSyncView page;
    // The chosen path runs through a plain file, so the folder cannot be created.
    page.setExportFolderPicker([&](QWidget*) { return std::optional<QString>(blocker.fileName() + QStringLiteral("/x")); });
    page.resize(520, 560);
    page.show();
    QSignalSpy exported(&page, &DataAndSyncView::exportEnded);
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return exported.count() > 0; }, 10000));
    // It says why: the folder chosen cannot be made, a file stands in its way.
    const QString why = QStringLiteral("Error exporting data: cannot create the folder %1/x.").arg(blocker.fileName());
    EXPECT_EQ(page.errorDescription(), why);
    EXPECT_EQ(page.messageLine()->text(), why);
    for (bool dark : {false, true}) {
        useAppearance(dark);
        TestSupport::saveScreenshot(&page, QStringLiteral("settings-data-export-error-%1").arg(dark ? "dark" : "light"));
    }
    useAppearance(false);
    arch::testClock()->advance(std::chrono::milliseconds(1500));
    // The line appeared at 0 ms and this second failure comes at 1500. The 500 ms added below
    // reach 2000, where the line must go; counted from the second failure it would stay until
    // 3500.
    page.exportAllData(); // does not extend the line
    ASSERT_TRUE(TestSupport::waitUntil([&] { return exported.count() > 1; }, 10000));
    arch::testClock()->advance(std::chrono::milliseconds(500));
    // The page clears its line through the event loop, so the test waits and does not look right
    // after moving the clock.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !page.errorDescription(); }));
    EXPECT_TRUE(page.messageLine()->isHidden());
}

// The import reads its file on the store's thread: the window's events go on
// while it runs (the file comes through a pipe that this test feeds, so the
// import is mid-file when the user clicks Cancel), and the cancel rolls back
// what it had written.
TEST_F(SettingsPageTest, AnImportRunsBesideTheWindowAndItsCancelLeavesTheStoreAsItWas)
{
    // The file below starts with a task of the same ID and another title. Reading "Before" at the
    // end shows that a change to an existing record was undone, not just that new ones were
    // dropped.
    TaskDo kept;
    kept.id = QStringLiteral("kept");
    kept.title = QStringLiteral("Before");
    awaitTask(data.database->insertTask(kept));
    QByteArray file = R"({"version":1,"tasks":[{"id":"kept","title":"After"})";
    const QString notes(80, u'x');
    // Each entry is over 130 bytes, so the 40,000 of them make more than 5 MB. That is far beyond
    // what a pipe holds, so the writer can advance only as the import reads.
    for (int n = 0; n < 40000; ++n)
        file += QStringLiteral(R"(,{"id":"new-%1","title":"Task %1","index":%1,"notes":"%2"})").arg(n).arg(notes).toUtf8();
    file += R"(],"sections":[],"projects":[],"areas":[]})";
    const QString fifo = TestSupport::testRoot() + QStringLiteral("/AppData.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The import closes the pipe when it stops: the rest is not written.
    ::signal(SIGPIPE, SIG_IGN);
    // Shared by the two threads, hence atomic: the writer reports the half-way point, and the test
    // lets it go on.
    std::atomic<bool> halfWritten{false};
    std::atomic<bool> proceed{false};
    std::thread writer([&] {
        // One write may take just part of the bytes, so it is repeated from where it stopped. It
        // gives up when the reader has closed the pipe, as happens after a cancel.
        const auto send = [](int fd, const char* bytes, qsizetype size) {
            while (size > 0) {
                const ssize_t n = ::write(fd, bytes, size_t(size));
                if (n <= 0)
                    return;
                bytes += n;
                size -= n;
            }
        };
        // Whether this process holds the pipe open: a reading that ended closed it.
        const auto openHere = [&] {
            // Linux lists the open descriptors of a process here as links. A pipe is neither a
            // file nor a folder to QDir, so the System filter is needed to see it.
            for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
                if (fd.symLinkTarget() == fifo)
                    return true;
            return false;
        };
        // Each reading of the file opens the pipe once (bounded: a failing test does not hang).
        for (int reading = 0; reading < 2; ++reading) {
            // The next reading waits in its open, which holds no descriptor yet.
            for (int tries = 0; openHere() && tries < 4000; ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            int fd = -1;
            for (int tries = 0; fd < 0 && tries < 4000; ++tries) {
                // Opening a pipe for writing without blocking fails while nobody reads it, so it
                // is tried every 5 ms, up to 4000 times or about 20 seconds. The flag is then
                // cleared so that the writes wait for the reader.
                fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (fd < 0)
                return;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            if (reading == 0) {
                send(fd, file.constData(), file.size());
            } else {
                const qsizetype half = file.size() / 2;
                send(fd, file.constData(), half);
                // Set after the first half has been taken by the pipe, so nearly all of it has
                // been read by then.
                halfWritten = true;
                for (int tries = 0; !proceed && tries < 4000; ++tries)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                send(fd, file.constData() + half, file.size() - half);
            }
            ::close(fd);
        }
    });

    DataAndSyncView page;
    page.setImportFilePicker([&](QWidget*) { return std::optional<QString>(fifo); });
    page.resize(520, 560);
    page.show();
    QSignalSpy ended(&page, &DataAndSyncView::importEnded);
    // Counts turns of the window's event loop; the timer fires only while that loop runs.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    // From the start of the writer to its join the checks do not leave the test: returning with a
    // thread not yet joined would end the program.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return halfWritten.load(); }, 20000));
    const int atHalf = ticks;
    // Three more ticks after the half-way point show that the loop turns while the import is still
    // waiting for the rest of its file.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ticks >= atHalf + 3; }, 5000))
        << "the window's timer stopped while the import ran";
    EXPECT_TRUE(page.isLoading());
    EXPECT_TRUE(page.progressBar()->isVisibleTo(&page));
    EXPECT_EQ(page.progressLabel()->text(), QStringLiteral("Importing data..."));
    for (bool dark : {false, true}) {
        useAppearance(dark);
        TestSupport::saveScreenshot(&page, QStringLiteral("settings-data-importing-%1").arg(dark ? "dark" : "light"));
    }
    useAppearance(false);
    QTest::mouseClick(page.cancelButton(), Qt::LeftButton);
    // Given after the click, so the cancel is in place before the second half arrives.
    proceed = true;
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ended.count() > 0; }, 20000));
    // The writer uses variables of this test by reference and must end before they do.
    writer.join();
    EXPECT_FALSE(page.isLoading());
    EXPECT_FALSE(page.errorDescription());
    EXPECT_EQ(page.messageLine()->text(), QStringLiteral("The import was cancelled: nothing was changed."));
    const QList<TaskDo> stored = awaitTask(data.database->fetchAllTasks());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).title, QStringLiteral("Before"));
}

// Cancel on a running export: no file appears, the one already there stays.
TEST_F(SettingsPageTest, ACancelledExportLeavesTheFolderAsItWas)
{
    // The tasks have no titles; they merely give the export something to write.
    for (int n = 0; n < 50; ++n) {
        TaskDo task;
        task.id = QStringLiteral("t%1").arg(n);
        awaitTask(data.database->insertTask(task));
    }
    const QString folder = TestSupport::testRoot() + QStringLiteral("/exports");
    QDir().mkpath(folder);
    QFile old(folder + QStringLiteral("/AppData.json"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Text that no export would produce, so an overwritten file is easy to tell from an untouched
    // one.
    old.write("old");
    old.close();
    // The store's thread is held until the user has clicked: the export waits for it.
    std::atomic<bool> release{false};
    // The loop occupies the store's thread until release is set, for about 20 seconds at most. The
    // buttons and the progress line can so be checked while the export is certain to be
    // unfinished.
    const QFuture<void> held = data.database->run<void>([&](sql::Connection&) {
        for (int tries = 0; !release && tries < 4000; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    DataAndSyncView page;
    page.setExportFolderPicker([&](QWidget*) { return std::optional<QString>(folder); });
    page.resize(520, 560);
    page.show();
    QSignalSpy exported(&page, &DataAndSyncView::exportEnded);
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    EXPECT_TRUE(page.isLoading());
    EXPECT_TRUE(page.cancelButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.exportButton()->isVisibleTo(&page));
    EXPECT_EQ(page.progressLabel()->text(), QStringLiteral("Exporting data..."));
    for (bool dark : {false, true}) {
        useAppearance(dark);
        TestSupport::saveScreenshot(&page, QStringLiteral("settings-data-exporting-%1").arg(dark ? "dark" : "light"));
    }
    useAppearance(false);
    QTest::mouseClick(page.cancelButton(), Qt::LeftButton);
    // Let go after the click, so the export finds itself cancelled when its turn comes.
    release = true;
    EXPECT_TRUE(TestSupport::waitUntil([&] { return exported.count() > 0; }, 20000));
    EXPECT_EQ(page.messageLine()->text(), QStringLiteral("The export was cancelled: no file was written."));
    EXPECT_FALSE(page.exportedTo());
    // Hidden files are listed as well, so a partly written file left under a hidden name would be
    // noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("AppData.json")});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // The next export writes the file.
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    // The spy already holds the end of the cancelled export, so the second one is awaited. Its
    // success shows that a cancel does not carry over to the next run.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return exported.count() > 1; }, 20000));
    EXPECT_TRUE(page.exportedTo());
    // Closed and opened again by name, so the content read is that of the file now in the folder.
    old.close();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().startsWith("{\n    \"version\": 1,"));
}

// The version text is checked without a page first, then the cards and the sheet on a page that is
// shown.
TEST_F(SettingsPageTest, AboutShowsTheVersionOpensTheNotesAndListsTheTeam)
{
    EXPECT_EQ(AboutPageView::versionLine(QStringLiteral("2.3.1")), QStringLiteral("Version 2.3.1"));
    // With no version known the line says so and does not end after the word "Version".
    EXPECT_EQ(AboutPageView::versionLine(std::nullopt), QStringLiteral("Version (unknown version number)"));
    AboutPageView page;
    page.resize(520, 500);
    page.show();
    ASSERT_EQ(page.memberCards().size(), 3);
    EXPECT_EQ(page.memberCards().at(2)->badges().size(), 3);
    // The cards of the members take clicks too, but must not open the sheet that belongs to the
    // version card.
    QTest::mouseClick(page.memberCards().at(0), Qt::LeftButton);
    EXPECT_FALSE(page.showNewFeaturesSheet());
    // The second round shows that the sheet can be opened again after it was closed.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(page.versionCard(), Qt::LeftButton);
        ASSERT_TRUE(page.newFeaturesSheet());
        EXPECT_EQ(page.newFeaturesSheet()->size(), QSize(800, 600));
        page.newFeaturesSheet()->close();
        EXPECT_FALSE(page.showNewFeaturesSheet());
        // The flag falls as soon as the sheet closes, while the widget itself goes later through
        // the event loop. Waiting for it ensures that the next round meets a new sheet.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !page.newFeaturesSheet(); }));
    }
}

TEST_F(SettingsPageTest, TheDebugPageListsTheSharedValuesAndFollowsThem)
{
    // Made before the project exists and not shown, so the new text can appear only if the page
    // follows the shared value.
    DebugPageView page;
    QStringList shown = page.shownTexts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Areas")));
    EXPECT_TRUE(shown.contains(QStringLiteral("User")));
    Project project;
    project.id = QStringLiteral("P1");
    project.title = QStringLiteral("Settings"); // looks like a key, shown as written
    SharedKey::allProjects().withLock([&](auto& p) { p.set(project); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page.shownTexts().contains(QStringLiteral("Project id: P1")); }));
    // Read again, because the list taken above is a copy from before the change.
    shown = page.shownTexts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Settings")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Area id: "))); // an empty id leaves the bare label
}

} // namespace
