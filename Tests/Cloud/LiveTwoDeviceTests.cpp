// Two devices of one account, each with its own store file and its live
// clients, kept in step through the emulator by the start-up sync and the
// listeners.
#include "CloudTestSupport.h"

#include "Data/Cases/Builders.h"
#include "Data/Cloud/Authentication/LocalDataWipe.h"
#include "Models/SharedKeys.h"
#include "Support/RecordingNotificationCenter.h"

using namespace CloudTest;

namespace {

// Drives a change the whole way between two devices: a write through one device's databases is
// flushed to the emulator, polled by the other device's store and applied to that device's own
// file. The fixture owns the single emulator and account that every device here signs in to, so
// devices share nothing but the cloud and the test process. Tests build devices with device(),
// bring them in step with runSync() and settle(), or with single pulls, and then wait on
// conditions, since replies arrive asynchronously. Devices are locals of the test body and must be
// gone before TearDown() looks at their stores.
class LiveTwoDevices : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    // Initialised from emulator, so it has to stay declared after it: members are built in order
    // of declaration.
    QString token = emulator.account("alice");
    const QString code = QStringLiteral("recovery-code-of-alice");

    // The devices' document stores, gone once their last work in flight ended.
    std::vector<std::weak_ptr<cloud::DocumentStore>> stores;

    void SetUp() override
    {
        // Has to come before the first device(), which takes its configuration from the emulator
        // when it is called.
        ASSERT_TRUE(emulator.server->start(0));
        SharedKey::cloudSync().set(true);
    }
    // A store kept by a reply still on its way holds a connection the emulator would wait for.
    void TearDown() override
    {
        // The test body's devices are destroyed by now, so a store that has not expired is held by
        // work still in flight. A device moved into the fixture as a member would keep its store
        // alive and run this into the 5 second limit. With no device made, the list is empty and
        // the check passes at once.
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            return std::all_of(stores.begin(), stores.end(), [](const auto& store) { return store.expired(); });
        }, 5000));
    }

    std::unique_ptr<SyncedDevice> device(const QString& name)
    {
        auto made = std::make_unique<Device>(TestSupport::testRoot() + u'/' + name + QStringLiteral(".sqlite"),
                                             emulator.config());
        made->signInAs("alice", token, code);
        // Held weakly so that the list does not itself keep the store alive, and taken before made
        // is moved into the SyncedDevice on the next line.
        stores.push_back(made->store);
        return std::make_unique<SyncedDevice>(std::move(made));
    }

    // Sends what `from` wrote, lets `to` poll and apply, until `holds`.
    bool reaches(SyncedDevice& from, SyncedDevice& to, const std::function<bool()>& holds)
    {
        // Without a successful flush the other device has nothing to wait for, so this returns
        // false at once rather than after 5 seconds.
        if (!await(from.device->store->flush()))
            return false;
        return TestSupport::waitUntil([&] {
            // Repeated on every round: one poll can come back before the change is visible, and
            // settle() lets what did arrive be applied before holds() reads the local store.
            to.device->store->resume();
            to.settle();
            return holds();
        }, 5000);
    }
};

TEST_F(LiveTwoDevices, changesAndDeletionsOfEveryCollectionReachTheOtherDevice)
{
    auto a = device("deviceA");
    auto b = device("deviceB");
    a->runSync();
    b->runSync();
    ASSERT_TRUE(a->settle() && b->settle());

    // Parents go first: project P names area A, and section S and task T name P.
    await(a->data.areaDB.addArea(Build::area("A", 1)));
    await(a->data.projectDB.addProject(Build::project("P", 0, "A")));
    await(a->data.sectionDB.addSection(Build::section("S", "P")));
    await(a->data.taskDB.addTask("T", Build::task("T", "P"), "P", false));
    // The existing pet is read and changed rather than a new one built, so its id stays the same
    // and the other device should still end with one pet.
    PetStore pet = await(a->data.petDB.fetchPetStore());
    pet.userCoins = 9;
    await(a->data.petDB.updatePetStore(pet));
    UserInfo user = Build::user("alice");
    user.nickname = "From A";
    await(a->data.userDB.saveUserInfo(user));

    const auto bdb = b->db();
    // All six collections must hold in the same round. The size checks matter as much as the
    // values: a second pet or user row on B, beside the one from A, would keep this false until
    // the time runs out.
    EXPECT_TRUE(reaches(*a, *b, [&] {
        const QList<PetStore> pets = await(bdb->fetchPetStores());
        const QList<UserInfo> users = await(bdb->fetchUsers());
        return await(bdb->fetchArea("A")) && await(bdb->fetchProject("P")) && await(bdb->fetchSection("S"))
            && await(bdb->fetchTask("T")) && pets.size() == 1 && pets.first().userCoins == 9 && users.size() == 1
            && users.first().nickname == "From A";
    }));
    const std::optional<Area> area = await(bdb->fetchArea("A"));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->title, Build::area("A", 1).title) << "decrypted on arrival";
    EXPECT_FALSE(area->hadChanges) << "in step with the cloud";

    await(b->data.sectionDB.deleteSection("S"));
    await(b->data.taskDB.deleteTask("T"));
    await(b->data.areaDB.deleteArea("A")); // takes project P along
    const auto adb = a->db();
    // Now the other way round, B to A. P is in the condition although B did not delete it by name,
    // which shows that the deletion cascading from A is sent as well.
    EXPECT_TRUE(reaches(*b, *a, [&] {
        return !await(adb->fetchArea("A")) && !await(adb->fetchProject("P")) && !await(adb->fetchSection("S"))
            && !await(adb->fetchTask("T"));
    }));
    // Read from the server's own table, since both devices could hide a document that still
    // exists. A count of 0 means the rows are gone, not merely marked. COUNT(*) gives one row even
    // when nothing matches, so [0][0] is there to read.
    for (const char* collection : {"areas", "projects", "projectSections", "tasks"})
        EXPECT_EQ(emulator.server->database()
                      .query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE collection = ?"),
                             {QString::fromLatin1(collection)})[0][0]
                      .toInt(),
                  0)
            << collection;
}

// What a listener reported, as "kind id" in order.
template <typename T>
ChangeHandler<T> recordInto(QStringList& seen)
{
    // The handler keeps a reference to the caller's list, so the list must outlive the
    // registration. The callers declare the list first, which makes it the later of the two to be
    // destroyed.
    return [&seen](DocumentChange<T> change) {
        using Kind = typename DocumentChange<T>::Kind;
        const char* kind = change.kind == Kind::added ? "added" : change.kind == Kind::modified ? "modified" : "removed";
        seen.append(QString::fromLatin1(kind) + u' ' + change.value.id);
    };
}

// The area, project and section listeners attached after the pull start from
// what it read (no first snapshot of every document) and report each later
// addition, modification and deletion once; a read the pull did not apply is
// no start.
TEST_F(LiveTwoDevices, listenersAfterThePullStartFromItAndReportEachLaterChangeOnce)
{
    auto a = device("deviceA");
    a->runSync();
    ASSERT_TRUE(a->settle());
    await(a->data.areaDB.addArea(Build::area("A1", 1)));
    await(a->data.areaDB.addArea(Build::area("A2", 2)));
    await(a->data.projectDB.addProject(Build::project("P1", 0, "A1")));
    await(a->data.projectDB.addProject(Build::project("P2", 1, "A1")));
    await(a->data.sectionDB.addSection(Build::section("S1", "P1")));
    await(a->data.sectionDB.addSection(Build::section("S2", "P1", 1)));
    // Everything must be in the cloud before B pulls; a document sent later would reach B's
    // listeners as an addition and spoil the check that nothing is reported.
    ASSERT_TRUE(await(a->device->store->flush()));

    auto b = device("deviceB");
    // Single pulls instead of runSync(), which would attach listeners of its own and upset the
    // poll counts below.
    await(b->cloud->syncAreas());
    await(b->cloud->syncProjects());
    await(b->cloud->syncSections());
    // S2 comes from the last of the three pulls and is deleted further down, so B must really have
    // it for its removal to be reported.
    ASSERT_TRUE(await(b->db()->fetchSection("S2")));
    cloud::DocumentStore& store = *b->device->store;
    const int pollsBefore = store.pollCount();
    QStringList areas, projects, sections;
    const Registration areaListener = b->device->areas->addListener(recordInto<Area>(areas));
    const Registration projectListener = b->device->projects->addListener(recordInto<Project>(projects));
    const Registration sectionListener = b->device->sections->addListener(recordInto<ProjectSection>(sections));
    // No wait comes between attaching and this check, so the three polls must already be counted
    // when addListener() returns.
    EXPECT_EQ(store.pollCount(), pollsBefore + 3) << "each starts from the pull's read";
    store.resume();
    // From a count of 0 this waits for 6: three polls from attaching and three after resume().
    // Looking at the lists earlier would find them empty whether or not something was on its way.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store.pollCount() >= pollsBefore + 6; }, 5000));
    EXPECT_TRUE(areas.isEmpty() && projects.isEmpty() && sections.isEmpty()) << "nothing changed since the pull";

    Area area = *await(a->db()->fetchArea("A1"));
    area.title = "A1 renamed";
    await(a->data.areaDB.updateArea(area));
    Project project = *await(a->db()->fetchProject("P1"));
    project.title = "P1 renamed";
    await(a->data.projectDB.updateProject(project));
    await(a->data.sectionDB.deleteSection("S2"));
    await(a->data.sectionDB.addSection(Build::section("S3", "P1", 2)));
    ASSERT_TRUE(await(a->device->store->flush()));
    // A2, P2 and S1 stay untouched and so must not turn up. For the sections the order counts too:
    // S2 is deleted before S3 is added.
    const QStringList wanted[] = {{"modified A1"}, {"modified P1"}, {"removed S2", "added S3"}};
    // Waits with >= so that a surplus report does not end in a timeout; the exact comparisons
    // after the next round of polls are what catch duplicates.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        store.resume();
        return areas.size() >= 1 && projects.size() >= 1 && sections.size() >= 2;
    }, 5000));
    // One more round of polls brings nothing again.
    const int pollsAfter = store.pollCount();
    store.resume();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store.pollCount() >= pollsAfter + 3; }, 5000));
    EXPECT_EQ(areas, wanted[0]);
    EXPECT_EQ(projects, wanted[1]);
    EXPECT_EQ(sections, wanted[2]);

    // A read that no pull applied: the next listener lists every document first.
    await(b->device->projects->fetchProjects());
    QStringList again;
    const Registration unapplied = b->device->projects->addListener(recordInto<Project>(again));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return again.size() >= 2; }, 5000));
    // P1 counts as added here although it was renamed before: this listener starts from nothing,
    // so each existing document is new to it.
    EXPECT_EQ(again, (QStringList{"added P1", "added P2"}));
}

TEST_F(LiveTwoDevices, signingOutDetachesTheListenersAndEmptiesTheStoreWhileTheOtherDeviceGoesOn)
{
    auto a = device("deviceA");
    auto b = device("deviceB");
    a->runSync();
    b->runSync();
    ASSERT_TRUE(a->settle() && b->settle());
    EXPECT_EQ(a->device->store->listenerCount(), 6) << "areas, pets, projects, sections, tasks, the user";

    await(a->data.areaDB.addArea(Build::area("A", 1)));
    ASSERT_TRUE(reaches(*a, *b, [&] { return await(b->db()->fetchArea("A")).has_value(); }));

    const WipeReport report = await(wipeLocalDataAfterSignOut(a->device->firestore, a->data));
    EXPECT_TRUE(report.succeeded());
    EXPECT_EQ(a->device->store->listenerCount(), 0);
    EXPECT_TRUE(await(a->db()->fetchAreas()).isEmpty());
    EXPECT_FALSE(emulator.storedFields("areas", "A").isEmpty()) << "the cloud keeps the documents";

    await(b->data.areaDB.addArea(Build::area("B", 2)));
    // The condition looks at the cloud, not at A, which is expected to stay empty. Area B has to
    // be there first, or finding A's store empty afterwards would prove nothing.
    ASSERT_TRUE(reaches(*b, *a, [&] { return !emulator.storedFields("areas", "B").isEmpty(); }));
    a->device->store->resume();
    ASSERT_TRUE(a->settle());
    EXPECT_TRUE(await(a->db()->fetchAreas()).isEmpty()) << "nothing lands in the emptied store";
    EXPECT_TRUE(await(b->db()->fetchArea("A")));
}

// Both devices check tasks off before either hears of the other: every
// check-off's coin and count are kept, on both devices and in the cloud.
TEST_F(LiveTwoDevices, checkOffsOnTwoDevicesAtOnceAllCount)
{
    auto a = device("deviceA");
    auto b = device("deviceB");
    await(a->data.userDB.saveUserInfo(Build::user("alice")));
    a->runSync();
    ASSERT_TRUE(a->settle());
    const QStringList ids{"T1", "T2", "T3", "T4"};
    for (const QString& id : ids)
        await(a->data.taskDB.addTask(id, task(id, "Title " + id), "inbox", false));
    ASSERT_TRUE(await(a->device->store->flush()));
    b->runSync();
    ASSERT_TRUE(b->settle());
    ASSERT_TRUE(await(b->db()->fetchTask("T4")));
    ASSERT_EQ(await(b->db()->fetchPetStores()).size(), 1);
    // Both devices must work on the same pet document. With two different ones the coins would be
    // split between them and the totals below could not be reached.
    ASSERT_EQ(await(b->db()->fetchPetStores()).first().id, await(a->db()->fetchPetStores()).first().id);
    // The starting values are read, not assumed to be zero, and the checks below count from them.
    // A user without a completed count is taken as 0.
    const qint64 coins = await(a->db()->fetchPetStores()).first().userCoins;
    const qint64 count = await(a->db()->fetchUsers()).first().completedTasks.value_or(0);

    // Each device's writes are stored before either sends: both are based on the same versions.
    auto toggle = [](SyncedDevice& d, const QString& id) {
        // Started, then the clock is moved on, then awaited: awaiting first would hang on any
        // delay inside the toggle that runs on the test clock.
        auto toggling = d.data.taskDB.toggleTaskCompletion(id);
        arch::testClock()->advance(std::chrono::seconds(1));
        await(std::move(toggling), 30000);
    };
    // Four different tasks, two on each device, so the pet and the user are where the writes meet.
    toggle(*a, "T1");
    toggle(*b, "T3");
    toggle(*a, "T2");
    toggle(*b, "T4");

    auto inStep = [&](SyncedDevice& d) {
        const QList<PetStore> pets = await(d.db()->fetchPetStores());
        const QList<UserInfo> users = await(d.db()->fetchUsers());
        // Four check-offs give coins + 4: from 10 coins, 14. If the later device's total simply
        // replaced the earlier one, it would stop at 12.
        return pets.size() == 1 && pets.first().userCoins == coins + 4 && users.size() == 1
            && users.first().completedTasks.value_or(0) == count + 4;
    };
    // One round may not do: A flushes before B, so A's poll can miss what B sends in that round.
    // The flush results are dropped because the next round flushes again.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        a->device->store->resume();
        b->device->store->resume();
        await(a->device->store->flush(), 30000);
        await(b->device->store->flush(), 30000);
        a->settle();
        b->settle();
        return inStep(*a) && inStep(*b);
    }, 30000)) << "A: " << await(a->db()->fetchPetStores()).first().userCoins
               << " B: " << await(b->db()->fetchPetStores()).first().userCoins;
    // Fetched through the client rather than from A's store, so that the cloud's own totals are
    // checked as well as the two local copies.
    const std::optional<PetStore> cloudPet = await(a->device->pets->fetchPetStore());
    ASSERT_TRUE(cloudPet);
    EXPECT_EQ(cloudPet->userCoins, coins + 4);
    const FetchedUserInfo cloudUser = await(a->device->users->fetchUserInfo());
    ASSERT_TRUE(cloudUser.userInfo);
    EXPECT_EQ(cloudUser.userInfo->completedTasks.value_or(0), count + 4);
    for (const QString& id : ids)
        EXPECT_TRUE(await(a->db()->fetchTask(id))->done && await(b->db()->fetchTask(id))->done) << id.toStdString();
}

} // namespace
