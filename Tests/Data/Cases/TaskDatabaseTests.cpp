/*
 * Drives the task store end to end: adding, updating, moving, deleting, renumbering, rolling over,
 * repeating and repairing tasks, and merging reads. The fixture wires one task store to an
 * in-memory database and to recording cloud and notification doubles. A typical test seeds rows
 * straight into the database, calls the task store, then compares three places that must agree:
 * the stored rows, the shared allTasks array and the calls the cloud recorded. Tests about
 * reopening or damaging the store build their own file-backed DataManager instead. Times come from
 * an injected clock, so expected dates are exact, and many tests are tables whose rows may depend
 * on the rows before them.
 */
#include "Builders.h"
#include "StoreTestSupport.h"

#include "Support/RecordingNotificationCenter.h"

#include "Arch/BuiltinDependencies.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Tasks/TaskDatabase.h"
#include "Models/SharedKeys.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <gtest/gtest.h>

using StoreTest::wait;

namespace {

// Keeps the array's order, so comparing the result with a list checks both which tasks are there
// and how they are sorted.
QStringList idsOf(const arch::IdentifiedArray<TaskDo>& tasks)
{
    QStringList ids;
    for (const TaskDo& t : tasks)
        ids << t.id;
    return ids;
}

// The task store over the test's in-memory store, with the recording cloud
// clients and a recording notification centre.
class TaskDatabaseTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and taskDB collects its services
    // while it is being built. Both recorders must therefore stay above it, or the task store
    // would be made before they are in place.
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud recordingCloud;
    // Made here, in the scope of the recording cloud (the swiftData test value is made without it).
    TaskDatabase taskDB{TaskDatabase::Services::current(arch::dependency<SwiftDataProvider>().database)};
    // The very database taskDB writes to. Rows can be seeded or inspected through it without
    // passing through the task store's own logic.
    std::shared_ptr<ModelActorDatabase> db = taskDB.services().database;
    // A plain pointer to the task client of recordingCloud; the fixture does not delete it.
    RecordingTaskFirestoreClient* cloud = recordingCloud.task;
    // Handles on the shared values the task store itself writes. Setting one prepares the state a
    // test starts from, and reading one shows what the store published.
    arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
    arch::Shared<QStringList> selected = SharedKey::selectedTasks();
    // Read once per test. Several expectations compare stored dates with it for equality, so the
    // injected clock has to give the same moment throughout.
    const Date now = arch::dependency<arch::DateProvider>()();

    // Seeds a row behind the task store's back: nothing is sent to the cloud and allTasks does not
    // change. Tests that need the task in allTasks as well set that array themselves.
    void store(const TaskDo& task) { wait(db->insertTask(task)); }

    // A task store on the same database whose clock reads `moment`.
    TaskDatabase taskDBAt(Date moment)
    {
        // The clock is replaced only while the TaskDatabase is being built. Its services keep the
        // values of that scope, so the returned store goes on reading `moment` after the scope has
        // ended.
        return arch::withDependencies([&](arch::DependencyValues& d) { d.set<arch::DateProvider>([=] { return moment; }); },
                                      [&] { return TaskDatabase(TaskDatabase::Services::current(db)); });
    }

    // Looks at the raw record, because a task read through fetchTask carries hadChanges true
    // whatever the row holds. A missing row gives nullopt, which is not equal to false, so a check
    // for false also proves that the row exists.
    std::optional<bool> storedHadChanges(const QString& id)
    {
        for (const auto& record : wait(db->fetch<SDSchemaV1::SDTaskDo>())) {
            if (record.id == id)
                return record.hadChanges;
        }
        return std::nullopt;
    }

    // Delivers the change notices that writes off the GUI thread queued.
    static void deliverNotices() { QCoreApplication::sendPostedEvents(); }

    // Makes every later read of tasks fail, as a damaged store would.
    static void breakTaskTable(const QString& path)
    {
        // Opens a second connection to the same store file, so this only works for a store that
        // has a path, not for the fixture's in-memory one.
        sqlite3* handle = nullptr;
        // A failing ASSERT returns from this helper only; the calling test runs on.
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, "DROP TABLE SDTaskDo", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
};

// An added task must reach the database, allTasks, the selection and the cloud, and then be
// readable from the store file by a second manager.
TEST_F(TaskDatabaseTest, anAddedTaskIsStoredSharedSelectedAndSentAndSurvivesReopening)
{
    const TaskDo task = Build::task("T1");
    {
        // The inner block destroys the first manager before another is made, so the later read
        // comes from the file and not from state the first one still held.
        DataManager manager = DataManager::make(false);
        wait(manager.taskDB.addTask("T1", task, "inbox", true));
    }
    EXPECT_EQ(allTasks->toList(), QList<TaskDo>{task});
    EXPECT_EQ(selected.value(), QStringList{"T1"});
    EXPECT_EQ(cloud->savedTasks(), QList<TaskDo>{task});
    EXPECT_TRUE(notifications->requests().isEmpty()) << "adding schedules no reminder";

    const DataManager reopened = DataManager::make(false);
    EXPECT_EQ(wait(reopened.database->fetchTask("T1")), task);
}

// Texts come back from the store file as they were typed, a leading U+FEFF
// (which a UTF-8 decoder would take for a byte-order mark) included.
TEST_F(TaskDatabaseTest, textsBeginningWithUFEFFSurviveReopeningTheStoreFile)
{
    const QChar bom(0xFEFF);
    // Covers one leading mark, two in a row, a text that is nothing but the mark, and one in the
    // middle. Code that strips a single leading mark would alter the first three.
    const QList<QString> texts{QString(bom) + QStringLiteral("Call Ada"), QString(bom) + bom + QStringLiteral("x"),
                               QString(bom), QStringLiteral("middle ") + bom + QStringLiteral(" of it")};
    QList<TaskDo> tasks;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Indices 0 to 3 are all different, so addTask finds each place free and keeps it. Title
        // and notes get the same text, which covers both columns.
        TaskDo task = Build::task(QStringLiteral("B%1").arg(i), QStringLiteral("inbox"), i);
        task.title = texts[i];
        task.notes = texts[i];
        tasks << task;
    }
    Project project = Build::project(QStringLiteral("P"));
    project.title = texts[0];
    {
        DataManager manager = DataManager::make(false);
        for (const TaskDo& task : tasks)
            wait(manager.taskDB.addTask(task.id, task, QStringLiteral("inbox"), false));
        wait(manager.database->addProject(project));
    }
    DataManager reopened = DataManager::make(false);
    for (const TaskDo& task : tasks) {
        SCOPED_TRACE(task.id.toStdString());
        // Asserted before it is dereferenced: a missing task ends the test here instead of reading
        // an empty optional.
        const std::optional<TaskDo> read = wait(reopened.database->fetchTask(task.id));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->title, task.title);
        EXPECT_EQ(read->notes, task.notes);
    }
    // The read of all tasks is checked besides the read of one, so that both ways out of the store
    // are covered.
    const arch::IdentifiedArray<TaskDo> all = wait(reopened.taskDB.fetchAllTasks());
    ASSERT_TRUE(all.byId(QStringLiteral("B0")));
    EXPECT_EQ(all.byId(QStringLiteral("B0"))->title, texts[0]);
    const std::optional<Project> storedProject = wait(reopened.database->fetchProject(QStringLiteral("P")));
    ASSERT_TRUE(storedProject);
    EXPECT_EQ(storedProject->title, texts[0]);
}

// A new task keeps its index unless a task of its section holds it: at the
// top (index 0, or the first task's place) it goes above the first, elsewhere
// below the last. Tasks of other sections play no part.
TEST_F(TaskDatabaseTest, aNewTaskTakesAPlaceOfItsOwnInItsSection)
{
    // The section starts with the indices 0, 1 and 2 taken.
    for (qint64 i = 0; i < 3; ++i)
        store(Build::task(QStringLiteral("old-%1").arg(i), QStringLiteral("inbox"), i));
    // Lies far above the others but in section S2. If sections were mixed up, the first case would
    // land at -101 instead of -1.
    TaskDo elsewhere = Build::task(QStringLiteral("elsewhere"), QStringLiteral("inbox"), -100);
    elsewhere.sectionID = QStringLiteral("S2");
    store(elsewhere);
    struct Case {
        const char* id;
        const char* section;
        qint64 index;
        qint64 placed;
    };
    // The rows build on each other, since every added task stays. After "top" takes -1 the first
    // place is -1, so the next request for 0 gets -2, and a request for -2 then gets -3. Index 1
    // is taken and is not the top, so that task goes below the last, 2, and gets 3. Reordering the
    // rows changes the expected places.
    const Case cases[] = {
        {"top", "inbox", 0, -1},          // above the first
        {"top-again", "inbox", 0, -2},    // above the new first
        {"onto-first", "inbox", -2, -3},  // the first task's place
        {"onto-taken", "inbox", 1, 3},    // below the last
        {"free-below", "inbox", 9, 9},    // no task holds it
        {"free-above", "inbox", -7, -7},  // above every task already
        {"empty-section", "S3", 4, 4},    // nothing there yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TaskDo task = Build::task(QString::fromLatin1(c.id), QStringLiteral("inbox"), c.index);
        task.sectionID = QString::fromLatin1(c.section);
        wait(taskDB.addTask(task.id, task, QStringLiteral("inbox"), false));
        const std::optional<TaskDo> stored = wait(db->fetchTask(task.id));
        ASSERT_TRUE(stored);
        // The index actually given must be the same in the database and in allTasks; the index
        // asked for may appear in neither.
        EXPECT_EQ(stored->index, c.placed);
        ASSERT_TRUE(allTasks->byId(task.id));
        EXPECT_EQ(allTasks->byId(task.id)->index, c.placed);
    }
}

TEST_F(TaskDatabaseTest, theProjectArgumentMustBeABuiltInListOrAStoredProject)
{
    wait(db->addProject(Build::project("P")));
    struct Case {
        QString projectID;
        bool accepted;
    };
    // The comparison is case-sensitive: "inbox" is a built-in list, while "Inbox" is treated like
    // an unknown project and refused.
    const Case cases[] = {{"inbox", true}, {"completed", true}, {"deleted", true}, {"P", true},
                          {"Inbox", false}, {"missing", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectID.toStdString());
        const QString id = QStringLiteral("T%1").arg(n++);
        // The task's own project differs from the argument: only the argument is checked.
        const TaskDo task = Build::task(id, "elsewhere");
        const auto before = allTasks.value();
        // A refused project that does not throw fails at the first expectation inside the block.
        // An exception of another type is not caught here and fails the test by itself.
        try {
            wait(taskDB.addTask(id, task, c.projectID, false));
            EXPECT_TRUE(c.accepted);
            EXPECT_EQ(wait(db->fetchTask(id))->projectID, "elsewhere");
        } catch (const SwiftDataTaskError& error) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(error, SwiftDataTaskError::invalidProjectID);
            // A refusal happens before anything is written: no row in the store, and allTasks is
            // equal to the copy taken beforehand.
            EXPECT_FALSE(wait(db->fetchTask(id)));
            EXPECT_EQ(allTasks.value(), before);
        }
    }
    // The last argument of addTask was false throughout, so even the accepted tasks leave the
    // selection alone.
    EXPECT_TRUE(selected->isEmpty());
}

// Adding an id that the store already holds does not overwrite it. The argument's new title is
// dropped, the selection stays as it was although selecting was asked for, and the task sent to
// the cloud is the stored one.
TEST_F(TaskDatabaseTest, addingAStoredIdOnlySavesTheStoredTaskAgain)
{
    const TaskDo stored = Build::task("T");
    store(stored);
    selected.set({"other"});
    TaskDo changed = stored;
    changed.title = "changed";
    wait(taskDB.addTask("T", changed, "inbox", true));

    EXPECT_EQ(wait(db->fetchTasks()).size(), 1);
    EXPECT_EQ(wait(db->fetchTask("T"))->title, stored.title);
    EXPECT_EQ(selected.value(), QStringList{"other"});
    EXPECT_EQ(cloud->savedTasks(), QList<TaskDo>{stored});
    // The row ends up marked as in step, because the stored task was sent again.
    EXPECT_EQ(storedHadChanges("T"), false);
}

// Fixes the order of the steps: store, share and select first, send last. The cloud's error
// reaches the caller, but the local changes are not rolled back.
TEST_F(TaskDatabaseTest, aFailingCloudSaveIsThrownAfterTheTaskIsStoredAndShared)
{
    cloud->failNextSave(std::make_exception_ptr(TaskFirestoreClientError()));
    EXPECT_THROW(wait(taskDB.addTask("T", Build::task("T"), "inbox", true)), TaskFirestoreClientError);
    EXPECT_TRUE(wait(db->fetchTask("T")));
    EXPECT_EQ(idsOf(allTasks.value()), QStringList{"T"});
    EXPECT_EQ(selected.value(), QStringList{"T"});
}

TEST_F(TaskDatabaseTest, anUnreadableStoreIsAnErrorNotAnEmptyStore)
{
    // Uses a store with a file, because the table is dropped through a second connection to that
    // path.
    DataManager manager = DataManager::make(false);
    wait(manager.database->insertTask(Build::task("T")));
    breakTaskTable(manager.database->configuration().path);
    // With the table gone these calls have to throw. Returning an empty list would let a caller
    // mistake a damaged store for one without tasks.
    EXPECT_ANY_THROW(wait(manager.taskDB.fetchAllTasks()));
    EXPECT_ANY_THROW(wait(manager.taskDB.fetchDoneTasks("P")));
    EXPECT_ANY_THROW(wait(manager.taskDB.fetchTasksForDaySummary(now)));
    EXPECT_ANY_THROW(wait(manager.taskDB.uploadTasks()));
    // A failed store step leaves allTasks and the cloud alone.
    EXPECT_ANY_THROW(wait(manager.taskDB.saveTaskFromCloud(Build::task("C"))));
    EXPECT_TRUE(cloud->calls().isEmpty());
    EXPECT_TRUE(allTasks->isEmpty());
}

TEST_F(TaskDatabaseTest, anUpdateSchedulesOnlyAReminderInTheFuture)
{
    struct Case {
        const char* name;
        std::optional<Date> reminder;
        bool scheduled;
    };
    // The boundary is strict: a reminder exactly at the current moment is not scheduled, one 60
    // seconds later is.
    const Case cases[] = {
        {"a minute ahead", now.addingTimeInterval(60), true},
        {"now", now, false},
        {"in the past", now.addingTimeInterval(-60), false},
        {"none", std::nullopt, false},
    };
    store(Build::task("A"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests add up over the rows, so each row is judged by how many it added: one or none.
        const auto before = notifications->requests().size();
        TaskDo task = Build::task("A");
        task.reminder = c.reminder;
        wait(taskDB.updateTask(task));
        const auto requests = notifications->requests();
        ASSERT_EQ(requests.size(), before + (c.scheduled ? 1 : 0));
        if (c.scheduled) {
            // The request is identified by the task's id, which is how deleting the task later
            // finds the reminder to remove.
            EXPECT_EQ(requests.last().identifier, "A");
            // The body the editor and the day's scheduling give: a save does not change what it says.
            EXPECT_EQ(requests.last().content,
                      (NotificationContent{task.title, notifications.manager->reminderBody(*c.reminder, now),
                                           InterruptionLevel::timeSensitive}));
            // The text closes with the reminder's clock time in the calendar's time zone, followed
            // by a full stop.
            EXPECT_TRUE(requests.last().content.body->endsWith(
                c.reminder->toQDateTime(arch::dependency<arch::CalendarProvider>().timeZone).toString(", HH:mm.")));
        }
    }
    EXPECT_TRUE(notifications->removedIdentifiers().isEmpty()) << "an earlier request stays pending";
    // Only the first row scheduled anything. The three updates after it, with a past, present or
    // absent reminder, left that request pending.
    EXPECT_EQ(notifications->pendingNotificationRequests().size(), 1);
}

// The flag differs by place after an update: the stored row is written with hadChanges false,
// while the copies in allTasks and in the cloud call keep the caller's true.
TEST_F(TaskDatabaseTest, anUpdateWritesTheStoreInStepAndKeepsTheCallersFlagElsewhere)
{
    store(Build::task("A"));
    store(Build::task("B"));
    // Seeding the database does not fill allTasks, so it is set by hand. The edit must then
    // replace A in its place, ahead of B, and not move it to the end.
    allTasks.set(arch::IdentifiedArray<TaskDo>(QList<TaskDo>{Build::task("A"), Build::task("B")}));
    TaskDo edited = Build::task("A");
    edited.title = "edited";
    ASSERT_TRUE(edited.hadChanges);
    wait(taskDB.updateTask(edited));
    EXPECT_EQ(storedHadChanges("A"), false);
    EXPECT_EQ(wait(db->fetchTask("A"))->title, "edited");
    EXPECT_EQ(idsOf(allTasks.value()), QStringList({"A", "B"}));
    EXPECT_TRUE(allTasks->byId("A")->hadChanges);
    EXPECT_TRUE(cloud->savedTasks().last().hadChanges);

    // A task the store lacks: no error, appended to allTasks and sent.
    wait(taskDB.updateTask(Build::task("X")));
    EXPECT_FALSE(wait(db->fetchTask("X")));
    EXPECT_EQ(idsOf(allTasks.value()), QStringList({"A", "B", "X"}));
    EXPECT_EQ(cloud->savedTasks().last().id, "X");
}

// Deleting takes the task out of the store and allTasks, removes its pending reminder and deletes
// its cloud document. An id the store does not know raises no error and still reaches the cloud
// and the notification centre.
TEST_F(TaskDatabaseTest, deletingRemovesTheTaskItsReminderAndItsDocument)
{
    for (const QString id : {"A", "B", "C"}) {
        wait(taskDB.addTask(id, Build::task(id), "inbox", false));
    }
    wait(taskDB.deleteTask("B"));
    wait(taskDB.deleteTask("unknown"));
    EXPECT_EQ(idsOf(allTasks.value()), QStringList({"A", "C"}));
    EXPECT_FALSE(wait(db->fetchTask("B")));
    EXPECT_EQ(cloud->deletedIDs(), QStringList({"B", "unknown"}));
    EXPECT_EQ(notifications->removedIdentifiers(), QStringList({"B", "unknown"}));
}

TEST_F(TaskDatabaseTest, deletesOnlyEmptyTasks)
{
    struct Case {
        const char* name;
        std::function<void(TaskDo&)> change;
        bool deleted;
    };
    // A start date and a recurrence do not count as content, so the first task is still empty. A
    // title of a single space does count, since titles are not trimmed. Notes, a deadline or a
    // reminder each keep the task by themselves.
    const Case cases[] = {
        {"empty, with start and recurrence",
         [&](TaskDo& t) {
             t.startDate = now;
             t.recurrence = Recurrence::fromString("daily|1|");
         },
         true},
        {"a blank title", [](TaskDo& t) { t.title = " "; }, false},
        {"notes", [](TaskDo& t) { t.notes = "n"; }, false},
        {"a deadline", [&](TaskDo& t) { t.deadline = now; }, false},
        {"a reminder", [&](TaskDo& t) { t.reminder = now; }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskDo task = Build::task(QStringLiteral("T%1").arg(n++));
        // Title and notes are cleared first, so that whatever the row's change sets is the only
        // content the task has.
        task.title.clear();
        task.notes.clear();
        c.change(task);
        store(task);
        wait(taskDB.deleteTaskIfEmpty(task.id));
        EXPECT_EQ(!wait(db->fetchTask(task.id)), c.deleted);
    }
    wait(taskDB.deleteTaskIfEmpty("unknown"));
    // Only T0 reaches the cloud. Unlike deleteTask, this call sends nothing for an unknown id or
    // for a task it keeps.
    EXPECT_EQ(cloud->deletedIDs(), QStringList{"T0"});
}

TEST_F(TaskDatabaseTest, readsAllTasksAndDoneTasksInStableIndexOrder)
{
    // Sorted by index this gives d and e at 0, b and c at 1, then a at 3; the tied pairs keep the
    // order they were stored in. The done tasks of P are those in "completed" or "deleted" whose
    // beforeDoneProjectID is P. That drops d, which is still in P itself, and e, which came from
    // Q.
    const struct {
        const char* id;
        qint64 index;
        const char* project;
        const char* from;
    } rows[] = {{"a", 3, "completed", "P"}, {"b", 1, "deleted", "P"}, {"c", 1, "completed", "P"},
                {"d", 0, "P", "P"},         {"e", 0, "completed", "Q"}};
    for (const auto& r : rows) {
        TaskDo t = Build::task(r.id, r.project, r.index);
        t.beforeDoneProjectID = r.from;
        store(t);
    }
    EXPECT_EQ(idsOf(wait(taskDB.fetchAllTasks())), QStringList({"d", "e", "b", "c", "a"}));
    EXPECT_EQ(idsOf(wait(taskDB.fetchDoneTasks("P"))), QStringList({"b", "c", "a"}));
}

// A task arriving from the cloud is stored with hadChanges false and triggers no cloud call, which
// would otherwise echo the same change back.
TEST_F(TaskDatabaseTest, aTaskFromTheCloudIsStoredInStepAndNotSentBack)
{
    store(Build::task("A"));
    // B is in allTasks but not in the database. It must survive, which shows that a delivery
    // replaces or appends one task and does not rebuild the array from the store.
    allTasks.set(arch::IdentifiedArray<TaskDo>(QList<TaskDo>{Build::task("A"), Build::task("B")}));
    TaskDo remote = Build::task("A");
    remote.title = "remote";
    wait(taskDB.saveTaskFromCloud(remote));
    wait(taskDB.saveTaskFromCloud(Build::task("N")));

    EXPECT_EQ(storedHadChanges("A"), false);
    EXPECT_EQ(wait(db->fetchTask("A"))->title, "remote");
    EXPECT_TRUE(wait(db->fetchTask("N")));
    // A was replaced where it stood and the unknown N was appended.
    EXPECT_EQ(idsOf(allTasks.value()), QStringList({"A", "B", "N"}));
    EXPECT_EQ(allTasks->byId("A")->title, "remote");
    EXPECT_TRUE(cloud->calls().isEmpty());
}

// Copies read before other writes reached the store (an editor's save reads,
// then writes; a drop holds the shown task): each save writes only what it
// changed, so the cloud's notes and the other save's title both stay, in the
// store, in allTasks and in what is sent.
TEST_F(TaskDatabaseTest, aSaveOfAnEarlierCopyWritesOnlyWhatItChanged)
{
    store(Build::task("A"));
    allTasks.set(arch::IdentifiedArray<TaskDo>(QList<TaskDo>{Build::task("A")}));
    // Both copies are taken before the cloud's delivery, so both hold the old notes, and dropCopy
    // holds the old title too.
    const TaskDo editorCopy = *wait(db->fetchTask("A"));
    const TaskDo dropCopy = *wait(db->fetchTask("A"));

    TaskDo remote = editorCopy;
    remote.notes = "notes from the cloud";
    wait(taskDB.saveTaskFromCloud(remote));

    TaskDo titled = editorCopy;
    titled.title = "title from the editor";
    // The second argument is the copy as it was read, and only fields that differ between the two
    // are written. Here that is the title, so the outdated notes in `titled` do not replace the
    // cloud's.
    wait(taskDB.updateTask(titled, editorCopy));
    TaskDo moved = dropCopy;
    moved.startDate = Date(800090000);
    moved.startDateIncludesTime = true;
    // Only the start date and its time flag differ from dropCopy. Writing the whole task would
    // bring back the title from before the editor's save.
    wait(taskDB.updateTask(moved, dropCopy));

    // The merged result is checked in all three places, because a merge made in the store alone
    // would leave the shared and the sent task outdated.
    for (const auto& [where, task] : {std::pair{"store", *wait(db->fetchTask("A"))},
                                      std::pair{"allTasks", *allTasks->byId("A")},
                                      std::pair{"cloud", cloud->savedTasks().last()}}) {
        SCOPED_TRACE(where);
        EXPECT_EQ(task.title, "title from the editor");
        EXPECT_EQ(task.notes, "notes from the cloud");
        EXPECT_EQ(task.startDate, std::optional(Date(800090000)));
        EXPECT_TRUE(task.startDateIncludesTime);
    }

    // A copy changed back to what it was read as changes nothing.
    const TaskDo unchanged = *wait(db->fetchTask("A"));
    // Both arguments are equal, so there is nothing to write, although editorCopy still holds the
    // old title and the old notes.
    wait(taskDB.updateTask(editorCopy, editorCopy));
    EXPECT_EQ(wait(db->fetchTask("A"))->title, unchanged.title);
    EXPECT_EQ(wait(db->fetchTask("A"))->notes, unchanged.notes);
}

TEST_F(TaskDatabaseTest, uploadStopsAtTheFirstFailingSave)
{
    // The indices 0, 1 and 2 settle the order of the upload, which the expectations on the calls
    // depend on.
    for (const QString id : {"A", "B", "C"})
        store(Build::task(id, "inbox", id == "A" ? 0 : id == "B" ? 1 : 2));
    // A null entry in the queue of outcomes stands for a save that succeeds.
    cloud->failNextSave(nullptr);
    // The first save succeeds: queue the error behind it.
    cloud->failNextSave(std::make_exception_ptr(TaskFirestoreClientError()));
    EXPECT_THROW(wait(taskDB.uploadTasks()), TaskFirestoreClientError);
    const auto calls = cloud->calls();
    // The failing save is recorded as a call too: A went through, B threw, and C was not
    // attempted.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].id, "A");
    EXPECT_EQ(calls[1].id, "B");
}

TEST_F(TaskDatabaseTest, deletingLocalTasksEmptiesTheStoreAndAllTasksAndKeepsTheCloud)
{
    // The array holds a task the database lacks. It has to be emptied even when there is no row to
    // delete.
    allTasks.set(arch::IdentifiedArray<TaskDo>(QList<TaskDo>{Build::task("stale")}));
    wait(taskDB.deleteLocalTasks());
    EXPECT_TRUE(allTasks->isEmpty());

    store(Build::task("A"));
    store(Build::task("B"));
    wait(taskDB.deleteLocalTasks());
    EXPECT_TRUE(wait(db->fetchTasks()).isEmpty());
    // Reminders are removed for the tasks found in the store, A and B. "stale", which was only in
    // allTasks, does not appear.
    EXPECT_EQ(notifications->removedIdentifiers(), QStringList({"A", "B"}));
    EXPECT_TRUE(cloud->calls().isEmpty());
}

TEST_F(TaskDatabaseTest, movesToASectionAProjectOrABuiltInList)
{
    wait(db->addProject(Build::project("P")));
    wait(db->addSection(ProjectSection(ProjectSection::Arguments{.id = "S", .projectID = "P", .title = "Section"})));
    struct Case {
        const char* target;
        QString project;
        QString section;
    };
    // The target may be the id of a section, a project or a built-in list. A section brings its
    // own project along, so S gives project P and section S. For a project or a list, the section
    // id is the same as the project id.
    const Case cases[] = {
        {"S", "P", "S"},
        {"P", "P", "P"},
        {"completed", "completed", "completed"},
        {"inbox", "inbox", "inbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TaskDo task = Build::task("T", "elsewhere", 7);
        task.hadChanges = false;
        // Emptied for each row, so the task read from it below can only have been put there by the
        // move.
        allTasks.set({});
        wait(db->insertTask(task));
        wait(taskDB.moveTask("T", c.target));
        const TaskDo moved = *allTasks->byId("T");
        EXPECT_EQ(moved.projectID, c.project);
        // The remembered place follows the move as well, so a task completed later would be
        // remembered at its new place and not in "elsewhere".
        EXPECT_EQ(moved.beforeDoneProjectID, c.project);
        EXPECT_EQ(moved.sectionID, c.section);
        EXPECT_EQ(moved.beforeDoneSectionID, c.section);
        // A move changes where the task belongs and nothing about its rank or state: index 7
        // stays, and moving into "completed" does not mark it done.
        EXPECT_EQ(moved.index, 7);
        EXPECT_FALSE(moved.done);
        // Read from the store, a task carries hadChanges true; the stored record is written false.
        EXPECT_TRUE(moved.hadChanges);
        EXPECT_EQ(storedHadChanges("T"), false);
        EXPECT_EQ(wait(db->fetchTask("T"))->sectionID, c.section);
        // Deleted directly in the database, so that the next row can insert the same id again.
        wait(db->deleteTask("T"));
    }

    store(Build::task("U"));
    const auto saves = cloud->calls().size();
    // A target that is no section, project or list is ignored, and so is an unknown task: no
    // error, no change and no cloud call. The capital letter is enough to make "Inbox" unknown.
    wait(taskDB.moveTask("U", "Inbox"));
    wait(taskDB.moveTask("unknown", "inbox"));
    EXPECT_EQ(wait(db->fetchTask("U"))->sectionID, "inbox");
    EXPECT_EQ(cloud->calls().size(), saves);
}

TEST_F(TaskDatabaseTest, reindexingNumbersASectionFromZeroBreakingTiesByDate)
{
    const double day = 24 * 60 * 60;
    struct Row {
        const char* id;
        qint64 index;
        // Seconds relative to `now`, as is the completion below; an empty value leaves the date
        // unset.
        std::optional<double> start;
        std::optional<double> completion;
    };
    struct Case {
        const char* name;
        QString section;
        QList<Row> rows;
        QStringList order;
        // How many tasks the cloud receives, which is the number whose index really changed.
        int writes;
    };
    // Index decides first and dates only break ties. In ordinary sections the later start comes
    // first, and a missing start counts as now: future, none, past. In "completed" and "deleted"
    // the completion date takes that role, and the last row's start dates point the other way to
    // prove it. Writes count changed indices: 2, 5, 9 becoming 0, 1, 2 is three writes, while
    // three zeros becoming 0, 1, 2 is two.
    const Case cases[] = {
        {"numbered already", "S", {{"a", 0, {}, {}}, {"b", 1, {}, {}}, {"c", 2, {}, {}}}, {"a", "b", "c"}, 0},
        {"gaps", "S", {{"a", 2, {}, {}}, {"b", 5, {}, {}}, {"c", 9, {}, {}}}, {"a", "b", "c"}, 3},
        {"later start first", "S", {{"yesterday", 3, -day, {}}, {"tomorrow", 3, day, {}}}, {"tomorrow", "yesterday"}, 2},
        {"no start counts as now", "S", {{"none", 0, {}, {}}, {"future", 0, day, {}}, {"past", 0, -day, {}}},
         {"future", "none", "past"}, 2},
        {"completed: latest completion first", "completed",
         {{"early", 0, {}, -2 * day}, {"none", 0, {}, {}}, {"late", 0, {}, -day}}, {"none", "late", "early"}, 2},
        {"the trash too", "deleted", {{"early", 0, day, -2 * day}, {"late", 0, -day, -day}}, {"late", "early"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's tasks without adding a cloud call, so the counts below are not
        // disturbed.
        wait(taskDB.deleteLocalTasks());
        for (const Row& r : c.rows) {
            TaskDo t = Build::task(r.id, c.section, r.index);
            if (r.start)
                t.startDate = now.addingTimeInterval(*r.start);
            if (r.completion)
                t.completionDate = now.addingTimeInterval(*r.completion);
            store(t);
        }
        const auto before = cloud->calls().size();
        const QList<TaskDo> result = wait(taskDB.reindexTasks(c.section));
        QStringList ids;
        // The returned list is already in its new order, so position and index must match both in
        // the result and in the stored rows.
        for (qsizetype i = 0; i < result.size(); ++i) {
            ids << result[i].id;
            EXPECT_EQ(result[i].index, i);
            EXPECT_EQ(wait(db->fetchTask(result[i].id))->index, i);
        }
        EXPECT_EQ(ids, c.order);
        EXPECT_EQ(cloud->calls().size() - before, c.writes);
    }
    EXPECT_TRUE(wait(taskDB.reindexTasks("empty")).isEmpty());
}

TEST_F(TaskDatabaseTest, repeatingTasksAreThoseWithARecurrenceOutsideTheFinishedLists)
{
    const auto daily = Recurrence::fromString("daily|1|");
    arch::IdentifiedArray<TaskDo> tasks;
    // Two conditions have to hold together: b and c repeat but lie in finished lists, and d lies
    // in a project but has no recurrence.
    for (const auto& [id, project, repeats] : {std::tuple{"a", "inbox", true}, {"b", "completed", true},
                                                {"c", "deleted", true}, {"d", "P", false}, {"e", "P", true}}) {
        TaskDo t = Build::task(id, project);
        if (repeats)
            t.recurrence = daily;
        tasks.set(t);
    }
    EXPECT_EQ(idsOf(TaskDatabase::repeatingTasks(tasks)), QStringList({"a", "e"}));
}

TEST_F(TaskDatabaseTest, rollOverMovesOverdueStartsAndDeadlinesToNowAndTheEndWithTheStart)
{
    // The calendar day decides, not a span of 24 hours, so the cases are written as New York clock
    // times.
    const QTimeZone newYork("America/New_York");
    auto local = [&](int day, int hour, int minute) {
        return Date::fromQDateTime(QDateTime(QDate(2026, 1, day), QTime(hour, minute), newYork));
    };
    // Five minutes into 2 January. A start at 23:59 on the 1st is only six minutes old and yet
    // overdue, while one at 00:01 on the 2nd has passed but still belongs to today.
    const Date justAfterMidnight = local(2, 0, 5);
    struct Case {
        const char* name;
        QString project;
        bool done;
        std::optional<Date> start;
        std::optional<Date> deadline;
        bool startMoves;
        bool deadlineMoves;
        // Cloud calls for this one task. Start and deadline are sent separately here, so a task
        // with both overdue counts 2.
        int writes;
    };
    // A deadline without a start date does not move. The list a task is in decides, not its done
    // flag: a done task still in the inbox moves, while those in "completed" and "deleted" stay.
    const Case cases[] = {
        {"yesterday 23:59", "inbox", false, local(1, 23, 59), {}, true, false, 1},
        {"today 00:01, past", "inbox", false, local(2, 0, 1), {}, false, false, 0},
        {"later today", "inbox", false, local(2, 9, 0), {}, false, false, 0},
        {"tomorrow", "inbox", false, local(3, 9, 0), {}, false, false, 0},
        {"deadline without start", "inbox", false, {}, local(1, 9, 0), false, false, 0},
        {"both overdue", "inbox", false, local(1, 9, 0), local(1, 10, 0), true, true, 2},
        {"only the deadline", "inbox", false, local(2, 0, 1), local(1, 10, 0), false, true, 1},
        {"completed", "completed", true, local(1, 9, 0), local(1, 9, 0), false, false, 0},
        {"trashed", "deleted", false, local(1, 9, 0), local(1, 9, 0), false, false, 0},
        {"done, still in a list", "inbox", true, local(1, 9, 0), {}, true, false, 1},
    };
    TaskDatabase atMidnight = taskDBAt(justAfterMidnight);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskDo task = Build::task(QStringLiteral("T%1").arg(n++), c.project);
        task.done = c.done;
        task.startDate = c.start;
        task.startDateIncludesTime = true;
        // The end lies an hour after the start, which lets the check below see whether the length
        // of the task survives the move.
        task.endDate = c.start ? std::optional(c.start->addingTimeInterval(3600)) : std::nullopt;
        task.deadline = c.deadline;
        store(task);
        // The store picks exactly the tasks the roll-over moves.
        EXPECT_EQ(wait(atMidnight.fetchOverdueTaskIDs()).contains(task.id), c.startMoves || c.deadlineMoves);
        const auto before = cloud->calls().size();
        wait(atMidnight.rollOverOverdueTask(task.id));
        EXPECT_EQ(cloud->calls().size() - before, c.writes);
        const TaskDo after = *wait(db->fetchTask(task.id));
        EXPECT_EQ(after.startDate, c.startMoves ? std::optional(justAfterMidnight) : c.start);
        // A moved start loses its time of day: the flag was stored as true and turns false. Tasks
        // whose start stays keep it, even when their deadline moves.
        EXPECT_EQ(after.startDateIncludesTime, !c.startMoves);
        if (after.startDate) {
            // The end is shifted by as much as the start. A task from 09:00 to 10:00 yesterday
            // becomes one from 00:05 to 01:05 today.
            EXPECT_EQ(after.endDate, after.startDate->addingTimeInterval(3600));
        }
        EXPECT_EQ(after.deadline, c.deadlineMoves ? std::optional(justAfterMidnight) : c.deadline);
    }
    // An unknown id is ignored without an error.
    wait(taskDB.rollOverOverdueTask("unknown"));
}

// All overdue tasks at once: each moves as a single roll-over moves it, is sent once, and
// `allTasks` is written once; only the dates change on the rows as stored, so a field
// written to the store after `allTasks` was set is kept.
TEST_F(TaskDatabaseTest, theBatchedRollOverMovesEveryOverdueTaskInOneWriteAndKeepsTheirOtherFields)
{
    const QTimeZone newYork("America/New_York");
    auto local = [&](int day, int hour) { return Date::fromQDateTime(QDateTime(QDate(2026, 1, day), QTime(hour, 0), newYork)); };
    const Date justAfterMidnight = Date::fromQDateTime(QDateTime(QDate(2026, 1, 2), QTime(0, 5), newYork));
    struct Case {
        QString id;
        QString project;
        std::optional<Date> start;
        std::optional<Date> deadline;
        bool startMoves;
        bool deadlineMoves;
    };
    // The first three tasks move: one by its start, one by both dates and one by its deadline
    // alone. The other four must stay as they are.
    const QList<Case> cases = {
        {"start", "inbox", local(1, 9), {}, true, false},
        {"both", "inbox", local(1, 9), local(1, 10), true, true},
        {"deadline", "inbox", local(2, 9), local(1, 10), false, true},
        {"today", "inbox", local(2, 9), {}, false, false},
        {"undated", "inbox", {}, local(1, 9), false, false},
        {"completed", "completed", local(1, 9), local(1, 9), false, false},
        {"trashed", "deleted", local(1, 9), {}, false, false},
    };
    QList<TaskDo> stored;
    for (const Case& c : cases) {
        TaskDo task = Build::task(c.id, c.project);
        task.startDate = c.start;
        task.startDateIncludesTime = true;
        task.endDate = c.start ? std::optional(c.start->addingTimeInterval(3600)) : std::nullopt;
        task.deadline = c.deadline;
        store(task);
        stored.append(task);
    }
    // Set before the observer is attached, so that this write is not counted below.
    allTasks.set(arch::IdentifiedArray<TaskDo>(stored));
    // Written to the store alone, as a merge the array has not taken yet.
    TaskDo merged = stored.first();
    merged.title = "Merged from another device";
    ASSERT_TRUE(wait(db->updateTask(merged, false)));

    QObject context;
    int writesOfAllTasks = 0;
    allTasks.observe(&context, [&](const auto&) { ++writesOfAllTasks; });
    // The count returned is of tasks, not dates, so "both" adds one. The temporary TaskDatabase
    // lives until the end of the whole expression and so outlasts the wait.
    EXPECT_EQ(wait(taskDBAt(justAfterMidnight).rollOverOverdueTasks()), 3);
    EXPECT_EQ(writesOfAllTasks, 1);
    QStringList sent;
    for (const auto& call : cloud->calls())
        sent.append(call.id);
    // "both" appears once, whereas rolling over that task on its own would send it twice.
    EXPECT_EQ(sent, (QStringList{"start", "both", "deadline"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const TaskDo after = *wait(db->fetchTask(c.id));
        EXPECT_EQ(after.startDate, c.startMoves ? std::optional(justAfterMidnight) : c.start);
        EXPECT_EQ(after.startDateIncludesTime, !c.startMoves);
        if (after.startDate) {
            EXPECT_EQ(after.endDate, after.startDate->addingTimeInterval(3600));
        }
        EXPECT_EQ(after.deadline, c.deadlineMoves ? std::optional(justAfterMidnight) : c.deadline);
        // The shared task is the stored one.
        const TaskDo* shared = allTasks->byId(c.id);
        ASSERT_TRUE(shared);
        EXPECT_EQ(shared->startDate, after.startDate);
        EXPECT_EQ(shared->endDate, after.endDate);
        EXPECT_EQ(shared->deadline, after.deadline);
        EXPECT_EQ(shared->title, after.title);
    }
    // Had the pass written back the copies held in allTasks, the older title would have replaced
    // this one.
    EXPECT_EQ(wait(db->fetchTask("start"))->title, "Merged from another device");
    // Nothing left to move: no write at all.
    EXPECT_EQ(wait(taskDBAt(justAfterMidnight).rollOverOverdueTasks()), 0);
    EXPECT_EQ(writesOfAllTasks, 1);
}

// Tasks read earlier tell which are overdue only while the store is still as
// they were read: the same tasks move as after a pass over the stored rows,
// and a task made overdue in the store after the read is not missed.
TEST_F(TaskDatabaseTest, theRollOverPicksFromKnownTasksOnlyWhileTheStoreIsAsThey)
{
    const QTimeZone newYork("America/New_York");
    auto local = [&](int day, int hour) { return Date::fromQDateTime(QDateTime(QDate(2026, 1, day), QTime(hour, 0), newYork)); };
    const Date justAfterMidnight = Date::fromQDateTime(QDateTime(QDate(2026, 1, 2), QTime(0, 5), newYork));
    TaskDatabase atMidnight = taskDBAt(justAfterMidnight);
    // The start and deadline tasks of the batched test again, so the pass over known tasks can be
    // held to the same result.
    const struct {
        const char* id;
        const char* project;
        std::optional<Date> start;
        std::optional<Date> deadline;
    } rows[] = {{"start", "inbox", local(1, 9), {}},          {"both", "inbox", local(1, 9), local(1, 10)},
                {"deadline", "inbox", local(2, 9), local(1, 10)}, {"today", "inbox", local(2, 9), {}},
                {"undated", "inbox", {}, local(1, 9)},        {"completed", "completed", local(1, 9), local(1, 9)},
                {"trashed", "deleted", local(1, 9), {}}};
    for (const auto& r : rows) {
        TaskDo task = Build::task(r.id, r.project);
        task.startDate = r.start;
        task.deadline = r.deadline;
        store(task);
    }
    auto known = [&] {
        // The version is read before the tasks. If a write fell between the two reads, the version
        // would be the older one and the tasks would count as outdated; the other way round, old
        // tasks could pass for current ones.
        const StoreVersion version = wait(db->version());
        return TaskDatabase::KnownTasks{version, wait(atMidnight.fetchAllTasks())};
    };
    auto sentSince = [&](qsizetype from) {
        QStringList sent;
        for (qsizetype i = from; i < cloud->calls().size(); ++i)
            sent.append(cloud->calls().at(i).id);
        return sent;
    };
    EXPECT_EQ(wait(atMidnight.rollOverOverdueTasks({}, known())), 3);
    EXPECT_EQ(sentSince(0), (QStringList{"start", "both", "deadline"}));
    // Stored in step with the cloud, which the move was handed to.
    const qint64 marked = db->run<qint64>([](sql::Connection& c) {
        return c.scalar("SELECT count(*) FROM \"SDTaskDo\" WHERE \"hadChanges\" != 0"
                        " AND \"id\" IN ('start', 'both', 'deadline')");
    }).result();
    EXPECT_EQ(marked, 0);

    // Taken before "late" is stored, so its version no longer matches the store when it is handed
    // over. The pass then has to look at the stored rows to find the new task.
    const TaskDatabase::KnownTasks before = known();
    TaskDo late = Build::task("late", "inbox");
    late.startDate = local(1, 8);
    store(late);
    const qsizetype sent = cloud->calls().size();
    EXPECT_EQ(wait(atMidnight.rollOverOverdueTasks({}, before)), 1);
    // The three tasks moved earlier are not sent again, since their dates now lie on the current
    // day.
    EXPECT_EQ(sentSince(sent), QStringList{"late"});
    EXPECT_EQ(wait(db->fetchTask("late"))->startDate, justAfterMidnight);
}

TEST_F(TaskDatabaseTest, theDaySummaryListsTheDaysTimedTasksEarliestFirst)
{
    const QTimeZone newYork("America/New_York");
    auto at = [&](int day, int hour) { return Date::fromQDateTime(QDateTime(QDate(2026, 1, day), QTime(hour, 0), newYork)); };
    // All three kept tasks start on the 5th and have endDateIncludesTime set; "untimed" fails on
    // the flag and "other day" on the date. Sorting is by start and then by index, so nine-a with
    // index 1 precedes nine-b with 2, and noon comes last despite its index 0.
    const struct {
        const char* id;
        qint64 index;
        Date start;
        bool endIncludesTime;
    } rows[] = {{"noon", 0, at(5, 12), true}, {"nine-b", 2, at(5, 9), true}, {"nine-a", 1, at(5, 9), true},
                {"untimed", 0, at(5, 8), false}, {"other day", 0, at(6, 9), true}};
    for (const auto& r : rows) {
        TaskDo t = Build::task(r.id, "inbox", r.index);
        t.startDate = r.start;
        t.endDateIncludesTime = r.endIncludesTime;
        store(t);
    }
    // The argument only names the day. At 20:00 the tasks of the morning are still listed.
    EXPECT_EQ(idsOf(wait(taskDB.fetchTasksForDaySummary(at(5, 20)))), QStringList({"nine-a", "nine-b", "noon"}));
}

TEST_F(TaskDatabaseTest, theRepeatingPassAddsAnOccurrenceForEachDueDateThroughToday)
{
    const QTimeZone newYork("America/New_York");
    auto at = [&](int year, int month, int day, int hour) {
        return Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, 0), newYork));
    };
    struct Case {
        const char* name;
        QString recurrence;
        // Works as the first day still to be examined, not as the last one done: with the 12th
        // stored and today the 15th, the 12th itself gets an occurrence.
        std::optional<Date> lastRepeat;
        Date now;
        int occurrences;
        std::optional<Date> nextRepeat; // none: the task is skipped and keeps its date
        std::optional<Date> endRepeat = std::nullopt;
        QString project = "inbox";
    };
    // Days are checked one by one up to today. Daily from the 12th to the 15th gives 4, and every
    // second day from the 10th gives the 10th, 12th and 14th. Monday and Thursday from the 5th
    // give the 5th, 8th, 12th and 15th. The 31st skips February, giving 31 January and 31 March.
    // The next date is tomorrow at the old clock time for daily and weekly rules alike, so it need
    // not be a due day itself.
    const Case cases[] = {
        {"daily, three days missed", "daily|1|", at(2026, 1, 12, 8), at(2026, 1, 15, 10), 4, at(2026, 1, 16, 8)},
        {"first pass", "daily|1|", std::nullopt, at(2026, 1, 15, 10), 1, at(2026, 1, 16, 10)},
        {"later today is due at once", "daily|1|", at(2026, 1, 15, 18), at(2026, 1, 15, 9), 1, at(2026, 1, 16, 18)},
        {"every second day", "daily|2|", at(2026, 1, 10, 8), at(2026, 1, 15, 10), 3, at(2026, 1, 16, 8)},
        // Monday 2026-01-05 to Friday 2026-01-16.
        {"weekly on Monday and Thursday", "weekly|1|Monday,Thursday", at(2026, 1, 5, 8), at(2026, 1, 16, 10), 4,
         at(2026, 1, 17, 8)},
        {"monthly on the 31st over February", "monthly|1|31", at(2026, 1, 30, 8), at(2026, 3, 31, 10), 2,
         at(2026, 4, 1, 8)},
        {"yearly on 02-29 outside a leap year", "yearly|1|02-29", at(2027, 2, 27, 8), at(2027, 3, 2, 10), 0,
         at(2027, 3, 3, 8)},
        {"yearly on 02-29 in a leap year", "yearly|1|02-29", at(2028, 2, 27, 8), at(2028, 3, 2, 10), 1,
         at(2028, 3, 3, 8)},
        {"across the spring change the clock time stays", "daily|1|", at(2026, 3, 7, 8), at(2026, 3, 9, 10), 3,
         at(2026, 3, 10, 8)},
        {"across the autumn change", "daily|1|", at(2026, 10, 31, 8), at(2026, 11, 2, 10), 3, at(2026, 11, 3, 8)},
        {"after today: nothing, still saved", "daily|1|", at(2026, 1, 20, 8), at(2026, 1, 15, 10), 0,
         at(2026, 1, 20, 8)},
        {"ends at its end-repeat date", "daily|1|", at(2026, 1, 12, 8), at(2026, 1, 15, 10), 2, at(2026, 1, 16, 8),
         at(2026, 1, 13, 23)},
        {"periodicity 0 is skipped", "daily|0|", at(2026, 1, 12, 8), at(2026, 1, 15, 10), 0, std::nullopt},
        {"a completed template", "daily|1|", at(2026, 1, 12, 8), at(2026, 1, 15, 10), 0, std::nullopt, {}, "completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wait(taskDB.deleteLocalTasks());
        TaskDo repeating = Build::task("R", c.project);
        repeating.recurrence = Recurrence::fromString(c.recurrence);
        // "daily|0|" has to parse as well, so that its row proves the pass skips the task and not
        // that the recurrence is missing.
        ASSERT_TRUE(repeating.recurrence);
        repeating.lastRepeatDate = c.lastRepeat;
        repeating.endRepeatDate = c.endRepeat;
        repeating.isRepeating = true;
        // End and reminder get fixed dates, which shows below that occurrences copy them unchanged
        // although their start is new.
        repeating.endDate = at(2026, 1, 1, 9);
        repeating.reminder = at(2026, 1, 1, 8);
        store(repeating);
        const auto before = cloud->calls().size();
        wait(taskDBAt(c.now).createDueRepeatingTasks());

        const auto tasks = wait(db->fetchTasks());
        // The extra one is the repeating task itself, which stays in the store.
        ASSERT_EQ(tasks.size(), 1 + c.occurrences);
        for (const TaskDo& t : tasks) {
            if (t.id == "R")
                continue;
            // The length of a UUID written with hyphens and without braces.
            EXPECT_EQ(t.id.size(), 36);
            // Occurrences for missed days start now and not on the day they were due.
            EXPECT_EQ(t.startDate, c.now);
            // An occurrence must not repeat itself. With the recurrence copied, the next pass
            // would multiply it.
            EXPECT_FALSE(t.recurrence);
            EXPECT_FALSE(t.lastRepeatDate);
            EXPECT_EQ(t.isRepeating, false);
            EXPECT_EQ(t.endDate, repeating.endDate);
            EXPECT_EQ(t.reminder, repeating.reminder);
            EXPECT_EQ(t.title, repeating.title);
        }
        const TaskDo after = *wait(db->fetchTask("R"));
        EXPECT_EQ(after.lastRepeatDate, c.nextRepeat ? c.nextRepeat : c.lastRepeat);
        // One call for each occurrence and one for the repeating task with its new date. With
        // nothing due yet that is still 1; a skipped task sends nothing.
        EXPECT_EQ(cloud->calls().size() - before, c.occurrences + (c.nextRepeat ? 1 : 0));
        EXPECT_TRUE(selected->isEmpty());
    }
}

// A repeating task's occurrences and its new lastRepeatDate are stored
// together; a failure ends the pass, and what was stored stays and is shared.
TEST_F(TaskDatabaseTest, aFailedRepeatingTaskEndsThePassAndKeepsWhatWasStored)
{
    // Two days back gives three due days: that day, yesterday and today.
    const Date last = now.addingTimeInterval(-2 * 24 * 3600);
    TaskDo first = Build::task("A", "inbox", 0);
    first.recurrence = Recurrence::fromString("daily|1|");
    first.lastRepeatDate = last;
    // Its project does not exist, so adding its occurrences fails. With indices 0, 1 and 2 the
    // pass meets A first, stops at B and does not get to C.
    TaskDo second = Build::task("B", "gone", 1);
    second.recurrence = first.recurrence;
    second.lastRepeatDate = last;
    TaskDo third = Build::task("C", "inbox", 2);
    third.recurrence = first.recurrence;
    third.lastRepeatDate = last;
    for (const TaskDo& t : {first, second, third})
        store(t);
    // The failure is printed and not thrown, so the captured output is the only sign of it the
    // test can check.
    testing::internal::CaptureStdout();
    wait(taskDB.createDueRepeatingTasks());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error adding repeating task: SwiftDataTaskError.invalidProjectID\n");
    EXPECT_EQ(wait(db->fetchTasks()).size(), 6) << "A's three occurrences";
    // B's date stays because nothing was stored for it, which leaves its occurrences due for a
    // later pass.
    EXPECT_NE(wait(db->fetchTask("A"))->lastRepeatDate, last);
    EXPECT_EQ(wait(db->fetchTask("B"))->lastRepeatDate, last);
    EXPECT_EQ(wait(db->fetchTask("C"))->lastRepeatDate, last) << "C is not examined";
    EXPECT_EQ(allTasks->size(), 4) << "A and its occurrences";
    EXPECT_EQ(cloud->savedTasks().size(), 4);

    // A failure in the cloud leaves the local change whole: the next pass adds nothing again.
    wait(db->updateTask([&] { TaskDo b = second; b.projectID = b.sectionID = "inbox"; return b; }(), false));
    cloud->failNextSave(std::make_exception_ptr(TaskFirestoreClientError()));
    testing::internal::CaptureStdout();
    wait(taskDB.createDueRepeatingTasks());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error adding repeating task: No recovery code found\n");
    // The six from before plus three each for B and C. The failing save did not keep C's
    // occurrences from being stored, unlike the invalid project above. A adds nothing, as its date
    // already lies ahead.
    EXPECT_EQ(wait(db->fetchTasks()).size(), 12);
    wait(taskDB.createDueRepeatingTasks());
    EXPECT_EQ(wait(db->fetchTasks()).size(), 12);
}

// However far back the last repeat lies, the catch-up is bounded: not before
// the creation day, not over a year back, at most 100 occurrences a pass.
TEST_F(TaskDatabaseTest, theCatchUpOfARepeatingTaskIsBounded)
{
    constexpr double day = 24 * 3600;
    struct Case {
        const char* name;
        double daysBack;
        double createdDaysBack;
        int occurrences;
        // Whether the pass prints a line about the task, which it does when a limit has cut the
        // catch-up short.
        bool logged;
    };
    // Both ends count, so 3 days back gives 4. With the creation 10 days ago, ten years shrink to
    // 11. For a task created long before, a year of daily repeats is still too many and stops at
    // 100, and the enormous gap ends the same way. A creation before the last repeat limits
    // nothing.
    const Case cases[] = {
        {"an ordinary gap", 3, 400, 4, false},
        {"ten years back, created ten days ago", 3650, 10, 11, true},
        {"ten years back, created long before", 3650, 9000, 100, true},
        {"a date 10^8 days back", 1e8, 9000, 100, true},
        {"created after the last repeat but before the gap", 5, 30, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wait(taskDB.deleteLocalTasks());
        TaskDo task = Build::task("R");
        task.recurrence = Recurrence::fromString("daily|1|");
        task.lastRepeatDate = now.addingTimeInterval(-c.daysBack * day);
        task.creationDate = now.addingTimeInterval(-c.createdDaysBack * day);
        store(task);
        testing::internal::CaptureStdout();
        wait(taskDB.createDueRepeatingTasks());
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(wait(db->fetchTasks()).size(), c.occurrences + 1);
        EXPECT_EQ(output.find("Repeating task R") != std::string::npos, c.logged) << output;
        EXPECT_EQ(output.find("Error"), std::string::npos) << output;
        // Even after a cut the date moves past now, so the occurrences left out are not made up by
        // the next pass.
        EXPECT_GT(*wait(db->fetchTask("R"))->lastRepeatDate, now);
    }
}

// Tasks read earlier name the repeating tasks only while the store is still
// as they were read: a repeating task stored after that read still repeats.
TEST_F(TaskDatabaseTest, theRepeatingPassFindsTheRepeatingTasksAmongKnownTasksOnlyWhileTheStoreIsAsThey)
{
    auto repeating = [&](const QString& id, qint64 index) {
        TaskDo task = Build::task(id, "inbox", index);
        task.recurrence = Recurrence::fromString("daily|1|");
        task.lastRepeatDate = now.addingTimeInterval(-2 * 24 * 3600);
        return task;
    };
    auto known = [&] {
        // Version first and tasks second, for the same reason as in the roll-over: a write in
        // between must make the tasks look outdated.
        const StoreVersion version = wait(db->version());
        return TaskDatabase::KnownTasks{version, wait(taskDB.fetchAllTasks())};
    };
    store(repeating("A", 1));
    store(Build::task("N", "inbox", 2));
    store(repeating("B", 0));
    wait(taskDB.createDueRepeatingTasks(known()));
    // The three stored tasks plus three occurrences each for the two repeating ones; N has no
    // recurrence.
    EXPECT_EQ(wait(db->fetchTasks()).size(), 3 + 6) << "A's and B's three occurrences";

    const TaskDatabase::KnownTasks before = known();
    // Changes the store after `before` was read, so C can only be found if the pass looks at the
    // stored rows again.
    store(repeating("C", 3));
    wait(taskDB.createDueRepeatingTasks(before));
    EXPECT_EQ(wait(db->fetchTasks()).size(), 4 + 6 + 3) << "C's three occurrences too";
    EXPECT_GT(*wait(db->fetchTask("C"))->lastRepeatDate, now);
    wait(taskDB.createDueRepeatingTasks(known()));
    // With tasks that match the store nothing is due any more, and the count stays at 4 stored
    // tasks and 9 occurrences.
    EXPECT_EQ(wait(db->fetchTasks()).size(), 13);
}

// One write of allTasks for the whole pass, however many tasks it adds.
TEST_F(TaskDatabaseTest, theRepeatingPassWritesAllTasksOnce)
{
    for (const QString id : {"A", "B"}) {
        TaskDo task = Build::task(id);
        task.recurrence = Recurrence::fromString("daily|1|");
        task.lastRepeatDate = now.addingTimeInterval(-2 * 24 * 3600);
        store(task);
    }
    QObject context;
    int writes = 0;
    allTasks.observe(&context, [&writes](const auto&) { ++writes; });
    wait(taskDB.createDueRepeatingTasks());
    // Change notices may still be queued in the event loop; delivering them first makes sure a
    // second write would be counted.
    deliverNotices();
    // Two repeating tasks with three occurrences each.
    EXPECT_EQ(allTasks->size(), 8);
    EXPECT_EQ(writes, 1);
}

TEST_F(TaskDatabaseTest, theRepairPassMendsEachBrokenReferenceWithOneWriteAndLeavesHealthyTasksAlone)
{
    wait(db->addProject(Build::project("P")));
    wait(db->addSection(ProjectSection(ProjectSection::Arguments{.id = "S", .projectID = "P", .title = "S"})));
    const Date earlier = now.addingTimeInterval(-3600);
    struct Case {
        const char* name;
        std::function<void(TaskDo&)> setUp;
        int writes;
        std::function<void(const TaskDo&)> check;
    };
    // Returns a setup step that captures the two ids by value, since it runs long after these
    // parameters are gone. The helper below does the same for the check.
    auto place = [](QString project, QString section) {
        return [=](TaskDo& t) {
            t.projectID = project;
            t.sectionID = section;
        };
    };
    auto at = [](QString project, QString section) {
        return [=](const TaskDo& t) {
            EXPECT_EQ(t.projectID, project);
            EXPECT_EQ(t.sectionID, section);
        };
    };
    // Writes is 1 even where several fields are mended. A lost project sends the task to the
    // inbox, although its section S exists; a lost section in a known project falls back to that
    // project's own list. An inbox task in another project's section is left alone, because the
    // section exists.
    const Case cases[] = {
        {"in the inbox", place("inbox", "inbox"), 0, at("inbox", "inbox")},
        {"inbox task in another project's section", place("inbox", "S"), 0, at("inbox", "S")},
        {"inbox task in a lost section", place("inbox", "gone"), 1, at("inbox", "inbox")},
        {"completed but not done",
         [&](TaskDo& t) {
             // Filed under "completed" without being done: it returns to the inbox and keeps its
             // completion date.
             place("completed", "inbox")(t);
             t.completionDate = earlier;
         },
         1,
         [&](const TaskDo& t) {
             at("inbox", "inbox")(t);
             EXPECT_EQ(t.completionDate, earlier);
         }},
        {"done without a completion date, remembered in completed",
         [&](TaskDo& t) {
             place("completed", "completed")(t);
             t.done = true;
             // A done task cannot be remembered as coming from "completed", so the inbox takes its
             // place. The missing completion date is filled with the current moment in the same
             // write.
             t.beforeDoneProjectID = t.beforeDoneSectionID = "completed";
         },
         1,
         [&](const TaskDo& t) {
             EXPECT_EQ(t.completionDate, now);
             EXPECT_EQ(t.beforeDoneProjectID, "inbox");
             EXPECT_EQ(t.beforeDoneSectionID, "inbox");
         }},
        {"done, remembered in the trash",
         [&](TaskDo& t) {
             place("completed", "completed")(t);
             t.done = true;
             t.completionDate = earlier;
             t.beforeDoneProjectID = "deleted";
         },
         0, [](const TaskDo& t) { EXPECT_EQ(t.beforeDoneProjectID, "deleted"); }},
        {"trashed without a deletion date",
         [&](TaskDo& t) {
             place("deleted", "deleted")(t);
             // The same remembered value stays for a trashed task; only the missing deletion date
             // is filled in.
             t.beforeDoneProjectID = "completed";
         },
         1,
         [&](const TaskDo& t) {
             EXPECT_EQ(t.deletionDate, now);
             EXPECT_EQ(t.beforeDoneProjectID, "completed");
         }},
        {"lost project, section still there", place("lost", "S"), 1, at("inbox", "inbox")},
        {"lost section", place("P", "gone"), 1, at("P", "P")},
        {"the project's own list", place("P", "P"), 0, at("P", "P")},
        {"a section of the project", place("P", "S"), 0, at("P", "S")},
        // The stored flag follows the stored recurrence text.
        {"repeating with dates",
         [&](TaskDo& t) {
             // A repeating task carries no start or end date of its own, so both are cleared.
             t.recurrence = Recurrence::fromString("daily|1|");
             t.startDate = now;
             t.endDate = now;
         },
         1,
         [](const TaskDo& t) {
             EXPECT_FALSE(t.startDate);
             EXPECT_FALSE(t.endDate);
             EXPECT_EQ(t.isRepeating, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wait(taskDB.deleteLocalTasks());
        TaskDo task = Build::task("T");
        c.setUp(task);
        store(task);
        const auto before = cloud->calls().size();
        // Read back before the pass, so the comparison below is between two tasks that both came
        // out of the store.
        const TaskDo stored = *wait(db->fetchTask("T"));
        wait(taskDB.repairTaskReferences());
        EXPECT_EQ(cloud->calls().size() - before, c.writes);
        const TaskDo repaired = *wait(db->fetchTask("T"));
        c.check(repaired);
        // Ties the two together: the stored task differs exactly when something was sent.
        EXPECT_EQ(repaired == stored, c.writes == 0);
    }
}

// Healthy tasks are not written and allTasks is not touched; a pass that
// mends some writes allTasks once.
TEST_F(TaskDatabaseTest, theRepairPassWritesOnlyChangedTasksAndAllTasksOnce)
{
    wait(db->addProject(Build::project("P")));
    // Five tasks with nothing to mend; a save of any of them would raise the count of 2 below.
    for (int i = 0; i < 5; ++i)
        store(Build::task(QStringLiteral("P%1").arg(i), "P", i));
    store(Build::task("lost", "gone", 0));
    TaskDo flagged = Build::task("flagged", "inbox", 1);
    flagged.recurrence = Recurrence::fromString("daily|1|");
    flagged.endDate = now;
    store(flagged);
    // Filled from the store before the observer is attached, so only writes made by the pass are
    // counted.
    allTasks.set(wait(taskDB.fetchAllTasks()));
    QObject context;
    int writes = 0;
    allTasks.observe(&context, [&writes](const auto&) { ++writes; });

    wait(taskDB.repairTaskReferences());
    deliverNotices();
    EXPECT_EQ(cloud->savedTasks().size(), 2) << "the lost and the flagged task";
    EXPECT_EQ(writes, 1);
    // After the single write the array has to match a fresh read, tasks and order alike.
    EXPECT_EQ(allTasks.value(), wait(taskDB.fetchAllTasks()).filtered([&](const TaskDo&) { return true; }));

    wait(taskDB.repairTaskReferences());
    deliverNotices();
    EXPECT_EQ(cloud->savedTasks().size(), 2) << "healthy data gets no writes";
    EXPECT_EQ(writes, 1);
}

// Two deliveries of one new task that overlap both land, as one record.
TEST_F(TaskDatabaseTest, overlappingCloudDeliveriesOfANewTaskBothSucceed)
{
    TaskDo first = Build::task("N");
    TaskDo second = first;
    second.title = "from the second delivery";
    // Both deliveries are started before either is waited for, so the second begins without the
    // first having been awaited. If both tried to insert N, one could fail on the existing id.
    auto a = taskDB.saveTaskFromCloud(first);
    auto b = taskDB.saveTaskFromCloud(second);
    EXPECT_NO_THROW(wait(std::move(a)));
    EXPECT_NO_THROW(wait(std::move(b)));
    EXPECT_EQ(wait(db->fetchTasks()).size(), 1);
    // The later delivery wins in the store and in allTasks.
    EXPECT_EQ(wait(db->fetchTask("N"))->title, second.title);
    EXPECT_EQ(allTasks->toList(), QList<TaskDo>{second});
}

// The store and allTasks take the whole repair, renumbering included; a
// failed cloud save reaches the caller and undoes nothing.
TEST_F(TaskDatabaseTest, aFailedCloudSaveDuringRepairKeepsTheLocalRepairWhole)
{
    // Both tasks fall back to the inbox and are then renumbered, so their indices 5 and 6 become 0
    // and 1.
    store(Build::task("A", "lost", 5));
    store(Build::task("B", "lost", 6));
    // The first save succeeds and the second fails, which puts the error in the middle of the
    // sending.
    cloud->failNextSave(nullptr);
    cloud->failNextSave(std::make_exception_ptr(TaskFirestoreClientError()));
    EXPECT_THROW(wait(taskDB.repairTaskReferences()), TaskFirestoreClientError);
    for (const auto& [id, index] : {std::pair{"A", 0}, std::pair{"B", 1}}) {
        const TaskDo task = *wait(db->fetchTask(id));
        EXPECT_EQ(task.projectID, "inbox");
        EXPECT_EQ(task.index, index);
        // Equality of the whole task, so no field of the shared copy may lag behind the store.
        EXPECT_EQ(*allTasks->byId(id), task);
    }
    const auto before = cloud->calls().size();
    wait(taskDB.repairTaskReferences());
    // Everything was mended locally in the first pass, so the second finds nothing broken and
    // sends nothing.
    EXPECT_EQ(cloud->calls().size(), before);
}

} // namespace

// A store made in a scope keeps that scope's values for the whole of each
// operation: the ids and dates below are read after awaits on the store file
// and the clock, while the test's helpers run the event loop with no scope.
TEST(TaskDatabaseServices, theValuesTheStoreWasMadeWithHoldAfterEachAwait)
{
    // Created before the manager, which picks up its cloud and notification services when it is
    // made.
    const TestSupport::RecordingNotifications notifications;
    const TestSupport::RecordingCloud recordingCloud;
    const Date fixedNow = Date::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc()));
    // Shared ownership lets copies of the provider count on together and keeps the number alive
    // after the scope that installed it.
    auto counter = std::make_shared<int>(0);
    DataManager manager = arch::withDependencies(
        [&](arch::DependencyValues& d) {
            d.set<arch::UUIDProvider>([counter] { return QStringLiteral("ID-%1").arg((*counter)++); });
            d.set<arch::DateProvider>([fixedNow] { return fixedNow; });
        },
        [] { return DataManager::make(false); });
    // Makes sure this store has a file, so its operations really wait on one.
    ASSERT_FALSE(manager.database->configuration().path.isEmpty());

    TaskDo repeating = Build::task("R");
    repeating.recurrence = Recurrence::fromString("daily|1|");
    repeating.isRepeating = true;
    // One day back, so yesterday and today are due and two ids are drawn from the counter.
    repeating.lastRepeatDate = fixedNow.addingTimeInterval(-86400);
    wait(manager.database->insertTask(repeating));
    wait(manager.database->insertTask(Build::task("T")));

    wait(manager.taskDB.createDueRepeatingTasks());
    auto toggling = manager.taskDB.toggleTaskCompletion("T");
    // The toggle is started, then the test clock is moved by a second, and only then is the result
    // awaited. Waiting first would leave a delay on that clock with nothing to end it.
    arch::testClock()->advance(std::chrono::seconds(1));
    wait(std::move(toggling));

    QStringList occurrences;
    for (const TaskDo& task : wait(manager.database->fetchTasks())) {
        if (task.id == "R" || task.id == "T")
            continue;
        occurrences << task.id;
        EXPECT_EQ(task.startDate, fixedNow);
    }
    // Sorted because the order in which the two occurrences are read back is not the point here.
    occurrences.sort();
    EXPECT_EQ(occurrences, (QStringList{"ID-0", "ID-1"})); // yesterday and today
    const TaskDo toggled = *wait(manager.database->fetchTask("T"));
    EXPECT_TRUE(toggled.done);
    EXPECT_EQ(toggled.completionDate, fixedNow);
    // Completing T removes its reminder; the repeating pass before it removed none.
    EXPECT_EQ(notifications->removedIdentifiers(), QStringList{"T"});
}

namespace {

// The deadline defaults to none, so most rows below only name a start.
TaskDo taskOn(const QString& id, qint64 index, std::optional<Date> start, std::optional<Date> deadline = std::nullopt)
{
    TaskDo task = Build::task(id, QStringLiteral("inbox"), index);
    task.startDate = start;
    task.deadline = deadline;
    return task;
}

} // namespace

// A few days' tasks without the others: by start date or deadline within a
// span (its end left out), in the order a read of every task gives them.
TEST_F(TaskDatabaseTest, theTasksOfSomeDaysAreReadWithoutTheOthersInTheOrderOfEveryTask)
{
    const DateSpan first{Date(1000), Date(2000)};
    const DateSpan second{Date(5000), Date(6000)};
    // For the first span, from 1000 up to but not including 2000, 1999 and 1000 are in, while 2000
    // and 999.5 are out. "dueInSecond" starts outside both spans but is due at 5000, the first
    // moment of the second. "beforeAll" misses both with its start and with its deadline at 7000.
    store(taskOn("startsLate", 2, Date(1999)));
    store(taskOn("endOfSpan", 0, Date(2000)));
    store(taskOn("dueInSecond", 1, Date(100), Date(5000)));
    store(taskOn("undated", 0, std::nullopt));
    store(taskOn("startsEarly", 1, Date(1000)));
    store(taskOn("beforeAll", 0, Date(999.5), Date(7000)));
    // By index: the task stored later comes first.
    EXPECT_EQ(idsOf(wait(taskDB.fetchTasksWithin({first}))), (QStringList{"startsEarly", "startsLate"}));
    EXPECT_EQ(idsOf(wait(taskDB.fetchTasksWithin({first, second}))),
              (QStringList{"dueInSecond", "startsEarly", "startsLate"}));
    // No spans means no tasks, not all of them.
    EXPECT_TRUE(wait(taskDB.fetchTasksWithin({})).isEmpty());
    // The same order as every task read at once, those of the spans kept.
    QStringList everyInSpans;
    for (const TaskDo& task : wait(taskDB.fetchAllTasks()))
        if (QStringList{"dueInSecond", "startsEarly", "startsLate"}.contains(task.id))
            everyInSpans << task.id;
    EXPECT_EQ(everyInSpans, (QStringList{"dueInSecond", "startsEarly", "startsLate"}));
}

// The full read brought up to the array: what changed in it since the read
// began wins over the read, what left it stays out, the rest is the read's.
TEST(TaskDatabaseMerge, changesMadeToTheArrayWhileEveryTaskWasReadAreKept)
{
    using Tasks = TaskDatabase::Tasks;
    auto titled = [](const QString& id, const QString& title) {
        TaskDo task = Build::task(id);
        task.title = title;
        return task;
    };
    // The array as it was when the full read began. Comparing it with the current array shows what
    // was edited, added or removed in the meantime.
    const Tasks before{titled("a", "A"), titled("b", "B"), titled("gone", "G")};
    struct Case {
        const char* name;
        Tasks current;
        Tasks full;
        QStringList titles; // of the result, in order
    };
    // "x" is in the read but not in `before`, so it is simply a task the array had not loaded, and
    // it is kept. "gone" was in `before` and is missing from the current array, so it was removed
    // and the read must not bring it back. "new" is appended only if the read lacks it; otherwise
    // it keeps the place the read gives it.
    const Case cases[] = {
        {"nothing changed: the read as it is", before,
         Tasks{titled("x", "X"), titled("a", "A"), titled("b", "B"), titled("gone", "G")}, {"X", "A", "B", "G"}},
        {"an edit the read missed is kept in its place",
         Tasks{titled("a", "A2"), titled("b", "B"), titled("gone", "G")},
         Tasks{titled("x", "X"), titled("a", "A"), titled("b", "B"), titled("gone", "G")}, {"X", "A2", "B", "G"}},
        {"a task added meanwhile comes last; one removed stays out",
         Tasks{titled("a", "A"), titled("b", "B"), titled("new", "N")},
         Tasks{titled("x", "X"), titled("a", "A"), titled("b", "B"), titled("gone", "G")}, {"X", "A", "B", "N"}},
        {"a change the read already holds is not doubled",
         Tasks{titled("a", "A2"), titled("b", "B"), titled("gone", "G"), titled("new", "N")},
         Tasks{titled("new", "N"), titled("a", "A2"), titled("b", "B"), titled("gone", "G")}, {"N", "A2", "B", "G"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList titles;
        // Works on the three arrays alone, so this needs neither a store nor the fixture.
        // Comparing titles shows at once which version of a task won and where it ended up.
        for (const TaskDo& task : TaskDatabase::withChangesSince(before, c.current, c.full))
            titles << task.title;
        EXPECT_EQ(titles, c.titles);
    }
}
