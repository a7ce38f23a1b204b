/*
 * Drives the task store's check-off, undo and trash operations against a real store file, with
 * recorders in place of the cloud and the notification center. Checking a task off changes the
 * task, the pet store's coins and the user's completed count together, and the tests compare these
 * in the database, in the shared values and in the uploads. A toggle pauses on the test clock
 * before it changes anything, so a test starts it, advances the clock and only then waits. Several
 * tests make a write or upload fail, or overlap two operations, to show that no coin is lost or
 * paid twice.
 */
#include "Builders.h"
#include "StoreTestSupport.h"

#include "Support/RecordingNotificationCenter.h"

#include "Arch/BuiltinDependencies.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Tasks/TaskDatabase.h"
#include "Models/SharedKeys.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using StoreTest::wait;

namespace {

// The task store over a store file in the test's data folder, with user U
// signed in: their pet store of 5 coins and user record with 3 completed tasks.
class TaskCompletionTest : public ::testing::Test {
protected:
    // Members are initialised in the order written, so both recorders exist before the manager is
    // made. Keep them above it.
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud recordingCloud;
    DataManager manager = DataManager::make(false);
    std::shared_ptr<ModelActorDatabase> db = manager.database;
    RecordingTaskFirestoreClient* cloud = recordingCloud.task;
    arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
    arch::Shared<PetStore> sharedPetStore = SharedKey::petStore();
    arch::Shared<UserInfo> sharedUserInfo = SharedKey::userInfo();
    // Read once. The completion date is later compared with exactly this value, although each
    // toggle advances the test clock.
    const Date now = arch::dependency<arch::DateProvider>()();

    // P and S are the only project and section stored, so names such as P9 and S9 in the tests
    // stand for deleted ones. Setting the shared user record is what signs U in; without it a
    // check-off would have no account to credit.
    void SetUp() override
    {
        PetStore pet = Build::pet("pet", 5);
        pet.userID = "U";
        wait(db->addPetStore(pet));
        UserInfo user = Build::user("U");
        user.completedTasks = 3;
        wait(db->addUser(user));
        sharedUserInfo.set(user);
        wait(db->addProject(Build::project("P")));
        wait(db->addSection(Build::section("S", "P")));
    }

    void toggle(const QString& id)
    {
        // The order matters: the toggle has to reach its pause before the clock moves, and the
        // pause ends only when the clock is advanced. Waiting first would block forever.
        auto running = manager.taskDB.toggleTaskCompletion(id);
        arch::testClock()->advance(std::chrono::seconds(1));
        wait(std::move(running));
    }

    void trash(const QString& id)
    {
        wait(manager.taskDB.trashTask(id));
    }

    // Reads the first store only, and needs one to exist. A test with several pet stores has to
    // look them up by id.
    qint64 coins() { return wait(db->fetchPetStores()).first().userCoins; }
    std::optional<qint64> completedCount() { return wait(db->fetchUsers()).first().completedTasks; }
    // The id must be in the store, as the result is dereferenced unchecked.
    TaskDo stored(const QString& id) { return *wait(db->fetchTask(id)); }

    // Makes every write of the table fail, as a full disk would.
    void failWrites(const char* table, bool fail)
    {
        // A trigger is kept in the database file, so one made through this separate connection
        // also acts on the store's own. It fires on UPDATE; inserts and reads still work. The
        // trigger has one fixed name, so a table must be released with fail set to false before
        // the next is blocked.
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
        const QByteArray sql = fail ? QByteArray("CREATE TRIGGER failUpdate BEFORE UPDATE ON ") + table
                                          + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
                                    : QByteArray("DROP TRIGGER failUpdate");
        EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
};

TaskDo placed(const QString& id, const QString& project, const QString& section, const QString& beforeProject,
              const QString& beforeSection, bool done)
{
    TaskDo task = Build::task(id);
    task.projectID = project;
    task.sectionID = section;
    task.beforeDoneProjectID = beforeProject;
    task.beforeDoneSectionID = beforeSection;
    task.done = done;
    // An old date for a task already done, easy to tell from the date a new check-off sets.
    if (done)
        task.completionDate = Date(777);
    return task;
}

TEST_F(TaskCompletionTest, everyToggleMovesTheTaskAndPaysOrTakesBackOneCoinAndOneCompletedTask)
{
    struct Case {
        const char* name;
        TaskDo task;
        QString project, section;
        bool done;
        // The expected change of both the coins and the completed count.
        qint64 change;
    };
    // An undo looks up the remembered section first. S9 doesn't exist, so the task lands in P with
    // the project's id as its section, and a remembered inbox section wins over the remembered
    // project P. In the trash only the done state and its date change; the place and the coins
    // stay.
    const Case cases[] = {
        {"an open task is checked off", placed("a", "P", "S", "P", "S", false), "completed", "completed", true, 1},
        {"back to its remembered section", placed("b", "completed", "completed", "P", "S", true), "P", "S", false, -1},
        {"a deleted section: the project", placed("c", "completed", "completed", "P", "S9", true), "P", "P", false, -1},
        {"a deleted project is still returned to", placed("d", "completed", "completed", "P9", "P9", true), "P9", "P9",
         false, -1},
        {"remembered in completed stays there", placed("e", "completed", "completed", "completed", "completed", true),
         "completed", "completed", false, -1},
        {"remembered in the inbox", placed("f", "completed", "completed", "P", "inbox", true), "inbox", "inbox", false,
         -1},
        {"in the trash, not done", placed("g", "deleted", "deleted", "P", "S", false), "deleted", "deleted", true, 0},
        {"in the trash, done", placed("h", "deleted", "deleted", "P", "S", true), "deleted", "deleted", false, 0},
    };
    // Enough completed tasks on record for every undo of the table.
    UserInfo user = wait(db->fetchUsers()).first();
    // The table has one check-off and five undos that take a coin back. The count goes from 10 to
    // 11 and down to 6, the coins from 5 to 6 and down to 1, so neither meets the floor at zero,
    // which would hide a wrong change.
    user.completedTasks = 10;
    wait(db->updateUserInfo(user, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wait(db->insertTask(c.task));
        const qint64 coinsBefore = coins();
        const qint64 countBefore = *completedCount();
        // Saves pile up over the loop, so the number is taken before each toggle and compared with
        // the one after it.
        const auto petSaves = recordingCloud.petStoresSaved().size();
        toggle(c.task.id);

        const TaskDo task = stored(c.task.id);
        EXPECT_EQ(task.projectID, c.project);
        EXPECT_EQ(task.sectionID, c.section);
        EXPECT_EQ(task.done, c.done);
        EXPECT_EQ(task.completionDate, c.done ? std::optional<Date>(now) : std::nullopt);
        // The place is remembered when an open task leaves it. An undo or a toggle in the trash
        // must leave the remembered fields as they were.
        const bool fromOpen = c.task.projectID == "P";
        EXPECT_EQ(task.beforeDoneProjectID, fromOpen ? "P" : c.task.beforeDoneProjectID);
        EXPECT_EQ(task.beforeDoneSectionID, fromOpen ? "S" : c.task.beforeDoneSectionID);
        EXPECT_EQ(task.index, c.task.index);
        EXPECT_EQ(coins(), coinsBefore + c.change);
        EXPECT_EQ(completedCount(), countBefore + c.change);
        // The task went straight into the database, so the toggle itself has to put it into the
        // shared array. If it is missing, an empty task is compared and the check fails without a
        // null access.
        EXPECT_EQ(allTasks->byId(c.task.id) ? *allTasks->byId(c.task.id) : TaskDo(), task);
        EXPECT_EQ(cloud->savedTasks().last(), task);
        if (c.change != 0) {
            ASSERT_EQ(recordingCloud.petStoresSaved().size(), petSaves + 1);
            EXPECT_EQ(recordingCloud.petStoresSaved().last().userCoins, coins());
            EXPECT_EQ(recordingCloud.petStoresSaved().last().hadChanges, c.change < 0) << "a check-off keeps the flag as read";
            EXPECT_EQ(sharedPetStore->userCoins, coins());
            EXPECT_EQ(sharedUserInfo->completedTasks, completedCount());
            EXPECT_EQ(recordingCloud.usersSaved().last().completedTasks, completedCount());
        } else {
            EXPECT_EQ(recordingCloud.petStoresSaved().size(), petSaves) << "the trash pays nothing";
        }
    }
}

TEST_F(TaskCompletionTest, withoutStoredRecordsTheFirstCheckOffStoresOneAndAnUndoNeverGoesBelowZero)
{
    wait(db->deletePetStore("pet"));
    wait(db->deleteUser("U"));
    wait(db->insertTask(Build::task("a")));
    toggle("a");
    EXPECT_EQ(coins(), 1);
    EXPECT_EQ(completedCount(), 1);
    // Back and off again: the coins go 1, 0, 1, which leaves the task completed for the undo
    // below.
    toggle("a");
    toggle("a");
    EXPECT_EQ(coins(), 1);

    // Taking back with nothing paid (the coins spent) leaves both at zero.
    wait(db->updatePetStore([&] {
        PetStore p = wait(db->fetchPetStores()).first();
        p.userCoins = 0;
        return p;
    }(), false));
    UserInfo user = wait(db->fetchUsers()).first();
    // An absent count is treated as zero, and the undo stores 0 in its place.
    user.completedTasks.reset();
    wait(db->updateUserInfo(user, false));
    toggle("a");
    EXPECT_EQ(coins(), 0);
    EXPECT_EQ(completedCount(), 0);
    EXPECT_EQ(sharedPetStore.value().userCoins, 0);
    EXPECT_EQ(recordingCloud.petStoresSaved().last().userCoins, 0) << "the cloud is sent no debt either";
    EXPECT_EQ(stored("a").projectID, "inbox");
    // The later toggles reused the records made by the first one.
    EXPECT_EQ(wait(db->fetchPetStores()).size(), 1);
    EXPECT_EQ(wait(db->fetchUsers()).size(), 1);
}

TEST_F(TaskCompletionTest, twoQuickTogglesOfOneTaskCheckItOffAndBackAndLoseNoCoin)
{
    wait(db->insertTask(placed("a", "P", "S", "P", "S", false)));
    wait(db->insertTask(Build::task("b")));
    // All three toggles are started before the clock moves, so they are in their pause together.
    // The second one must act on the task as the first left it. If both acted on the open task, a
    // would be paid for twice and end in completed.
    auto first = manager.taskDB.toggleTaskCompletion("a");
    auto second = manager.taskDB.toggleTaskCompletion("a");
    auto other = manager.taskDB.toggleTaskCompletion("b");
    arch::testClock()->advance(std::chrono::seconds(1));
    wait(std::move(first));
    wait(std::move(second));
    wait(std::move(other));
    const TaskDo a = stored("a");
    EXPECT_EQ(a.projectID, "P");
    EXPECT_EQ(a.sectionID, "S");
    EXPECT_FALSE(a.done);
    EXPECT_FALSE(a.completionDate);
    EXPECT_EQ(stored("b").projectID, "completed");
    EXPECT_EQ(coins(), 6) << "+1 -1 for a, +1 for b";
    EXPECT_EQ(completedCount(), 4);
    EXPECT_EQ(sharedPetStore->userCoins, 6);
    EXPECT_EQ(*allTasks->byId("a"), a) << "the shared array ends in the stored state";
}

TEST_F(TaskCompletionTest, aFailedWriteLeavesCoinsCountAndTaskAsTheyWereAndARetryPaysOnce)
{
    // The three tables a check-off updates, blocked one at a time. Whichever write fails, the
    // other two must be undone with it.
    for (const char* table : {"SDUserInfo", "SDPetStore", "SDTaskDo"}) {
        SCOPED_TRACE(table);
        const QString id = QString::fromLatin1(table);
        wait(db->insertTask(Build::task(id)));
        // Read again in each round, because every successful retry adds one: the coins go from 5
        // to 8 over the loop.
        const qint64 coinsBefore = coins();
        const auto countBefore = completedCount();
        const PetStore sharedBefore = sharedPetStore.value();
        const auto petSaves = recordingCloud.petStoresSaved().size();
        // The block is lifted right after the failed toggle, or the retry would fail as well.
        failWrites(table, true);
        EXPECT_THROW(toggle(id), StoreError);
        failWrites(table, false);
        EXPECT_EQ(stored(id), Build::task(id));
        EXPECT_EQ(coins(), coinsBefore);
        EXPECT_EQ(completedCount(), countBefore);
        EXPECT_EQ(sharedPetStore.value(), sharedBefore);
        // Neither the uploads nor the shared values may run ahead of the store: nothing is sent or
        // published when the local write fails.
        EXPECT_EQ(recordingCloud.petStoresSaved().size(), petSaves);
        EXPECT_FALSE(allTasks->contains(id));

        toggle(id);
        EXPECT_EQ(coins(), coinsBefore + 1);
        EXPECT_EQ(completedCount(), *countBefore + 1);
        EXPECT_EQ(stored(id).projectID, "completed");
    }
}

TEST_F(TaskCompletionTest, aFailedCloudSaveKeepsTheLocalChangeWholeSoARetryTakesItBack)
{
    wait(db->insertTask(Build::task("a")));
    // Fails one save of the users collection only, so the second toggle goes through. By then the
    // local change is already stored.
    recordingCloud.documents->failNext("users", std::make_exception_ptr(TaskFirestoreClientError()));
    EXPECT_THROW(toggle("a"), TaskFirestoreClientError);
    EXPECT_EQ(stored("a").projectID, "completed");
    EXPECT_EQ(coins(), 6);
    EXPECT_EQ(sharedPetStore->userCoins, 6) << "the shared value follows the store";
    // The task is stored as completed, so repeating the call is an undo and not a second payment:
    // the coins return from 6 to 5 and the count from 4 to 3.
    toggle("a");
    EXPECT_EQ(stored("a").projectID, "inbox");
    EXPECT_EQ(coins(), 5);
    EXPECT_EQ(completedCount(), 3);
}

// The local change is published before the cloud saves: a failed pet store
// or user save leaves allTasks, the reminder and the task's upload done.
TEST_F(TaskCompletionTest, aFailedAccountCloudSaveStillPublishesAndUploadsTheTask)
{
    for (const char* which : {"pet store", "user record"}) {
        SCOPED_TRACE(which);
        const QString id = QString::fromLatin1(which);
        TaskDo task = Build::task(id);
        task.reminder = now.addingTimeInterval(3600);
        wait(db->insertTask(task));
        // Going through the task store, unlike the plain insert above, puts the task into the
        // shared array and sets up its reminder, so there is something to remove later.
        wait(manager.taskDB.updateTask(task));
        ASSERT_TRUE(allTasks->contains(id));
        const auto error = std::make_exception_ptr(TaskFirestoreClientError());
        if (QString::fromLatin1(which) == "pet store")
            recordingCloud.documents->failNext("petStores", error);
        else
            recordingCloud.documents->failNext("users", error);
        EXPECT_THROW(toggle(id), TaskFirestoreClientError);
        EXPECT_EQ(allTasks->byId(id)->projectID, "completed");
        EXPECT_EQ(*allTasks->byId(id), stored(id));
        EXPECT_EQ(cloud->savedTasks().last(), stored(id)) << "the task is uploaded all the same";
        for (const auto& request : notifications->pendingNotificationRequests())
            EXPECT_NE(request.identifier, id) << "its reminder is removed";
        // The failure was for one save only, so this toggle succeeds and brings the task back.
        toggle(id);
        EXPECT_EQ(stored(id).projectID, "inbox");
        EXPECT_EQ(allTasks->byId(id)->projectID, "inbox");
    }
}

// The pet store made on this computer carries no owner (only its cloud copy
// does): a check-off pays into it rather than into a second, new store.
TEST_F(TaskCompletionTest, aCheckOffPaysIntoTheStoreMadeHereBeforeItHadAnOwner)
{
    // The set-up's store belongs to U and has the same id, so it has to go before the one without
    // an owner is added.
    wait(db->deletePetStore("pet"));
    PetStore madeHere = Build::pet("pet", 5);
    madeHere.currentPet = "cat";
    madeHere.userID.clear();
    wait(db->addPetStore(madeHere));
    wait(db->insertTask(Build::task("a")));
    toggle("a");
    const QList<PetStore> stores = wait(db->fetchPetStores());
    ASSERT_EQ(stores.size(), 1) << "no second store";
    EXPECT_EQ(stores.first().id, "pet");
    // Shows that the same record was updated and not replaced by a fresh one with an equal id.
    EXPECT_EQ(stores.first().currentPet, "cat");
    EXPECT_EQ(stores.first().userCoins, 6);
    EXPECT_EQ(sharedPetStore->id, "pet");
    EXPECT_EQ(sharedPetStore->userCoins, 6);
}

// Coins and the count go to the signed-in user's own records, never to a
// record without an id.
TEST_F(TaskCompletionTest, aCheckOffCreditsTheSignedInUsersRecords)
{
    // Another account's records come first in the store.
    wait(db->deletePetStore("pet"));
    wait(db->deleteUser("U"));
    PetStore other = Build::pet("otherPet", 100);
    other.userID = "other";
    wait(db->addPetStore(other));
    PetStore mine = Build::pet("pet", 5);
    mine.userID = "U";
    wait(db->addPetStore(mine));
    // A second store of the same user. The check-off merges it into the first: 5 + 2 + 1 gives 8
    // coins, and pet2 is gone from the map below. The other account's 100 coins stay untouched,
    // although that store was added first.
    PetStore duplicate = Build::pet("pet2", 2);
    duplicate.userID = "U";
    wait(db->addPetStore(duplicate));
    UserInfo user = Build::user("U");
    user.completedTasks = 3;
    wait(db->addUser(user));

    wait(db->insertTask(Build::task("a")));
    toggle("a");
    QMap<QString, qint64> coinsByStore;
    for (const PetStore& p : wait(db->fetchPetStores()))
        coinsByStore[p.id] = p.userCoins;
    EXPECT_EQ(coinsByStore, (QMap<QString, qint64>{{"otherPet", 100}, {"pet", 8}})) << "the duplicate folded in";
    EXPECT_EQ(sharedPetStore->userCoins, 8);
    EXPECT_EQ(completedCount(), 4);
    EXPECT_EQ(sharedUserInfo->id, "U");

    // Nobody signed in and no user record: the count is not kept, no record is made.
    wait(db->deleteUser("U"));
    // The stored record and the shared one both have to go; either could still name a user to
    // credit.
    sharedUserInfo.set(UserInfo::empty());
    wait(db->insertTask(Build::task("b")));
    toggle("b");
    EXPECT_TRUE(wait(db->fetchUsers()).isEmpty());
    EXPECT_EQ(stored("b").projectID, "completed");

    // Signed in without a record: one is made with the account's id.
    UserInfo account = UserInfo::empty();
    // Only the shared record names the account here, so the new stored record starts its count
    // with this check-off, at 1.
    account.id = account.userID = "U";
    sharedUserInfo.set(account);
    wait(db->insertTask(Build::task("c")));
    toggle("c");
    const QList<UserInfo> users = wait(db->fetchUsers());
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().id, "U");
    EXPECT_EQ(users.first().completedTasks, 1);
}

// An editor's copy of the user record (the profile's names, the notice seen)
// read before a check-off is saved after it: the check-off's count stays in
// the store, the shared record and the upload, and the edit is kept too.
TEST_F(TaskCompletionTest, aSaveOfTheUserRecordReadBeforeACheckOffKeepsItsCount)
{
    // Both cases toggle this one task: the first checks it off and the second takes it back, so
    // the count moves up once and down once.
    wait(db->insertTask(placed("a", "P", "S", "P", "S", false)));
    struct Case {
        const char* name;
        std::function<void(UserInfo&)> edit;
        std::function<bool(const UserInfo&)> kept;
    };
    const Case cases[] = {
        {"names", [](UserInfo& u) { u.userName = u.nickname = "Ada"; },
         [](const UserInfo& u) { return u.userName == "Ada" && u.nickname == "Ada"; }},
        {"notice seen", [](UserInfo& u) { u.updateNotification = "2.0"; },
         [](const UserInfo& u) { return u.updateNotification == "2.0"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be read before the toggle, since the test is about a copy that has gone stale.
        const UserInfo base = wait(manager.userDB.fetchUserInfo());
        toggle("a");
        const std::optional<qint64> counted = completedCount();
        // Without a changed count, the checks below would pass even if the stale copy overwrote
        // the record.
        ASSERT_NE(counted, base.completedTasks);
        UserInfo edited = base;
        c.edit(edited);
        edited.hadChanges = true;
        // Passing the base along shows which fields the editor changed. In the first case the base
        // and the edited copy both hold a count of 3 while the store holds 4; the editor didn't
        // touch the count, so 4 stays and only the names are written.
        wait(manager.userDB.updateUserInfo(edited, base));

        const UserInfo stored = wait(db->fetchUsers()).first();
        EXPECT_EQ(stored.completedTasks, counted);
        EXPECT_TRUE(c.kept(stored));
        EXPECT_EQ(sharedUserInfo.value().completedTasks, counted);
        EXPECT_TRUE(c.kept(sharedUserInfo.value()));
        ASSERT_FALSE(recordingCloud.usersSaved().isEmpty());
        EXPECT_EQ(recordingCloud.usersSaved().last().completedTasks, counted);
        EXPECT_TRUE(c.kept(recordingCloud.usersSaved().last()));
    }
}

// A pet edit (a name, a purchase) asked for while a check-off is on its way:
// the check-off's store read comes first, the edit's read next, then the
// check-off's write. The edit changes the record as stored then, so the
// check-off's coin stays, in the store and in the shared value.
TEST_F(TaskCompletionTest, aPetEditOverlappingACheckOffKeepsItsCoin)
{
    struct Case {
        const char* name;
        qint64 price;
    };
    int n = 0;
    for (const Case& c : {Case{"a new name", 0}, Case{"a purchase", 3}}) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("t%1").arg(++n);
        wait(db->insertTask(placed(id, "P", "S", "P", "S", false)));
        // The coins carry over between the cases: 5 + 1 gives 6 after the new name, then 6 + 1 - 3
        // gives 4 after the purchase.
        const qint64 before = coins();
        // Both operations are started before either is waited for, which lets them overlap.
        // Waiting for the toggle first would run them one after the other and test nothing.
        auto toggling = manager.taskDB.toggleTaskCompletion(id);
        arch::testClock()->advance(std::chrono::seconds(1));
        const qint64 price = c.price;
        // The edit is passed as a function and not as a finished record, so it can be applied to
        // the coins stored at that moment. A record read earlier would write the old coins back.
        auto editing = manager.petDB.editPetStore([price](PetStore& store) {
            store.ownedPetsNames[QStringLiteral("dog")] = QStringLiteral("Rex");
            store.userCoins -= price;
            return true;
        });
        wait(std::move(toggling));
        EXPECT_TRUE(wait(std::move(editing)));
        EXPECT_EQ(coins(), before + 1 - c.price);
        EXPECT_EQ(sharedPetStore.value().userCoins, before + 1 - c.price);
        EXPECT_EQ(wait(db->fetchPetStores()).first().ownedPetsNames.value(QStringLiteral("dog")), QStringLiteral("Rex"));
    }
}

TEST_F(TaskCompletionTest, aCancelledPauseChangesNothing)
{
    wait(db->insertTask(Build::task("a")));
    const auto token = arch::CancelToken::make();
    auto running = manager.taskDB.toggleTaskCompletion("a", token);
    // The cancel comes before the clock moves, while the toggle is still in its pause. After the
    // pause the change would already be under way.
    token->cancel();
    arch::testClock()->advance(std::chrono::seconds(1));
    EXPECT_THROW(wait(std::move(running)), TaskCancellationError);
    EXPECT_EQ(stored("a"), Build::task("a"));
    EXPECT_EQ(coins(), 5);
    // No call at all reached the task's cloud client, not even a failed one.
    EXPECT_TRUE(cloud->calls().isEmpty());
}

TEST_F(TaskCompletionTest, trashingMovesToTheTrashThenDeletesForGood)
{
    TaskDo done = placed("done", "completed", "completed", "P", "S", true);
    wait(db->insertTask(placed("open", "P", "S", "P", "S", false)));
    wait(db->insertTask(done));
    trash("open");
    trash("done");
    // An id that isn't stored is passed over without an error.
    trash("unknown");
    for (const QString id : {"open", "done"}) {
        const TaskDo task = stored(id);
        EXPECT_EQ(task.projectID, "deleted");
        EXPECT_EQ(task.sectionID, "deleted");
        // Moving to the trash sets no deletion date.
        EXPECT_FALSE(task.deletionDate);
        EXPECT_TRUE(allTasks->byId(id)->hadChanges);
    }
    EXPECT_TRUE(stored("done").done);
    EXPECT_EQ(stored("done").completionDate, Date(777));
    EXPECT_EQ(coins(), 5) << "a trashed completed task keeps its coin paid";

    // In the trash an undo clears the done state and its date but takes no coin back, matching the
    // check-off there, which pays none.
    toggle("done");
    EXPECT_FALSE(stored("done").done);
    EXPECT_FALSE(stored("done").completionDate);
    EXPECT_EQ(coins(), 5);

    // The task is already in the trash, so this second call removes it from the database, the
    // shared array and the cloud.
    trash("open");
    EXPECT_FALSE(wait(db->fetchTask("open")));
    EXPECT_FALSE(allTasks->contains("open"));
    EXPECT_EQ(cloud->deletedIDs(), QStringList{"open"});
}

TEST_F(TaskCompletionTest, aFinishedOrTrashedTasksReminderIsRemovedAndAnUndoneOneIsScheduledAgain)
{
    const Date later = now.addingTimeInterval(3600);
    for (const QString id : {"checked", "trashed"}) {
        TaskDo task = Build::task(id);
        task.reminder = later;
        wait(db->insertTask(task));
        // The insert writes only to the database; this update schedules the reminder, which the
        // count of two below confirms.
        wait(manager.taskDB.updateTask(task));
    }
    ASSERT_EQ(notifications->pendingNotificationRequests().size(), 2);

    toggle("checked");
    trash("trashed");
    EXPECT_TRUE(notifications->pendingNotificationRequests().isEmpty());
    // One removal for each task, in the order of the two calls.
    EXPECT_EQ(notifications->removedIdentifiers(), QStringList({"checked", "trashed"}));

    // The task kept its reminder time while it was completed, so the undo can schedule it again.
    toggle("checked");
    ASSERT_EQ(notifications->pendingNotificationRequests().size(), 1);
    EXPECT_EQ(notifications->pendingNotificationRequests().first().identifier, "checked");

    // Nothing is pending for this task any more, yet deleting it for good still asks for the
    // removal.
    trash("trashed");
    EXPECT_EQ(notifications->removedIdentifiers().last(), "trashed");
    EXPECT_FALSE(wait(db->fetchTask("trashed")));
}

} // namespace
