// Two devices of one account, each with its own store file and its live
// clients, kept in step through the emulator by the start-up sync and the
// listeners.
#include "CloudTestSupport.h"

#include "Data/Cases/Builders.h"
#include "Data/Cloud/LocalDataWipe.h"
#include "Models/SharedKeys.h"
#include "Support/RecordingNotificationCenter.h"

using namespace CloudTest;

namespace {

class LiveTwoDevices : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    QString token = emulator.account("alice");
    const QString code = QStringLiteral("recovery-code-of-alice");

    // The devices' document stores, gone once their last work in flight ended.
    std::vector<std::weak_ptr<cloud::DocumentStore>> stores;

    void SetUp() override
    {
        ASSERT_TRUE(emulator.server->start(0));
        SharedKey::cloudSync().set(true);
    }
    // A store kept by a reply still on its way holds a connection the emulator would wait for.
    void TearDown() override
    {
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            return std::all_of(stores.begin(), stores.end(), [](const auto& store) { return store.expired(); });
        }, 5000));
    }

    std::unique_ptr<SyncedDevice> device(const QString& name)
    {
        auto made = std::make_unique<Device>(TestSupport::testRoot() + u'/' + name + QStringLiteral(".sqlite"),
                                             emulator.config());
        made->signInAs("alice", token, code);
        stores.push_back(made->store);
        return std::make_unique<SyncedDevice>(std::move(made));
    }

    // Sends what `from` wrote, lets `to` poll and apply, until `holds`.
    bool reaches(SyncedDevice& from, SyncedDevice& to, const std::function<bool()>& holds)
    {
        if (!await(from.device->store->flush()))
            return false;
        return TestSupport::waitUntil([&] {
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

    await(a->data.areaDB.addArea(Build::area("A", 1)));
    await(a->data.projectDB.addProject(Build::project("P", 0, "A")));
    await(a->data.sectionDB.addSection(Build::section("S", "P")));
    await(a->data.taskDB.addTask("T", Build::task("T", "P"), "P", false));
    PetStore pet = await(a->data.petDB.fetchPetStore());
    pet.userCoins = 9;
    await(a->data.petDB.updatePetStore(pet));
    UserInfo user = Build::user("alice");
    user.nickname = "From A";
    await(a->data.userDB.saveUserInfo(user));

    const auto bdb = b->db();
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
    EXPECT_TRUE(reaches(*b, *a, [&] {
        return !await(adb->fetchArea("A")) && !await(adb->fetchProject("P")) && !await(adb->fetchSection("S"))
            && !await(adb->fetchTask("T"));
    }));
    for (const char* collection : {"areas", "projects", "projectSections", "tasks"})
        EXPECT_EQ(emulator.server->database()
                      .query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE collection = ?"),
                             {QString::fromLatin1(collection)})[0][0]
                      .toInt(),
                  0)
            << collection;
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
    ASSERT_TRUE(reaches(*b, *a, [&] { return !emulator.storedFields("areas", "B").isEmpty(); }));
    a->device->store->resume();
    ASSERT_TRUE(a->settle());
    EXPECT_TRUE(await(a->db()->fetchAreas()).isEmpty()) << "nothing lands in the emptied store";
    EXPECT_TRUE(await(b->db()->fetchArea("A")));
}

} // namespace
