/*
 * Checks that two devices on one account converge, keep unsent local work and stay independent
 * after one signs out. Each test writes through one device's data layer, lets the background work
 * of both run, then reads the other device's database or the shared documents. Waiting goes
 * through until, because a change crosses in several asynchronous stages.
 */
#include "SyncSupport.h"

using StoreTest::wait;

namespace {

// Two devices of one account over the same documents: what one changes
// reaches the other's store file through its listeners.
class TwoDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { SharedKey::cloudSync().set(true); }

    std::shared_ptr<RecordingDocuments::Store> account = RecordingDocuments::newAccount();
    // Both devices are initialised from account, so it has to be declared above them.
    Device a{"deviceA", account};
    Device b{"deviceB", account};

    // Runs both devices' background work until `holds` or the safety bound.
    bool until(const std::function<bool()>& holds)
    {
        return TestSupport::waitUntil([&] {
            // The results of settle are ignored here: a drain that times out just leads to another
            // round, and holds alone decides when the wait ends.
            a.settle();
            b.settle();
            return holds();
        }, 5000);
    }
};

TEST_F(TwoDeviceTest, changesAndDeletionsOfEveryCollectionReachTheOtherDevice)
{
    // Both devices sync while the account is empty, and neither runs sync again in this test, so
    // what arrives later cannot come from a repeated full sync.
    a.runSync();
    b.runSync();
    ASSERT_TRUE(a.settle() && b.settle());

    wait(a.data.areaDB.addArea(Build::area("A", 1)));
    wait(a.data.projectDB.addProject(Build::project("P", 0, "A")));
    wait(a.data.sectionDB.addSection(Build::section("S", "P")));
    PetStore pet = wait(a.data.petDB.fetchPetStore());
    pet.userCoins = 9;
    wait(a.data.petDB.updatePetStore(pet));
    UserInfo user = Build::user("U");
    user.nickname = "From A";
    wait(a.data.userDB.saveUserInfo(user));

    const auto bdb = b.data.database;
    EXPECT_TRUE(until([&] {
        return wait(bdb->fetchArea("A")) && wait(bdb->fetchProject("P")) && wait(bdb->fetchSection("S"))
            && !wait(bdb->fetchPetStores()).isEmpty() && wait(bdb->fetchPetStores()).first().userCoins == 9
            && !wait(bdb->fetchUsers()).isEmpty() && wait(bdb->fetchUsers()).first().nickname == "From A";
    }));
    EXPECT_FALSE(wait(bdb->fetch<SDSchemaV1::SDArea>()).first().hadChanges) << "in step with the cloud";

    wait(a.data.sectionDB.deleteSection("S"));
    wait(a.data.areaDB.deleteArea("A")); // takes project P along
    EXPECT_TRUE(until([&] {
        return !wait(bdb->fetchArea("A")) && !wait(bdb->fetchProject("P")) && !wait(bdb->fetchSection("S"));
    }));
}

TEST_F(TwoDeviceTest, aPullNeverLosesALocalRecordWithUnsentChanges)
{
    a.runSync();
    // B changed an area and made another while its changes did not reach the cloud.
    Area shared = Build::area("shared", 1);
    wait(a.data.areaDB.addArea(shared));
    Area local = shared;
    local.title = "Edited on B";
    local.hadChanges = true;
    // Stored through the database directly rather than through areaDB, which is how device A's
    // change above is made to reach the cloud.
    wait(b.data.database->addArea(local));
    Area only = Build::area("onlyOnB", 2);
    wait(b.data.database->addArea(only));
    Area stale = Build::area("stale", 3);
    // Neither stale nor onlyOnB exists in the cloud. The cleared flag marks stale as already
    // synced, so its absence there counts as a deletion, while onlyOnB is kept and sent.
    stale.hadChanges = false;
    wait(b.data.database->addArea(stale));

    b.runSync();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(wait(b.data.database->fetchArea("shared"))->title, "Edited on B");
    EXPECT_TRUE(wait(b.data.database->fetchArea("onlyOnB")));
    EXPECT_FALSE(wait(b.data.database->fetchArea("stale"))) << "in step before, gone from the cloud: deleted";
    const auto documents = b.documents->documents("areas");
    EXPECT_EQ(Area::fromJson(documents.value("shared")).title, "Edited on B") << "sent after the pull";
    EXPECT_TRUE(documents.contains("onlyOnB"));
}

TEST_F(TwoDeviceTest, signingOutOnOneDeviceLeavesTheOtherWorking)
{
    a.runSync();
    b.runSync();
    wait(a.data.areaDB.addArea(Build::area("A", 1)));
    ASSERT_TRUE(until([&] { return wait(b.data.database->fetchArea("A")).has_value(); }));

    // Clearing A's local data must not be taken for deletions: the document for area A has to
    // survive, or B would lose its copy too.
    EXPECT_TRUE(wait(a.data.userDB.deleteAllLocalData()).succeeded());
    EXPECT_TRUE(wait(a.data.database->fetchAreas()).isEmpty());
    EXPECT_TRUE(a.documents->documents("areas").contains("A")) << "the cloud keeps the documents";

    wait(b.data.areaDB.addArea(Build::area("B", 2)));
    ASSERT_TRUE(until([&] { return b.documents->documents("areas").contains("B"); }));
    EXPECT_TRUE(wait(b.data.database->fetchArea("A")));
    EXPECT_TRUE(wait(b.data.database->fetchArea("B")));
}

} // namespace
