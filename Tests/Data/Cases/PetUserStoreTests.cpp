/*
 * Exercises the pet and user databases on top of the local store, watching three places at once:
 * the records in db, the shared values the app shows, and the calls that reach the recording
 * documents in place of the cloud. The cases pin down which of the three each operation may touch
 * and in what order, mostly by making one side fail and checking the others. Local writes are
 * expected to survive a failed upload, while a failed local write must leave the shared value and
 * the documents alone. The wipe at the end covers all kinds of records together.
 */
#include "LocalStoresSupport.h"

using StoreTest::wait;

namespace {

using Kind = RecordingDocuments::Call::Kind;

// The name for the dog matters: a fetch fills in names for a store that has none, marks it as
// changed and may upload it. Tests that want an untouched record start from this one.
PetStore named(const QString& id, qint64 coins)
{
    PetStore pet = Build::pet(id, coins);
    pet.ownedPetsNames = {{"dog", "Rex"}};
    return pet;
}

// ---- pets ----

TEST_F(LocalStoresTest, theFirstPetFetchStoresADefaultAndTouchesNothingElse)
{
    // The default is returned and stored, but not published: the shared value stays as it was, and
    // no document is written.
    const PetStore before = sharedPet.value();
    const PetStore fetched = wait(manager.petDB.fetchPetStore());
    EXPECT_EQ(fetched.currentPet, "dog");
    EXPECT_EQ(fetched.ownedPets, (QMap<QString, bool>{{"dog", true}}));
    EXPECT_EQ(fetched.userCoins, 0);
    EXPECT_EQ(wait(db->fetchPetStores()), QList<PetStore>{fetched});
    EXPECT_EQ(sharedPet.value(), before);
    EXPECT_TRUE(documents->calls().isEmpty());
}

TEST_F(LocalStoresTest, aPetFetchWritesAndSendsOnlyARecordThatChanged)
{
    struct Case {
        const char* name;
        PetStore stored;
        bool changed;
        bool upload;
    };
    // Both records start with the flag cleared, so a set flag after the fetch can only come from
    // the fetch itself.
    PetStore unnamed = Build::pet("p", 4);
    unnamed.hadChanges = false;
    PetStore withName = named("p", 4);
    withName.hadChanges = false;
    const Case cases[] = {
        {"with a name: nothing written or sent", withName, false, true},
        {"without names: the dog's, written and sent", unnamed, true, true},
        {"without names before the pull: written, not sent", unnamed, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with one record and no recorded calls. A record left from the case
        // before would set off the folding of several stores into one.
        wait(manager.petDB.deleteAllLocalPetStores());
        wait(db->addPetStore(c.stored));
        documents->clear();
        const PetStore fetched = wait(manager.petDB.fetchPetStore(c.upload));
        EXPECT_EQ(sharedPet.value(), fetched);
        EXPECT_EQ(fetched.hadChanges, c.changed);
        EXPECT_TRUE(fetched.ownedPetsNames.contains("dog"));
        EXPECT_EQ(wait(db->fetchPetStores()), QList<PetStore>{fetched});
        // An upload needs both a changed record and permission to send. The third case changes the
        // record but passes false, so nothing is saved to the documents although the flag stays
        // set.
        EXPECT_EQ(documents->savedIDs("petStores"), c.changed && c.upload ? QStringList{"p"} : QStringList());
    }
}

TEST_F(LocalStoresTest, severalPetStoresFoldIntoOneLocallyBeforeTheirDocumentsGo)
{
    // The coins add up to 110000, which is cut to 100000. The first record, a, is the one that
    // stays.
    wait(db->addPetStore(named("a", 30000)));
    wait(db->addPetStore(named("b", 20000)));
    wait(db->addPetStore(named("c", 60000)));
    // Only one call is made to fail, so the list of deleted ids below shows whether the work went
    // on after it.
    documents->failNext("petStores", std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_TRUE(throws([&] { wait(manager.petDB.fetchPetStore()); })) << "the failed upload is reported";
    const QList<PetStore> stored = wait(db->fetchPetStores());
    ASSERT_EQ(stored.size(), 1) << "the fold is committed whatever the cloud did";
    EXPECT_EQ(stored.first().id, "a");
    EXPECT_EQ(stored.first().userCoins, 100000) << "50000, then bounded";
    EXPECT_EQ(sharedPet->userCoins, 100000);
    EXPECT_EQ(documents->deletedIDs("petStores"), (QStringList{"b", "c"})) << "every surplus document is tried";
}

// The shared store is reset only when the deleted id is its own. Deleting "other" leaves it on
// "mine"; deleting "mine" gives it a new id and no coins.
TEST_F(LocalStoresTest, aPetStoreRemovedInTheCloudDeletesOnlyThatRecord)
{
    wait(db->addPetStore(named("mine", 7)));
    wait(db->addPetStore(named("other", 1)));
    sharedPet.set(named("mine", 7));
    wait(manager.petDB.deletePetStore("other"));
    EXPECT_EQ(idsOf(wait(db->fetchPetStores())), QStringList{"mine"});
    EXPECT_EQ(sharedPet->id, "mine");
    wait(manager.petDB.deletePetStore("mine"));
    EXPECT_TRUE(wait(db->fetchPetStores()).isEmpty());
    EXPECT_NE(sharedPet->id, "mine") << "the shared store goes back to a default";
    EXPECT_EQ(sharedPet->userCoins, 0);
}

TEST_F(LocalStoresTest, petUpdatesWriteTheOneRecordAndAFailedWriteLeavesTheSharedStore)
{
    const PetDatabase& pets = manager.petDB;
    wait(db->addPetStore(named("p", 3)));
    PetStore cloudCopy = named("q", 9);
    // Set on purpose: a copy that comes from the cloud is by definition in step with it, so the
    // flag has to be cleared in the record, and nothing may be sent back.
    cloudCopy.hadChanges = true;
    wait(pets.savePetStoreFromCloud(cloudCopy));
    auto stored = wait(db->fetch<SDSchemaV1::SDPetStore>());
    ASSERT_EQ(stored.size(), 1) << "the record takes the other id";
    EXPECT_EQ(stored.first().id, "q");
    EXPECT_FALSE(stored.first().hadChanges);
    EXPECT_TRUE(documents->calls().isEmpty());

    wait(pets.selectPet(PetType::dog));
    EXPECT_EQ(sharedPet->ownedPetsNames.value("dog"), QString()) << "choosing clears the name";
    // Naming a pet does not make it owned: the name appears, but ownedPets gains no cat.
    wait(pets.changePetName(PetType::cat, "Tom"));
    EXPECT_EQ(sharedPet->ownedPetsNames.value("cat"), "Tom");
    EXPECT_FALSE(sharedPet->ownedPets.contains("cat"));
    EXPECT_EQ(wait(db->fetchPetStores()).first(), sharedPet.value());

    const PetStore before = sharedPet.value();
    const auto calls = documents->calls().size();
    // From here on every UPDATE of the pet table fails. updatePetStore passes the error on to its
    // caller, whereas changePetName keeps it to itself, and in both cases the shared store keeps
    // its value, so it never shows what was not stored.
    failOn("UPDATE", "SDPetStore");
    PetStore richer = before;
    richer.userCoins = 500;
    EXPECT_TRUE(throws([&] { wait(pets.updatePetStore(richer)); }));
    EXPECT_EQ(sharedPet.value(), before);
    EXPECT_EQ(documents->calls().size(), calls);
    wait(pets.changePetName(PetType::dog, "Never")); // prints, never throws
    EXPECT_EQ(sharedPet.value(), before);
}

// ---- users ----

TEST_F(LocalStoresTest, theFirstUserFetchStoresAnEmptyRecordAndLaterFetchesPublishIt)
{
    // The first fetch creates the empty record without publishing it. The second finds it, adds no
    // other, and sets the shared user.
    const UserInfo before = sharedUser.value();
    const UserInfo first = wait(manager.userDB.fetchUserInfo());
    EXPECT_TRUE(first.id.isEmpty());
    EXPECT_EQ(first.badges, (QMap<QString, bool>{}));
    EXPECT_EQ(first.completedTasks, 0);
    EXPECT_FALSE(first.hadChanges);
    EXPECT_EQ(sharedUser.value(), before);
    EXPECT_EQ(wait(db->fetchUsers()).size(), 1);
    EXPECT_EQ(wait(manager.userDB.fetchUserInfo()), first);
    EXPECT_EQ(wait(db->fetchUsers()).size(), 1);
    EXPECT_EQ(sharedUser.value(), first);
}

TEST_F(LocalStoresTest, theSignedInRecordReplacesTheEmptyOneAndNoRecoveryCodeIsStored)
{
    const UserDatabase& users = manager.userDB;
    wait(users.fetchUserInfo()); // the empty record of nobody
    UserInfo user = Build::user("U", "u@example.com");
    user.nickname = "Nick";
    user.recoveryCode = "secret code";
    wait(users.saveUserInfo(user));
    // Read through a reopened store, so the check covers what was persisted and not a value held
    // in memory.
    const QList<UserInfo> stored = wait(reopened().database->fetchUsers());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id, "U");
    EXPECT_EQ(stored.first().nickname, "Nick");
    EXPECT_FALSE(stored.first().recoveryCode);
    // The shared value still equals the user with its recovery code; only the stored record goes
    // without it.
    EXPECT_EQ(sharedUser.value(), user);
    EXPECT_EQ(documents->savedIDs("users"), QStringList{"U"});

    // From the cloud: in step, nothing sent; a failed cloud save keeps the local change.
    UserInfo remote = user;
    remote.nickname = "Remote";
    remote.hadChanges = true;
    wait(users.saveUserInfoFromCloud(remote));
    EXPECT_FALSE(wait(db->fetch<SDSchemaV1::SDUserInfo>()).first().hadChanges);
    // The one call is that of the earlier saveUserInfo, so the save from the cloud added none.
    EXPECT_EQ(documents->calls("users").size(), 1);
    documents->failNext("users", std::make_exception_ptr(std::runtime_error("offline")));
    UserInfo changed = remote;
    changed.nickname = "Local";
    // The failure does not reach the caller, so the local record and the shared user have to be
    // checked to see that the change was kept.
    wait(users.saveUserInfo(changed)); // prints "Error saving user info."
    EXPECT_EQ(wait(db->fetchUsers()).first().nickname, "Local");
    EXPECT_EQ(sharedUser->nickname, "Local");
}

TEST_F(LocalStoresTest, theWipeRunsEveryStepReportsTheFailureAndResetsTheSharedRecords)
{
    // One record of each kind, so a step that was skipped leaves something behind to be found.
    wait(manager.projectDB.addProject(Build::project("P")));
    wait(manager.sectionDB.addSection(Build::section("S", "P")));
    wait(manager.areaDB.addArea(Build::area("A", 1)));
    wait(db->insertTask(Build::task("T")));
    allTasks.set(arch::IdentifiedArray<TaskDo>{Build::task("T")});
    wait(db->addUser(Build::user("U")));
    wait(db->addPetStore(named("pet", 12)));
    sharedUser.set(Build::user("U"));
    sharedPet.set(named("pet", 12));
    // The calls made while setting up are dropped, so the final check on the documents speaks of
    // the wipe alone.
    documents->clear();

    // Fails one step in the middle of the wipe. The report must name exactly one failure, and
    // every other table must be empty, so a failure may not end the sequence.
    failOn("DELETE", "SDProject");
    const WipeReport report = wait(manager.userDB.deleteAllLocalData());
    EXPECT_EQ(report.failures.size(), 1);
    EXPECT_FALSE(report.succeeded());
    const DataManager after = reopened();
    EXPECT_TRUE(wait(after.database->fetchTasks()).isEmpty());
    EXPECT_EQ(idsOf(wait(after.database->fetchProjects())), QStringList{"P"}) << "the failed step";
    EXPECT_TRUE(wait(after.database->fetchSections()).isEmpty()) << "the steps after it still ran";
    EXPECT_TRUE(wait(after.database->fetchAreas()).isEmpty());
    EXPECT_TRUE(wait(after.database->fetchUsers()).isEmpty());
    EXPECT_TRUE(wait(after.database->fetchPetStores()).isEmpty());
    EXPECT_TRUE(allTasks->isEmpty());
    EXPECT_TRUE(allSections->isEmpty());
    EXPECT_TRUE(allAreas->isEmpty());
    EXPECT_EQ(allProjects->size(), 1) << "left as the store holds it";
    EXPECT_TRUE(sharedUser->id.isEmpty()) << "nobody is shown as signed in";
    EXPECT_EQ(sharedPet->userCoins, 0);
    EXPECT_NE(sharedPet->id, "pet");
    EXPECT_TRUE(documents->calls().isEmpty()) << "the cloud keeps its documents";

    // Lifts the failure again. A second wipe then succeeds and removes the project left behind, so
    // a partial wipe can simply be repeated.
    failOn("DELETE", "SDProject", false);
    EXPECT_TRUE(wait(manager.userDB.deleteAllLocalData()).succeeded());
    EXPECT_TRUE(wait(db->fetchProjects()).isEmpty());
}

} // namespace
