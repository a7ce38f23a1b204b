// What the start-up sync writes, locally and to the cloud, through the live
// clients against the emulator: a sync that finds the store in step with the
// account writes nothing and sends nothing.
#include "CloudTestSupport.h"

#include "cloud-emulator/DocumentRoutes.h"

#include "Data/Cloud/TaskDocument.h"
#include "Models/SharedKeys.h"
#include "Support/RecordingNotificationCenter.h"

#include <map>

using namespace CloudTest;

namespace {

// Runs whole start-ups of a device against an account on the emulator and measures what they wrote
// on both sides. The local side is read from SQLite's change counter, the cloud side from the
// emulator's write counter and from the documents whose update time is no longer the seeded one.
// One test starts twice over the same store file and compares the counters around the second
// start; the other starts over new store files, with the account populated and then empty. The
// counts mean something only after startUp has returned, when polls, local writes and uploads have
// come to rest.
const QString owner = QStringLiteral("alice");
// uploaded() compares update times with this exact text, so it must equal the time that seeded
// documents carry.
const QString seededTime = QStringLiteral("2026-01-01T00:00:00.000000000Z");

class StartupSyncWrites : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    Emulator emulator;
    QString token = emulator.account(owner);
    const QString code = QStringLiteral("recovery-code-of-alice");
    // Weak pointers let TearDown see when a document store is gone without keeping it alive.
    std::vector<std::weak_ptr<cloud::DocumentStore>> stores;

    void SetUp() override
    {
        SharedKey::cloudSync().set(true);
        ASSERT_TRUE(emulator.server->start(0));
    }
    void TearDown() override
    {
        // Work still running may hold a document store after its device is gone. The emulator is a
        // member, so it outlives this wait of up to five seconds.
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            return std::all_of(stores.begin(), stores.end(), [](const auto& store) { return store.expired(); });
        }, 5000));
    }

    std::unique_ptr<SyncedDevice> device(const QString& name)
    {
        auto made = std::make_unique<Device>(TestSupport::testRoot() + u'/' + name + QStringLiteral(".sqlite"),
                                             emulator.config());
        made->signInAs(owner, token, code);
        // This has to come before the move below, which leaves `made` empty.
        stores.push_back(made->store);
        return std::make_unique<SyncedDevice>(std::move(made));
    }

    // The account as another device left it: every collection, encrypted, in
    // the form the stores keep (areas counted from 1 after "No Area", each
    // area's projects from 0, the pet store owning its dog).
    void seedAccount()
    {
        for (int i = 0; i < 3; ++i) {
            Area area(Area::Arguments{.color = "#00FF00", .userID = owner, .icon = "folder",
                                      .id = QStringLiteral("A%1").arg(i), .index = i + 1,
                                      .title = QStringLiteral("Area %1").arg(i)});
            area.hadChanges = false;
            area.encrypt(code);
            // The live client's own encoding gives the seeded document the form an upload would
            // have, so a difference found by the sync is not one of format.
            emulator.putDocument("areas", area.id, LiveAreaFirestoreClient::encode(area), owner);
            Project project(Project::Arguments{.areaID = area.id, .color = "#FF0000", .userID = owner, .icon = "star",
                                               .id = QStringLiteral("P%1").arg(i), .index = 0, .notes = "Notes",
                                               .title = QStringLiteral("Project %1").arg(i)});
            project.hadChanges = false;
            project.encrypt(code);
            emulator.putDocument("projects", project.id, LiveProjectFirestoreClient::encode(project), owner);
            ProjectSection section(ProjectSection::Arguments{.userID = owner, .color = "#0000FF",
                                                             .id = QStringLiteral("S%1").arg(i), .index = 0,
                                                             .projectID = project.id,
                                                             .title = QStringLiteral("Section %1").arg(i)});
            section.encrypt(code);
            emulator.putDocument("projectSections", section.id, LiveProjectSectionFirestoreClient::encode(section),
                                 owner);
        }
        for (int i = 0; i < 6; ++i) {
            // The six tasks fall into three projects of two: T4 gets index 4 / 3 = 1 in project P1
            // and section S1 (4 % 3 = 1), after T1 with index 0.
            TaskDo t(TaskDo::Arguments{.creationDate = Date(800000000.0 + i), .id = QStringLiteral("T%1").arg(i),
                                       .index = i / 3, .notes = QStringLiteral("Notes of task %1").arg(i),
                                       .projectID = QStringLiteral("P%1").arg(i % 3),
                                       .sectionID = QStringLiteral("S%1").arg(i % 3),
                                       .title = QStringLiteral("Task %1").arg(i)});
            t.userID = owner;
            t.hadChanges = false;
            t.encrypt(code);
            emulator.putDocument("tasks", t.id, TaskDocument::encode(t), owner);
        }
        PetStore pet = PetStore::starting();
        pet.id = QStringLiteral("PET");
        pet.userID = owner;
        pet.ownedPetsNames.insert(QStringLiteral("dog"), QString());
        pet.hadChanges = false;
        emulator.putDocument("petStores", pet.id, LivePetFirestoreClient::encode(pet), owner);
        UserInfo user = UserInfo::empty();
        user.id = user.userID = owner;
        user.memberSince = Date(800000000.0);
        emulator.putDocument("users", owner, LiveUserInfoFirestoreClient::encode(user), owner);
    }

    // The documents written since they were seeded (or made), by collection.
    std::map<QString, int> uploaded()
    {
        // A collection without such documents has no entry, so an empty map means nothing was
        // uploaded. A document written several times still counts once.
        std::map<QString, int> counts;
        for (const auto& row : emulator.server->database().query(
                 QStringLiteral("SELECT collection, COUNT(*) FROM documents WHERE updateTime <> ? GROUP BY collection"),
                 {seededTime}))
            counts[row[0].toString()] = row[1].toInt();
        return counts;
    }

    static qint64 localChanges(SyncedDevice& device)
    {
        // total_changes() counts the rows changed through this connection since it was opened, so
        // only differences taken on the same device can be compared.
        return await(ModelActorDatabase::awaited(
            device.db()->run<qint64>([](sql::Connection& c) { return c.scalar("SELECT total_changes()"); })));
    }

    // One start of the app: the start-up sync, its listeners' first snapshots
    // applied and its uploads sent.
    static void startUp(SyncedDevice& device)
    {
        device.runSync();
        // The order matters: a flush before the snapshots are applied could miss writes they still
        // queue. A failed assertion here leaves only this helper, and the test goes on.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return device.device->store->pollCount() >= 6; }, 10000));
        ASSERT_TRUE(device.settle());
        ASSERT_TRUE(await(device.device->store->flush()));
    }
};

TEST_F(StartupSyncWrites, aSecondSyncWithNoRemoteChangeWritesNothingLocallyAndUploadsNothing)
{
    seedAccount();
    {
        // The inner block ends the first device before its store file is opened again.
        auto first = device("app");
        startUp(*first);
        // Shows that the first start really pulled the account; otherwise a second start that does
        // nothing would prove little.
        ASSERT_EQ(await(first->db()->fetchTasks()).size(), 6);
    }
    // This counter also catches a rewrite of a document already uploaded, which the map from
    // uploaded() would not show.
    const qint64 writesBefore = documentRoutesWrites();
    const std::map<QString, int> uploadedBefore = uploaded();

    auto again = device("app"); // the app started again over its store
    // Taken after the store is open, so changes made by opening it are left out.
    const qint64 changesBefore = localChanges(*again);
    startUp(*again);
    EXPECT_EQ(localChanges(*again) - changesBefore, 0) << "the store was in step with the account";
    EXPECT_EQ(documentRoutesWrites() - writesBefore, 0) << "nothing to send";
    EXPECT_EQ(uploaded(), uploadedBefore);
    EXPECT_EQ(await(again->db()->fetchTasks()).size(), 6);
}

TEST_F(StartupSyncWrites, aFirstSyncIntoAnEmptyStoreUploadsOnlyWhatTheAccountLacks)
{
    struct Case {
        const char* name;
        bool populated;
        std::map<QString, int> expected;
    };
    // A populated account already has its pet store and gets nothing; an empty one gets exactly
    // one, and no areas, projects or tasks.
    const Case cases[] = {
        {"a populated account", true, {}},
        {"an empty account", false, {{"petStores", 1}}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use one emulator, so the documents of the case before must go first.
        emulator.server->database().exec(QStringLiteral("DELETE FROM documents"));
        if (c.populated)
            seedAccount();
        // A new number gives each case its own store file, which therefore starts empty.
        auto app = device(QStringLiteral("app%1").arg(++serial));
        startUp(*app);
        EXPECT_EQ(uploaded(), c.expected);
    }
}

} // namespace
