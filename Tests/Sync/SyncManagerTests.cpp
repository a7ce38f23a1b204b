/*
 * Drives a device's sync against a local SQLite store and a recorded set of cloud documents, then
 * checks the order of the steps and what the store, the shared values and the cloud hold
 * afterwards. A typical test builds a Device, seeds its store or the remote documents, runs the
 * sync and lets it settle before looking. A full sync loads the store, pulls from the cloud and
 * loads again, and several tests turn on what the second load may skip or must repeat. Some write
 * to the store file through their own SQLite connection, as another program would.
 */
#include "SyncSupport.h"

#include "Data/LocalStore/Database/StoreOps.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"

#include "Platform/Settings/TypedSettings.h"
#include "Support/LogCapture.h"

#include <sqlite3.h>

using StoreTest::wait;

namespace {

// The steps of one complete load from the store. They are expected twice in a sync without
// failures, once before the pull and once after it.
const QStringList loadSteps{"loadAreas",      "loadProjects",  "loadSections",  "fetchAllTasks",
                            "repairTaskReferences", "checkTaskDates", "fetchApiKeys", "fetchUserInfo",
                            "fetchPetStore"};
// The steps of a complete pull, which come right after "syncFromFirestore". A failure cuts this
// list short.
const QStringList pullSteps{"pull.fetchUserInfo", "pull.syncAreas",      "pull.syncProjects", "pull.syncSections",
                            "pull.syncTasks",     "pull.checkTaskDates", "pull.syncUserInfo", "pull.syncPetStore"};

// Drops the table through a separate connection, so the device's next read of it fails. The name
// is pasted into the SQL as it is, so it must be a plain table name. The function returns void
// because ASSERT_EQ needs that.
void breakTable(const QString& path, const char* table)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &handle), SQLITE_OK);
    const QByteArray sql = QByteArray("DROP TABLE ") + table;
    EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
}

class SyncManagerTest : public ::testing::Test {
protected:
    // Runs before the test body, so the setting is already on when a test builds its Device.
    void SetUp() override { SharedKey::cloudSync().set(true); }
};

TEST_F(SyncManagerTest, theStartUpSyncRunsItsStepsInOrderAndAFailingStepEndsOnlyItsPart)
{
    struct Case {
        const char* name;
        std::function<void(Device&)> breakIt;
        QStringList steps;
    };
    const QStringList tail{"refreshCalendar", "calendar", "addListeners", "createDueRepeatingTasks"};
    // With the area table gone, loadProjects, loadSections, fetchAllTasks and repairTaskReferences
    // drop out of a load, and it goes on at checkTaskDates. The table stays gone, so the load
    // after the pull is cut short in the same way.
    const QStringList afterLoadFailure{"loadAreas", "checkTaskDates", "fetchApiKeys", "fetchUserInfo", "fetchPetStore"};
    const Case cases[] = {
        {"nothing fails", [](Device&) {}, loadSteps + QStringList{"syncFromFirestore"} + pullSteps + loadSteps + tail},
        {"the local areas cannot be read: the rest of the block is skipped, the records still read",
         [](Device& d) { breakTable(d.data.database->configuration().path, "SDArea"); },
         afterLoadFailure + QStringList{"syncFromFirestore", "pull.fetchUserInfo", "pull.syncAreas"} + afterLoadFailure
             + tail},
        {"the user fetch fails: nothing is pulled, the rest runs",
         [](Device& d) { d.documents->failNext("users", std::make_exception_ptr(std::runtime_error("offline"))); },
         loadSteps + QStringList{"syncFromFirestore", "pull.fetchUserInfo"} + loadSteps + tail},
        {"the area pull fails: projects, sections, tasks, the user and the pets are not pulled",
         [](Device& d) { d.documents->failNext("areas", std::make_exception_ptr(std::runtime_error("offline"))); },
         loadSteps + QStringList{"syncFromFirestore", "pull.fetchUserInfo", "pull.syncAreas"} + loadSteps + tail},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store name of its own for each case, order0 to order3, and a new account keep a
        // dropped table or a planned failure from reaching the next case.
        Device device(QStringLiteral("order%1").arg(n++), RecordingDocuments::newAccount());
        c.breakIt(device);
        device.runSync();
        // The whole sequence is compared as one string, so an extra, missing or misplaced step
        // fails the case, and the message shows both orders in full.
        EXPECT_EQ(device.steps->join(", ").toStdString(), c.steps.join(", ").toStdString());
        EXPECT_TRUE(device.sync->finishedSwiftDataSync());
        EXPECT_TRUE(device.settle());
    }
}

TEST_F(SyncManagerTest, aSecondRequestJoinsTheRunningSyncAndOneSetOfListenersStaysAttached)
{
    Device device("joined", RecordingDocuments::newAccount());
    const Date now = arch::dependency<arch::DateProvider>()();
    // The task repeats daily and last did so a day ago, which leaves occurrences to create when
    // the sync reaches createDueRepeatingTasks.
    wait(device.data.database->insertTask([now] {
        TaskDo repeating = Build::task("R");
        repeating.recurrence = Recurrence::fromString("daily|1|");
        repeating.isRepeating = true;
        repeating.lastRepeatDate = now.addingTimeInterval(-86400);
        repeating.creationDate = now.addingTimeInterval(-3 * 86400);
        return repeating;
    }()));
    // A QCoro task starts running when it is called, so the second request is made before the
    // first is awaited. Awaiting the first one here would give two runs one after the other, not a
    // joined one.
    auto first = device.sync->sync();
    auto second = device.sync->sync();
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_EQ(device.sync->runs(), 1);
    EXPECT_EQ(device.steps->count("createDueRepeatingTasks"), 1);
    // One seeded task and two created occurrences make three.
    const auto tasks = wait(device.data.database->fetchTasks());
    EXPECT_EQ(tasks.size(), 3) << "yesterday's and today's occurrences, once";

    const int listeners = device.documents->listenerCount();
    EXPECT_EQ(listeners, 5) << "areas, pets, projects, sections, the user";
    // A second full sync attaches its listeners anew. The count has to stay at five; ten would
    // mean that the earlier set was still attached.
    device.runSync();
    EXPECT_EQ(device.sync->runs(), 2);
    EXPECT_EQ(device.documents->listenerCount(), listeners) << "the earlier set is removed";
    EXPECT_TRUE(device.settle());
}

TEST_F(SyncManagerTest, switchingCloudSyncOnUploadsEverythingBeforeThePullBegins)
{
    Device device("upload", RecordingDocuments::newAccount());
    wait(device.data.areaDB.addArea(Build::area("A", 1)));
    wait(device.data.projectDB.addProject(Build::project("P", 0, "A")));
    wait(device.data.sectionDB.addSection(Build::section("S", "P")));
    // The cloud copies are taken away so that finding the records there at the end shows that the
    // upload put them there.
    device.documents->removeRemote("areas", "A");
    device.documents->removeRemote("projects", "P");
    device.documents->removeRemote("projectSections", "S");
    // Forgets the steps recorded so far, so the positions looked up below belong to the upload and
    // the sync that follow.
    device.steps->clear();

    // Neither call is awaited. The sync is requested right behind the upload, and it is the
    // manager that has to keep the two in order.
    device.sync->uploadLocalData();
    device.sync->startSync();
    ASSERT_TRUE(device.settle());
    const qsizetype uploaded = device.steps->indexOf("uploadTasks");
    const qsizetype pulled = device.steps->indexOf("syncFromFirestore");
    // indexOf gives -1 for a step that never ran, and any pull position would be greater than
    // that. This check keeps a missing upload from passing the comparison below.
    ASSERT_GE(uploaded, 0);
    EXPECT_GT(pulled, uploaded);
    EXPECT_TRUE(device.documents->documents("areas").contains("A"));
    EXPECT_TRUE(device.documents->documents("projects").contains("P"));
    EXPECT_TRUE(device.documents->documents("projectSections").contains("S"));
    // A pull can drop a local record the cloud lacks, as the test of the removed section further
    // down shows, so a pull that ran ahead of the upload could cost the area.
    EXPECT_TRUE(wait(device.data.database->fetchArea("A"))) << "still there after the pull";
}

TEST_F(SyncManagerTest, theFirstPetSyncWithoutADocumentUploadsTheLocalCoins)
{
    Device device("pets", RecordingDocuments::newAccount());
    PetStore pet = Build::pet("mine", 42);
    pet.ownedPetsNames = {{"dog", "Rex"}};
    wait(device.data.database->addPetStore(pet));
    device.runSync();
    const auto documents = device.documents->documents("petStores");
    // The cloud held no pet document, so the single one found now was made from the local record
    // and is stored under its id. The 42 coins must be the same in the cloud, the store and the
    // shared value.
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(PetStore::fromJson(documents.value("mine")).userCoins, 42);
    EXPECT_EQ(wait(device.data.database->fetchPetStores()).first().userCoins, 42);
    EXPECT_EQ(SharedKey::petStore()->userCoins, 42);
    EXPECT_TRUE(device.settle());
}

// Each save here marks the record changed, sent or not: the pull still takes
// the coins that the user's other computer put into the cloud since.
TEST_F(SyncManagerTest, thePullTakesTheCloudsPetStoreOverTheOneSavedHere)
{
    Device device("pets-pull", RecordingDocuments::newAccount());
    PetStore here = Build::pet("mine", 3);
    here.hadChanges = true;
    wait(device.data.database->addPetStore(here));
    // Both copies carry the change mark and differ only in their coins, 3 here and 50 in the
    // cloud, so the number left at the end tells which side won.
    PetStore there = here;
    there.userCoins = 50;
    there.hadChanges = true;
    device.documents->putRemote("petStores", "mine", there.toJson());
    device.runSync();
    EXPECT_EQ(wait(device.data.database->fetchPetStores()).first().userCoins, 50);
    EXPECT_EQ(SharedKey::petStore()->userCoins, 50);
    EXPECT_EQ(PetStore::fromJson(device.documents->documents("petStores").value("mine")).userCoins, 50)
        << "the cloud's record is not overwritten";
    EXPECT_TRUE(device.settle());
}

// The program's own sync with no cloud project named (neither in the settings
// nor by GCLOUD_PROJECT): the store loads, and the pull, the listeners and the
// service key's fetch are not run at all, so none of them fails.
TEST_F(SyncManagerTest, theLiveSyncWithoutACloudProjectLoadsTheStoreAndRunsNoCloudStep)
{
    qunsetenv("GCLOUD_PROJECT");
    TypedSettings::instance().remove(QStringLiteral("cloudProjectID"));
    TypedSettings::instance().remove(QStringLiteral("firebaseProjectID"));
    // Made after the names are cleared, so the client is built without a cloud project. The data
    // manager and the sync manager below are given this same client.
    const std::shared_ptr<FirestoreClient> live = FirestoreClientProvider::liveValue();
    const DataManager data = Device::make(QStringLiteral("noCloud"), live);
    const LogCapture log;
    // The manager is made inside the scope, so that it is built while these two values are in
    // force.
    const std::shared_ptr<SyncManager> sync = arch::withDependencies(
        [&](arch::DependencyValues& d) {
            d.set<FirestoreClientProvider>(live);
            d.set<SwiftDataProvider>(data);
        },
        [] { return SyncManagerProvider::liveValue(); });
    wait(sync->sync());
    EXPECT_TRUE(sync->finishedSwiftDataSync());
    // Gathers all suspect lines before comparing, so a failure prints every one of them and not
    // just the first.
    QStringList failures;
    for (const QString& line : LogCapture::lines())
        if (line.contains(QStringLiteral("Error")) || line.contains(QStringLiteral("No ID token"))
            || line.contains(QStringLiteral("failed")))
            failures << line;
    EXPECT_EQ(failures.join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(SyncManagerTest, theSharedServiceKeyIsFetchedOnceAndAKeyTheUserSetWins)
{
    Device device("keys", RecordingDocuments::newAccount());
    device.documents->putRemote("apiKeys", "openAiKey", ApiKey("openAiKey", "shared-key").toJson());
    const KeychainHelper keychain = device.cloud->services().keychain;
    // The user's key is saved under the same id as the shared one before the fetch. A fetch that
    // overwrote it would leave "shared-key" in the keychain.
    wait(keychain.saveApiKey(ApiKey("openAiKey", "users-own-key")));
    wait(device.cloud->fetchApiKeys());
    EXPECT_EQ(wait(keychain.getApiKey("openAiKey")), "users-own-key");
    wait(keychain.save(QString(), "unused")); // the keychain of the test stays usable
    EXPECT_TRUE(device.settle());
}

// The store's mark stays through reads and moves with every row written,
// here or through another connection to the file.
TEST_F(SyncManagerTest, theStoresMarkMovesWithEveryWriteAndOnlyThen)
{
    Device device("mark", RecordingDocuments::newAccount());
    const auto db = device.data.database;
    // The mark is compared only for being equal or different; the test relies on no order between
    // two marks.
    const ModelActorDatabase::Version first = wait(db->version());
    wait(db->fetchTasks());
    EXPECT_EQ(wait(db->version()), first) << "a read";
    wait(db->insertTask(Build::task("T")));
    const ModelActorDatabase::Version written = wait(db->version());
    EXPECT_NE(written, first) << "a write here";

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &other), SQLITE_OK);
    // Without an open transaction SQLite commits the statement by itself, so the row is in the
    // file before the mark is read again.
    EXPECT_EQ(sqlite3_exec(other, "UPDATE SDTaskDo SET title = 'elsewhere'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_NE(wait(db->version()), written) << "a write through another connection";
}

// The load after the pull reads every task again only when the store changed
// since the load before it: a change the shared array did not take (made
// through another connection) is in it after the sync.
TEST_F(SyncManagerTest, theLoadAfterThePullReadsTheTasksAgainOnlyWhenTheStoreChanged)
{
    Device device("reload", RecordingDocuments::newAccount());
    wait(device.data.database->insertTask(Build::task("T")));
    // Both passes use the same device and store. The first writes the title between its two loads
    // and the second writes nothing, so "elsewhere" is the expected title in both.
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "changed in between" : "unchanged");
        QList<TaskDatabase::Tasks> loaded;
        // Ends the connection with each pass. It is declared after the list the handler appends
        // to, so it is destroyed first and the handler cannot outlive the list.
        QObject context;
        QObject::connect(device.sync.get(), &SyncManager::tasksLoaded, &context, [&](qsizetype) {
            loaded.append(SharedKey::allTasks().value());
            // Only the first load of the pass triggers the write, which places it between the two
            // loads.
            if (changed && loaded.size() == 1) {
                sqlite3* other = nullptr;
                ASSERT_EQ(sqlite3_open(device.data.database->configuration().path.toUtf8().constData(), &other),
                          SQLITE_OK);
                // The device may hold a lock on the file at this moment. Waiting up to ten seconds
                // keeps the update from failing at once as busy.
                sqlite3_busy_timeout(other, 10000);
                EXPECT_EQ(sqlite3_exec(other, "UPDATE SDTaskDo SET title = 'elsewhere'", nullptr, nullptr, nullptr),
                          SQLITE_OK);
                sqlite3_close(other);
            }
        });
        device.runSync();
        ASSERT_TRUE(device.settle());
        ASSERT_EQ(loaded.size(), 2);
        // Equal contents would not show whether the tasks were read again, so the test asks
        // whether both arrays share their storage: they must when nothing changed, and must not
        // after the outside write.
        EXPECT_EQ(loaded[1].sharesStorageWith(loaded[0]), !changed);
        EXPECT_EQ(SharedKey::allTasks()->byId("T")->title, "elsewhere") << "as the store holds it";
        EXPECT_EQ(SharedKey::allTasks().value(), wait(device.data.taskDB.fetchAllTasks()));
    }
}

// The next morning the first load's date check rolls the overdue tasks over;
// with no other task written, the load after the pull takes the tasks read
// with the rolled ones instead of reading every task again, and the shared
// array stays the one the roll-over left.
TEST_F(SyncManagerTest, theLoadAfterThePullKeepsTheTasksReadWhenOnlyTheRollOverWroteThem)
{
    Device device("morning", RecordingDocuments::newAccount());
    const Date now = arch::dependency<arch::DateProvider>()();
    TaskDo overdue = Build::task("overdue", "inbox", 0);
    overdue.startDate = now.addingTimeInterval(-2 * 86400);
    wait(device.data.database->insertTask(overdue));
    wait(device.data.database->insertTask(Build::task("plain", "inbox", 1)));
    std::optional<TaskDatabase::Tasks> rolled;
    QObject context;
    // Keeps the first shared array in which the overdue task starts today, which is the array
    // right after the roll-over. Days are compared because the new start need not equal the `now`
    // taken above to the instant.
    SharedKey::allTasks().observe(&context, [&](const TaskDatabase::Tasks& tasks) {
        const TaskDo* task = tasks.byId("overdue");
        if (!rolled && task && task->startDate && task->startDate->toQDateTime().date() == now.toQDateTime().date())
            rolled = tasks;
    });
    device.runSync();
    ASSERT_TRUE(device.settle());
    ASSERT_TRUE(rolled) << "the roll-over reached the shared array";
    EXPECT_TRUE(SharedKey::allTasks()->sharesStorageWith(*rolled)) << "no second read replaced it";
    // What it holds is what the store holds, the rolled task's change mark aside.
    TaskDatabase::Tasks stored = wait(device.data.taskDB.fetchAllTasks());
    // Sets the mark on the copy read from the store, so that the comparison covers the other
    // fields and the order of the tasks.
    stored.update("overdue", [](TaskDo& t) { t.hadChanges = true; });
    EXPECT_EQ(SharedKey::allTasks().value(), stored);
}

// The load after the pull repairs the tasks again when the pull took away a
// place they are in, though it wrote no task: a section the cloud no longer
// has (and that holds no unsent change) goes, and its task moves to its
// project's own list, in the store and in the shared array.
TEST_F(SyncManagerTest, theLoadAfterThePullRepairsTheTasksOfASectionThePullRemoved)
{
    Device device("repair-after-pull", RecordingDocuments::newAccount());
    // The project goes in through projectDB, but the section is written straight to the database.
    // The assertion before the sync makes sure that the cloud has no copy of the section, which is
    // what lets the pull remove it.
    wait(device.data.projectDB.addProject(Build::project("P")));
    ProjectSection section = Build::section("S", "P");
    section.hadChanges = false;
    wait(device.data.database->addSection(section));
    TaskDo task = Build::task("T", "P");
    task.sectionID = "S";
    wait(device.data.database->insertTask(task));
    ASSERT_TRUE(device.settle());
    ASSERT_FALSE(device.documents->documents("projectSections").contains("S"));

    std::optional<QString> firstLoadSection;
    QObject context;
    QObject::connect(device.sync.get(), &SyncManager::tasksLoaded, &context, [&](qsizetype) {
        // Keeps the value of the first load only, since the signal can come again after the pull,
        // when the task has already moved.
        if (!firstLoadSection)
            firstLoadSection = SharedKey::allTasks()->byId("T")->sectionID;
    });
    device.runSync();
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(firstLoadSection, "S") << "in place before the pull";
    EXPECT_FALSE(wait(device.data.database->fetchSection("S")));
    // A project's own list is expressed as a section id equal to the project's id, here "P".
    EXPECT_EQ(wait(device.data.database->fetchTask("T"))->sectionID, "P");
    EXPECT_EQ(SharedKey::allTasks()->byId("T")->sectionID, "P");
}

// More overdue tasks than one read by id takes inside the roll-over's
// transaction: every one of them moves, the finished ones beside them stay.
TEST_F(SyncManagerTest, theDateCheckRollsEveryOverdueTaskOfALongAbsence)
{
    Device device("absence", RecordingDocuments::newAccount());
    const Date now = arch::dependency<arch::DateProvider>()();
    // Tasks 0 to 1200 are open and 1201 to 1500 are finished, 1501 in all.
    constexpr int open = 1201;
    QList<TaskDo> tasks;
    for (int i = 0; i < open + 300; ++i) {
        const bool done = i >= open;
        TaskDo task = Build::task(QStringLiteral("T%1").arg(i), done ? "completed" : "inbox", i);
        task.done = done;
        // The starts lie 2 to 41 days back: task 0 gets 2 days, task 39 gets 41, and task 40
        // begins again at 2. So every task here is overdue, the finished ones too.
        task.startDate = now.addingTimeInterval(-86400.0 * (2 + i % 40));
        tasks.append(task);
    }
    device.data.database
        ->run<void>([tasks](sql::Connection& c) {
            // One transaction around all the inserts avoids a commit for each of the 1501 rows.
            sql::transaction(c, [&] {
                for (const TaskDo& t : tasks)
                    storeops::insert(c, SDSchemaV1::SDTaskDo(t));
            });
        })
        .waitForFinished();
    wait(device.cloud->checkTaskDates());
    const QDate today = now.toQDateTime().date();
    int moved = 0;
    int stayed = 0;
    for (const TaskDo& task : wait(device.data.database->fetchTasks())) {
        const bool isToday = task.startDate->toQDateTime().date() == today;
        // Each counter takes only the expected outcome. A finished task that moved, an open one
        // that did not, or a lost row leaves its counter below 300 or 1201.
        if (task.done)
            stayed += isToday ? 0 : 1;
        else
            moved += isToday ? 1 : 0;
    }
    EXPECT_EQ(moved, open);
    EXPECT_EQ(stayed, 300);
}

// The date check moves the overdue start or deadline of every open task to
// now and leaves finished, undated and current tasks as they are.
TEST_F(SyncManagerTest, theDateCheckRollsOnlyOpenDatedTasksForward)
{
    Device device("dates", RecordingDocuments::newAccount());
    const Date now = arch::dependency<arch::DateProvider>()();
    const Date lastWeek = now.addingTimeInterval(-7 * 86400);
    const Date nextWeek = now.addingTimeInterval(7 * 86400);
    // The two flags say which date must land on today. A date without its flag must come back
    // exactly as it was stored, or stay absent.
    struct Case {
        const char* id;
        const char* projectID;
        std::optional<Date> start;
        std::optional<Date> deadline;
        bool startMoves;
        bool deadlineMoves;
    };
    // Start and deadline are judged separately: "overdueDeadline" keeps its start next week while
    // its deadline moves to today. The start must exist, though: "undated" has a deadline a week
    // past and still does not move.
    const Case cases[] = {
        {"overdueStart", "inbox", lastWeek, std::nullopt, true, false},
        {"overdueDeadline", "inbox", nextWeek, lastWeek, false, true},
        {"bothOverdue", "inbox", lastWeek, lastWeek, true, true},
        {"overdueStartDeadlineAhead", "inbox", lastWeek, nextWeek, true, false},
        {"completed", "completed", lastWeek, lastWeek, false, false},
        {"deleted", "deleted", lastWeek, lastWeek, false, false},
        {"undated", "inbox", std::nullopt, lastWeek, false, false},
        {"ahead", "inbox", nextWeek, nextWeek, false, false},
    };
    qint64 index = 0;
    for (const Case& c : cases) {
        TaskDo task = Build::task(c.id, c.projectID, index++);
        // Puts the task in its project's own list, where the section id equals the project id.
        task.sectionID = c.projectID;
        task.startDate = c.start;
        task.deadline = c.deadline;
        wait(device.data.database->insertTask(task));
    }
    wait(device.cloud->checkTaskDates());
    const QDate today = now.toQDateTime().date();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const TaskDo task = *wait(device.data.database->fetchTask(c.id));
        // A moved date is checked by its day, since the check sets it to the current moment; an
        // unmoved one is compared in full, so even a small shift would show.
        if (c.startMoves)
            EXPECT_EQ(task.startDate->toQDateTime().date(), today);
        else
            EXPECT_EQ(task.startDate, c.start);
        if (c.deadlineMoves)
            EXPECT_EQ(task.deadline->toQDateTime().date(), today);
        else
            EXPECT_EQ(task.deadline, c.deadline);
    }
}

} // namespace
