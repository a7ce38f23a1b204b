/*
 * Runs the store's database actor against real SQLite files and checks what comes back: index
 * order, stored change flags, updates matched by id, merged user records and reopened stores. Most
 * cases write through the db of the Operations fixture, block on each returned future with wait,
 * then read back. The later cases compare two routes to the same tasks: fetchAllTasksIdentified,
 * which fills the shared array, and a plainer read that serves as the reference. Where a case
 * needs a row that the value types cannot express, it calls run and works on the connection
 * directly. The last cases use a store large enough for split reads.
 */
#include "Builders.h"
#include "StoreTestSupport.h"

#include "Data/LocalStore/Stores/DataManager.h"

#include "Arch/Dependencies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace StoreTest;
using namespace SDSchemaV1;

namespace {

// GoogleTest builds a new fixture object for each test, so db is opened again every time and
// closed when the test ends. A test that needs a second connection opens the same storePath()
// beside it.
class Operations : public testing::Test {
protected:
    std::unique_ptr<ModelActorDatabase> db = openStore(storePath());
};

// Takes a list or an IdentifiedArray alike, since it needs no more than iteration and an id
// member. The order is kept, so comparing the result checks both which values came back and their
// sequence.
QStringList ids(const auto& values)
{
    QStringList out;
    for (const auto& v : values)
        out.append(v.id);
    return out;
}

} // namespace

TEST_F(Operations, ListsComeInIndexOrder)
{
    // Stored as b, a, c, so a fetch that merely returned insertion order would fail the comparison
    // with a, b, c.
    for (auto [id, index] : {std::pair{"b", 2}, {"a", 1}, {"c", 3}}) {
        wait(db->addProject(Build::project(QString::fromLatin1(id), index)));
        wait(db->addArea(Build::area(QString::fromLatin1(id), index)));
        wait(db->addSection(Build::section(QString::fromLatin1(id), QStringLiteral("inbox"), index)));
    }
    const QStringList ordered{"a", "b", "c"};
    EXPECT_EQ(ids(wait(db->fetchProjects())), ordered);
    EXPECT_EQ(ids(wait(db->fetchAreas())), ordered);
    EXPECT_EQ(ids(wait(db->fetchSections())), ordered);
    // A predicate that matches no row yields an empty list rather than an error.
    EXPECT_EQ(ids(wait(db->fetchProjects(Predicate<SDProject>::equals(&SDProject::areaID, QStringLiteral("none"))))),
              QStringList{});
    // An unknown id is an ordinary outcome: the fetch gives an empty optional and the delete
    // completes without throwing.
    EXPECT_FALSE(wait(db->fetchArea(QStringLiteral("zz"))));
    EXPECT_NO_THROW(wait(db->deleteArea(QStringLiteral("zz"))));
}

// The stored change flag reaches the value: a pull can tell what it may drop.
TEST_F(Operations, UpdatesSetTheStoredFlag)
{
    Project project = Build::project(QStringLiteral("p"));
    wait(db->addProject(project));
    project.title = QStringLiteral("renamed");
    project.internalID = QStringLiteral("internal");
    // Set against the false passed to updateProject below, to show which one wins. The argument
    // does: the flag reads back as false although the value carried true.
    project.hadChanges = true;
    EXPECT_TRUE(wait(db->updateProject(project, false)));
    const auto readBack = wait(db->fetchProject(QStringLiteral("p")));
    // The optional must hold a value before the lines below dereference it, hence an assertion
    // that ends the test.
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->title, QStringLiteral("renamed"));
    EXPECT_EQ(readBack->internalID, project.internalID);
    EXPECT_FALSE(readBack->hadChanges);
    EXPECT_TRUE(readBack->tasks.isEmpty());

    Area area = Build::area(QStringLiteral("a"));
    // Adding stores the flag as the value has it. The one-argument updateArea then marks the
    // record as changed, although the value passed still says false.
    area.hadChanges = false;
    wait(db->addArea(area));
    EXPECT_FALSE(wait(db->fetchArea(QStringLiteral("a")))->hadChanges);
    EXPECT_TRUE(wait(db->updateArea(area)));
    const auto updatedArea = wait(db->fetchArea(QStringLiteral("a")));
    EXPECT_TRUE(updatedArea->hadChanges);
    EXPECT_EQ(updatedArea->userID, QStringLiteral("owner"));
    // An update that finds no record with the id reports false.
    EXPECT_FALSE(wait(db->updateProject(Build::project(QStringLiteral("missing")), true)));
}

// Every task in index order, the stored order kept among equal indexes; the
// values come out whole whichever cycle of the ordering moved them.
TEST_F(Operations, AllTasksComeInIndexOrderStableAmongEquals)
{
    // Two pairs tie: b and d at 0, c and f at 2. Stored order decides within each pair, so the
    // result is b, d, e, c, f, h, a, g.
    const QList<std::pair<const char*, qint64>> stored = {{"a", 4}, {"b", 0}, {"c", 2}, {"d", 0}, {"e", 1},
                                                           {"f", 2}, {"g", 9}, {"h", 3}};
    for (const auto& [id, index] : stored) {
        TaskDo t = Build::task(QString::fromLatin1(id), QStringLiteral("inbox"), index);
        // The title is derived from the id, so a sort that moved ids and texts apart would be
        // caught by the loop at the end.
        t.title = QStringLiteral("title of ") + QString::fromLatin1(id);
        wait(db->insertTask(t));
    }
    const QList<TaskDo> all = wait(db->fetchAllTasks());
    EXPECT_EQ(ids(all), (QStringList{"b", "d", "e", "c", "f", "h", "a", "g"}));
    for (const TaskDo& t : all)
        EXPECT_EQ(t.title, QStringLiteral("title of ") + t.id);
}

TEST_F(Operations, TaskReads)
{
    // All three tasks name P as the project they were in before, but only those now in "completed"
    // or "deleted" are returned. The third sits in Q and must be left out, so the current project
    // counts as well as beforeDoneProjectID.
    TaskDo completed = Build::task(QStringLiteral("done"), QStringLiteral("completed"));
    completed.beforeDoneProjectID = QStringLiteral("P");
    TaskDo trashed = Build::task(QStringLiteral("trash"), QStringLiteral("deleted"));
    trashed.beforeDoneProjectID = QStringLiteral("P");
    TaskDo elsewhere = Build::task(QStringLiteral("other"), QStringLiteral("Q"));
    elsewhere.beforeDoneProjectID = QStringLiteral("P");
    for (const auto& t : {completed, trashed, elsewhere})
        wait(db->insertTask(t));
    EXPECT_EQ(ids(wait(db->fetchBeforeDoneProjectTasks(QStringLiteral("P")))), (QStringList{"done", "trash"}));

    // Stored as s3, s1, s2 to make the ordering by index visible.
    for (auto [id, index] : {std::pair{"s3", 3}, {"s1", 1}, {"s2", 2}}) {
        TaskDo t = Build::task(QString::fromLatin1(id), QStringLiteral("Q"), index);
        t.sectionID = QStringLiteral("S");
        wait(db->insertTask(t));
    }
    EXPECT_EQ(ids(wait(db->fetchSectionTasks(QStringLiteral("S")))), (QStringList{"s1", "s2", "s3"}));
    // Three tasks from the first part and three from the section: the full fetch filters nothing
    // out.
    EXPECT_EQ(wait(db->fetchAllTasks()).size(), 6);
    EXPECT_EQ(wait(db->fetchTask(QStringLiteral("s2")))->index, 2);
}

TEST_F(Operations, DayTasksNeedATimedEndAndTheSameLocalDay)
{
    // Noon is used for the query so that neither end of the day equals the moment asked for. The
    // match must go by calendar day: 00:00 and 23:30 on 10 March are in, 00:00 on 11 March is out.
    const QDateTime day(QDate(2026, 3, 10), QTime(12, 0));
    struct Case {
        const char* id;
        bool timedEnd;
        std::optional<QDateTime> start;
        qint64 index;
    } cases[] = {
        {"late", true, QDateTime(QDate(2026, 3, 10), QTime(23, 30)), 2},
        {"early", true, QDateTime(QDate(2026, 3, 10), QTime(0, 0)), 1},
        {"nextDay", true, QDateTime(QDate(2026, 3, 11), QTime(0, 0)), 0},
        {"untimed", false, QDateTime(QDate(2026, 3, 10), QTime(9, 0)), 0},
        {"noStart", true, std::nullopt, 0},
    };
    // "late" is stored before "early" but has index 2 against 1, so the expected order comes from
    // the index and not from insertion.
    for (const auto& c : cases) {
        TaskDo t = Build::task(QString::fromLatin1(c.id));
        t.endDateIncludesTime = c.timedEnd;
        t.index = c.index;
        // Without a start in the case, the task keeps whatever Build::task left there. The last
        // check finds that task under the current day, and the query for 10 March does not return
        // it.
        if (c.start)
            t.startDate = Date::fromQDateTime(*c.start);
        wait(db->insertTask(t));
    }
    EXPECT_EQ(ids(wait(db->fetchDayTasks(Date::fromQDateTime(day)))), (QStringList{"early", "late"}));
    EXPECT_EQ(ids(wait(db->fetchDayTasks(Date::now()))), QStringList{"noStart"});
}

TEST_F(Operations, UpdateTaskWritesTheRecordWithItsId)
{
    TaskDo t = Build::task(QStringLiteral("t"));
    wait(db->insertTask(t));
    t.title = QStringLiteral("changed");
    EXPECT_TRUE(wait(db->updateTask(t, false)));
    EXPECT_EQ(wait(db->fetchTask(QStringLiteral("t")))->title, QStringLiteral("changed"));
    // The flag is read from the stored record, not from a TaskDo: a task value reads back as
    // changed even after a write with false, as the re-read test further down shows with t5.
    EXPECT_EQ(wait(db->fetch<SDTaskDo>()).first().hadChanges, false);
    wait(db->deleteTask(QStringLiteral("t")));
    EXPECT_FALSE(wait(db->fetchTask(QStringLiteral("t"))));
}

// Pet stores and user records are written by id, never into another record.
TEST_F(Operations, PetStoreAndUserUpdatesMatchById)
{
    wait(db->addPetStore(Build::pet(QStringLiteral("mine"), 5)));
    // No record has the id "other", so the update adds one. "mine" must keep its 5 coins; an
    // update that took the first record it found would overwrite them with 8.
    wait(db->updatePetStore(Build::pet(QStringLiteral("other"), 8), true));
    auto pets = wait(db->fetchPetStores());
    ASSERT_EQ(pets.size(), 2);
    EXPECT_EQ(pets[0].userCoins, 5);
    EXPECT_EQ(pets[1].userCoins, 8);
    EXPECT_TRUE(pets[1].hadChanges);
    wait(db->updatePetStore(Build::pet(QStringLiteral("mine"), 6), false));
    EXPECT_EQ(wait(db->fetchPetStores())[0].userCoins, 6);

    wait(db->addUser(Build::user(QStringLiteral("U1"), QStringLiteral("one@x"))));
    // The same rule for users: U2 becomes a second record and U1 keeps its own address.
    wait(db->updateUserInfo(Build::user(QStringLiteral("U2"), QStringLiteral("two@x")), true));
    EXPECT_EQ(ids(wait(db->fetchUsers())), (QStringList{"U1", "U2"}));
    EXPECT_EQ(wait(db->fetchUsers())[0].email, QStringLiteral("one@x"));
}

TEST_F(Operations, FetchUserInfoWithoutDuplicatesWritesNothing)
{
    // On an empty store the fetch gives nothing and also stores nothing, which is why the count at
    // the end is 1 after a single addUser.
    EXPECT_FALSE(wait(db->fetchUserInfo()));
    wait(db->addUser(Build::user(QStringLiteral("U"), QStringLiteral("u@x"))));
    EXPECT_EQ(wait(db->fetchUserInfo())->email, QStringLiteral("u@x"));
    EXPECT_EQ(wait(db->fetch<SDUserInfo>()).size(), 1);
}

// Merging keeps the account's id, every badge and the larger count; no recovery code is stored.
TEST_F(Operations, MergeOfDuplicateUsersKeepsTheAccount)
{
    // The two records differ in each merged field, so the result shows which side won. The earlier
    // memberSince is kept (900 over 1200), as is the larger count (12 over 3). A badge is earned
    // if either record has it: "streak" is false here and true in the account, so it ends up true.
    UserInfo first = Build::user(QStringLiteral("device"));
    first.memberSince = Date(900);
    first.badges = QMap<QString, bool>{{QStringLiteral("early"), true}, {QStringLiteral("streak"), false}};
    first.completedTasks = 12;
    UserInfo account = Build::user(QStringLiteral("account"), QStringLiteral("me@x.org"));
    account.memberSince = Date(1200);
    account.nickname = QStringLiteral("Me");
    account.badges = QMap<QString, bool>{{QStringLiteral("streak"), true}};
    account.completedTasks = 3;
    wait(db->addUser(first));
    wait(db->addUser(account));
    // The code is put straight into the record, so that the merge meets a stored one and has
    // something to drop.
    wait(db->update<SDUserInfo>(QStringLiteral("device"), [](SDUserInfo& u) { u.recoveryCode = QStringLiteral("code"); }));

    // The id passed in names the record that survives. The merged value is marked as changed, and
    // the duplicate is gone from the store afterwards.
    const auto merged = wait(db->fetchUserInfo(QStringLiteral("account")));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->id, QStringLiteral("account"));
    EXPECT_EQ(merged->email, QStringLiteral("me@x.org"));
    EXPECT_EQ(merged->nickname, QStringLiteral("Me"));
    EXPECT_EQ(merged->memberSince, Date(900));
    EXPECT_TRUE(merged->hadChanges);
    EXPECT_EQ(merged->badges, (QMap<QString, bool>{{QStringLiteral("early"), true}, {QStringLiteral("streak"), true}}));
    EXPECT_EQ(merged->completedTasks, 12);
    EXPECT_EQ(merged->recoveryCode, std::nullopt) << "the keychain holds it";
    EXPECT_EQ(wait(db->fetch<SDUserInfo>()).size(), 1);
    // Later updates still find it by id.
    UserInfo changed = *merged;
    changed.nickname = QStringLiteral("New");
    EXPECT_TRUE(wait(db->updateUser(changed, false)));
    EXPECT_EQ(wait(db->fetchUserInfo())->nickname, QStringLiteral("New"));
    // Unlike updateUserInfo, which adds a record for an unknown id, updateUser reports false.
    EXPECT_FALSE(wait(db->updateUser(Build::user(QStringLiteral("nobody")), true)));
}

TEST(DataManager, TestValuesAreFreshAndCopiesShareTheActor)
{
    // The dependency is resolved twice, and both managers must hold the same actor. Were each
    // given its own database, the task inserted through one would be absent from the other.
    const DataManager manager = arch::dependency<SwiftDataProvider>();
    const DataManager copy = arch::dependency<SwiftDataProvider>();
    EXPECT_EQ(manager.database.get(), copy.database.get());
    wait(manager.database->insertTask(Build::task(QStringLiteral("t"))));
    EXPECT_TRUE(wait(copy.database->fetchTask(QStringLiteral("t"))));
    EXPECT_EQ(manager.database->sqliteCommand(), QStringLiteral("No SQLite database found."));
}

TEST(DataManager, PersistentStoreSurvivesReopening)
{
    {
        // The inner block ends this manager's life before the second is made, so the task has to
        // come from what was persisted and not from an object still in memory.
        const DataManager manager = DataManager::make(false);
        wait(manager.database->insertTask(Build::task(QStringLiteral("kept"))));
        EXPECT_TRUE(manager.database->configuration().path.endsWith(QStringLiteral("/velbin.sqlite")));
    }
    const DataManager again = DataManager::make(false);
    EXPECT_TRUE(wait(again.database->fetchTask(QStringLiteral("kept"))));
}

// The live store that cannot be opened is refused with its reason (the
// program's start shows it in a window) and the file is kept.
TEST(DataManagerLive, UnreadableStoreIsRefusedWithItsReasonAndKept)
{
    const QString path = ModelConfiguration::defaultStorePath();
    // QFile does not create missing directories, so opening the file for writing would fail
    // without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a database at all, but the user's bytes");
    file.close();
    // Taken after close, when the buffered bytes have been written out. Comparing it with the
    // digest after the failed opening shows that the file was neither replaced nor altered.
    const QByteArray before = fileDigest(path);
    try {
        SwiftDataProvider::liveValue();
        // Reached only if liveValue returns without throwing. Without this line such a run would
        // pass, since the kind is checked in the handler alone.
        ADD_FAILURE() << "the store opened";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::notADatabase) << error.localizedDescription().toStdString();
    }
    EXPECT_EQ(fileDigest(path), before);
}

// The fetch for the shared array reads rows straight into values: each must
// equal the value the stored record converts to, field for field, in stable
// index order, whatever the row holds (every optional set or absent, a
// recurrence that parses or not, shared and unshared ids).
TEST_F(Operations, AllTasksReadStraightIntoTheArrayEqualTheirRecordsConverted)
{
    // Indexes tie at 1 (b, e) and at 5 (a, c), so the expected order is d, b, e, n, a, c. The
    // repeat column covers no text, text that parses and text that does not.
    const struct {
        const char* id;
        qint64 index;
        const char* project;
        std::optional<QString> repeat;
        bool dated;
    } rows[] = {{"a", 5, "P", std::nullopt, true},
                {"b", 1, "P", QStringLiteral("weekly|2|Monday,Friday"), false},
                {"c", 5, "Q", QStringLiteral("not a recurrence"), true},
                {"d", 0, "inbox", QStringLiteral("daily|1|"), true},
                {"e", 1, "P", std::nullopt, false},
                {"n", 3, "Q", std::nullopt, false}};
    // The lambda refers to rows by reference and runs on the actor, so the wait at the end must
    // come before the test goes on to read.
    db->run<void>([&](sql::Connection& c) {
        for (const auto& r : rows) {
            TaskDo t = Build::task(QString::fromLatin1(r.id), QString::fromLatin1(r.project), r.index);
            t.beforeDoneProjectID = QStringLiteral("before ") + QString::fromLatin1(r.project);
            if (r.dated) {
                t.startDate = Date(1000.5);
                t.endDate = Date(2000.25);
                t.deadline = Date(3000);
                t.reminder = Date(900);
                t.completionDate = Date(4000);
                t.deletionDate = Date(5000);
                t.endRepeatDate = Date(6000);
                t.lastRepeatDate = Date(700);
                t.done = t.isEncrypted = t.startDateIncludesTime = t.endDateIncludesTime = true;
            }
            SDTaskDo record(t);
            // Set on the record after the conversion from the value, which lets the row hold text
            // that is no recurrence at all.
            record.repeatInterval = r.repeat;
            storeops::insert(c, record);
        }
    }).waitForFinished();
    // The reference: whole records are selected in index order and each is converted by toTaskDo.
    // The array fetch skips that step, so any field it reads differently shows up in the
    // comparison below.
    const QList<TaskDo> converted = db->run<QList<TaskDo>>([](sql::Connection& c) {
        FetchDescriptor<SDTaskDo> inOrder;
        inOrder.sortByIndex = true;
        QList<TaskDo> out;
        for (const SDTaskDo& record : storeops::select<SDTaskDo>(c, inOrder))
            out.append(record.toTaskDo());
        return out;
    }).result();
    const IdentifiedArray<TaskDo> fetched = wait(db->fetchAllTasksIdentified());
    ASSERT_EQ(ids(fetched), (QStringList{"d", "b", "e", "n", "a", "c"}));
    ASSERT_EQ(fetched.size(), converted.size());
    for (qsizetype i = 0; i < converted.size(); ++i) {
        EXPECT_EQ(fetched.at(i), converted.at(i)) << fetched.at(i).debugDescription().toStdString() << "\n--\n"
                                                  << converted.at(i).debugDescription().toStdString();
        // Checks the array's lookup by id along with its contents: each id must lead back to the
        // position its value stands at.
        EXPECT_EQ(fetched.indexOf(converted.at(i).id), i);
    }
    // Text that does not parse still makes the task a repeating one; it merely has no recurrence.
    // The row b has text that parses, and so has a recurrence.
    EXPECT_TRUE(fetched.byId("c")->isRepeating.value_or(false));
    EXPECT_FALSE(fetched.byId("c")->recurrence.has_value());
    EXPECT_TRUE(fetched.byId("b")->recurrence.has_value());
}

// A re-read beside the array it replaces takes the held value of a task only
// where the store holds that very value: edited, added, removed, re-marked and
// moved tasks come back as stored, as a read with nothing held gives them.
TEST_F(Operations, AReReadBesideTheHeldTasksGivesWhatTheStoreHoldsNow)
{
    for (int i = 0; i < 40; ++i) {
        TaskDo t = Build::task(QStringLiteral("t%1").arg(i), QStringLiteral("P"), i);
        t.notes = QStringLiteral("notes %1").arg(i);
        wait(db->insertTask(t));
    }
    // Read before any of the edits, so it plays the part of the array already on screen while the
    // store moves on.
    const IdentifiedArray<TaskDo> held = wait(db->fetchAllTasksIdentified());
    TaskDo retitled = *held.byId(QStringLiteral("t3"));
    retitled.title = QStringLiteral("Written since");
    ASSERT_TRUE(wait(db->updateTask(retitled, true)));
    TaskDo unmarked = *held.byId(QStringLiteral("t5"));
    ASSERT_TRUE(wait(db->updateTask(unmarked, false))); // read back as changed all the same
    TaskDo moved = *held.byId(QStringLiteral("t7"));
    // Beyond the largest index in use, 39, so the task has to move from the eighth place to the
    // last.
    moved.index = 100;
    moved.notes.clear();
    ASSERT_TRUE(wait(db->updateTask(moved, true)));
    wait(db->deleteTask(QStringLiteral("t9")));
    wait(db->insertTask(Build::task(QStringLiteral("new"), QStringLiteral("P"), 2)));

    // Read with nothing held, this is the standard for the read that is given the old array.
    const IdentifiedArray<TaskDo> fresh = wait(db->fetchAllTasksIdentified());
    const IdentifiedArray<TaskDo> beside = wait(db->fetchAllTasksIdentified(held));
    EXPECT_EQ(beside, fresh);
    EXPECT_EQ(beside.toList(), fresh.toList());
    EXPECT_EQ(beside.byId(QStringLiteral("t3"))->title, QStringLiteral("Written since"));
    EXPECT_TRUE(beside.byId(QStringLiteral("t5"))->hadChanges);
    // One task was removed and one added, so there are still 40, and t7 with index 100 stands at
    // position 39.
    EXPECT_EQ(beside.indexOf(QStringLiteral("t7")), beside.size() - 1);
    EXPECT_TRUE(beside.byId(QStringLiteral("t7"))->notes.isEmpty());
    EXPECT_FALSE(beside.contains(QStringLiteral("t9")));
    EXPECT_TRUE(beside.contains(QStringLiteral("new")));
    // What did not change is the held value itself, its texts not read again.
    EXPECT_TRUE(beside.byId(QStringLiteral("t4"))->notes.isSharedWith(held.byId(QStringLiteral("t4"))->notes));
    // The notes of t3 were never edited, yet they are not shared: one changed field, here the
    // title, means the whole task is read again instead of taking single texts from the held
    // value.
    EXPECT_FALSE(beside.byId(QStringLiteral("t3"))->notes.isSharedWith(held.byId(QStringLiteral("t3"))->notes));
}

// Every date field of a task comes back from the store as written, each
// absent, zero, negative, fractional or far from now, through the fetch for
// the shared array and through the record conversion.
TEST_F(Operations, TaskDatesComeBackFromTheStoreExactly)
{
    // The last value has a fraction of an eighth at 1.0e12, which a double still holds exactly,
    // while a format with fewer digits would lose it.
    const std::optional<Date> values[] = {std::nullopt,        Date(0.0),
                                          Date(-1.5),          Date(1e-3),
                                          Date(-86400.0 * 365 * 2000), Date::distantPast(),
                                          Date::distantFuture(), Date(1.0e12 + 0.125)};
    constexpr qsizetype count = qsizetype(std::size(values));
    // Pointers to members let one loop write and compare all the optional dates. A new optional
    // date field of TaskDo has to be added here to be covered.
    std::optional<Date> TaskDo::*const fields[] = {&TaskDo::completionDate, &TaskDo::deadline,     &TaskDo::deletionDate,
                                                   &TaskDo::endDate,        &TaskDo::endRepeatDate, &TaskDo::lastRepeatDate,
                                                   &TaskDo::reminder,       &TaskDo::startDate};
    QList<TaskDo> written;
    for (qsizetype i = 0; i < count; ++i) {
        TaskDo t = Build::task(QStringLiteral("t%1").arg(i), QStringLiteral("P"), i);
        // Each field takes a different value of the list in each task.
        for (size_t f = 0; f < std::size(fields); ++f)
            t.*fields[f] = values[(size_t(i) + f) % size_t(count)];
        // creationDate is not optional, so the absent entry is replaced by 5.0.
        t.creationDate = values[size_t(i)].value_or(Date(5.0));
        written.append(t);
        wait(db->insertTask(t));
    }
    const IdentifiedArray<TaskDo> fetched = wait(db->fetchAllTasksIdentified());
    // The second route, compared field by field with the same written values. Its tasks are found
    // by id, so this test does not depend on the order of the list.
    const QList<TaskDo> read = wait(db->fetchTasks());
    ASSERT_EQ(fetched.size(), count);
    ASSERT_EQ(read.size(), count);
    for (const TaskDo& t : written) {
        SCOPED_TRACE(t.id.toStdString());
        const TaskDo* back = fetched.byId(t.id);
        ASSERT_NE(back, nullptr);
        const auto other = std::find_if(read.begin(), read.end(), [&](const TaskDo& r) { return r.id == t.id; });
        ASSERT_NE(other, read.end());
        const TaskDo& converted = *other;
        for (const auto field : fields) {
            EXPECT_EQ(back->*field, t.*field);
            EXPECT_EQ(converted.*field, t.*field);
            EXPECT_EQ((back->*field).has_value(), (t.*field).has_value());
        }
        EXPECT_EQ(back->creationDate, t.creationDate);
    }
}

namespace {

// Enough tasks that a read of all of them is split over several readers.
constexpr int largeStore = 20000;

// The result depends on i alone, so the same store can be built again. Multiplying by 7919
// scatters the indexes: t1 gets 2919 and t2 gets 838, so t2 sorts first. The pattern repeats after
// 5000 tasks, which makes t0, t5000, t10000 and t15000 tie at index 0.
TaskDo largeStoreTask(int i)
{
    static const QString projects[] = {QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("inbox"),
                                       QStringLiteral("completed"), QStringLiteral("R")};
    // Indexes out of stored order, with ties between rows far apart.
    TaskDo t = Build::task(QStringLiteral("t%1").arg(i), projects[i % 5], (qint64(i) * 7919) % 5000);
    if (i % 3 == 0) {
        t.startDate = Date(1000.0 * i + 0.5);
        t.deadline = Date(2000.0 * i);
    }
    return t;
}

// Inserts all the tasks inside one storeops::write on the actor and blocks until it is finished,
// so callers may read at once. Every seventh record also gets a repeat text.
void fillLargeStore(ModelActorDatabase& db)
{
    db.run<void>([](sql::Connection& c) {
        storeops::write(c, [&] {
            for (int i = 0; i < largeStore; ++i) {
                SDTaskDo record(largeStoreTask(i));
                if (i % 7 == 0)
                    record.repeatInterval = QStringLiteral("daily|1|");
                storeops::insert(c, record);
            }
        });
    }).waitForFinished();
}

} // namespace

// A large store is read in rowid ranges beside each other: the array is the
// one a single read in stable index order gives, element for element, also
// with rowids missing at its start, in a run and here and there, with rows
// rewritten in place and added at the end, and beside a held array whose
// unchanged values it shares.
TEST_F(Operations, ASplitReadOfALargeStoreGivesTheSingleReadsArray)
{
    fillLargeStore(*db);
    // Fetched before the deletes and rewrites, so that it is partly out of date when it is passed
    // back in below.
    const IdentifiedArray<TaskDo> held = wait(db->fetchAllTasksIdentified());
    db->run<void>([](sql::Connection& c) {
        storeops::write(c, [&] {
            const QByteArray table = sql::quoted(SDTaskDo::tableName);
            // The three conditions make the three kinds of gap: the start, a run of 1000 rows, and
            // single rows spread over the rest.
            c.exec(("DELETE FROM " + table + " WHERE rowid <= 10 OR rowid BETWEEN 3000 AND 3999 OR rowid % 13 = 0")
                       .constData());
            // Rewritten rows all move to index 2, a large tie drawn from every part of the table.
            // Their order must still be the stored one after the parts are joined. The column name
            // is quoted because INDEX is an SQL keyword.
            c.exec(("UPDATE " + table + " SET title = 'rewritten', \"index\" = 2 WHERE rowid % 11 = 0").constData());
        });
    }).waitForFinished();
    for (int i = 0; i < 30; ++i)
        wait(db->insertTask(Build::task(QStringLiteral("late%1").arg(i), QStringLiteral("P"), i)));

    const QList<TaskDo> single = wait(db->fetchAllTasks());
    // Guards the test's own premise that enough rows remain. The deletes take 10, 1000 and a
    // further 1461 multiples of 13 from 20000, and 30 tasks are added, which leaves 17559 against
    // the 16384 required.
    ASSERT_GT(single.size(), 2 * 8192);
    for (const IdentifiedArray<TaskDo>& split :
         {wait(db->fetchAllTasksIdentified()), wait(db->fetchAllTasksIdentified(held))}) {
        ASSERT_EQ(ids(split), ids(single));
        for (qsizetype i = 0; i < single.size(); ++i) {
            // An assertion rather than an expectation, so the first difference ends the test
            // instead of printing thousands.
            ASSERT_EQ(split.at(i), single.at(i)) << single.at(i).id.toStdString();
            ASSERT_EQ(split.indexOf(single.at(i).id), i);
        }
    }
    const IdentifiedArray<TaskDo> beside = wait(db->fetchAllTasksIdentified(held));
    const QString unchanged = QStringLiteral("t20"); // row 21: neither deleted nor rewritten
    ASSERT_TRUE(beside.contains(unchanged));
    EXPECT_TRUE(beside.byId(unchanged)->notes.isSharedWith(held.byId(unchanged)->notes));
}

// Writes of another connection while a large store is read: every read is of
// one moment of the store (the first and the last rows are always written
// together), and a task added meanwhile is in the next read.
TEST_F(Operations, ASplitReadIsOfOneMomentWhileAnotherConnectionWrites)
{
    fillLargeStore(*db);
    // A second actor on the same file, with its own queue of work, so its writes can fall between
    // and during the reads of db.
    const std::unique_ptr<ModelActorDatabase> other = openStore(storePath());
    constexpr int writes = 200;
    QList<QFuture<void>> written;
    for (int n = 1; n <= writes; ++n) {
        // n is captured by value because the lambda may run after the loop has moved on.
        written.append(other->run<void>([n](sql::Connection& c) {
            storeops::write(c, [&] {
                const QByteArray table = sql::quoted(SDTaskDo::tableName);
                c.exec(("UPDATE " + table + " SET title = 'moment " + QByteArray::number(n)
                        + "' WHERE id IN ('t0', 't" + QByteArray::number(largeStore - 1) + "')")
                           .constData());
                // In the same write as the two titles, so the number of added tasks always equals
                // the number in the title. That is what lets a reader tell which moment it sees.
                storeops::insert(c, SDTaskDo(Build::task(QStringLiteral("added%1").arg(n), QStringLiteral("P"), n)));
            });
        }));
    }
    // Ties the three facts of one read together: both end rows carry the same title, and it
    // matches the count of added tasks. With 7 added, both must say "moment 7"; with none, the
    // title is still the original. Ranges read at different moments would break one of these.
    auto check = [](const IdentifiedArray<TaskDo>& read) {
        const QString first = read.byId(QStringLiteral("t0"))->title;
        EXPECT_EQ(read.byId(QStringLiteral("t%1").arg(largeStore - 1))->title, first);
        const qsizetype added = read.size() - largeStore;
        EXPECT_EQ(first, added == 0 ? QStringLiteral("title of t0") : QStringLiteral("moment %1").arg(added));
        return added;
    };
    int reads = 0;
    // The second condition forces at least one read even if the writes are done before the loop
    // starts.
    while (!written.last().isFinished() || reads == 0) {
        check(wait(db->fetchAllTasksIdentified()));
        ++reads;
    }
    for (QFuture<void>& write : written)
        write.waitForFinished();
    // Once every write has finished, a new read has to show all 200 of them.
    EXPECT_EQ(check(wait(db->fetchAllTasksIdentified())), writes);
}
