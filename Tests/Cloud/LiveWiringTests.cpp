// The live clients are put together once: a change then always commits with
// its outbox rows, and clients that could not do so are refused when they are
// wired rather than taking another path at each write.
#include "CloudTestSupport.h"

#include "Models/SharedKeys.h"

#include <stdexcept>

using namespace CloudTest;

namespace {

struct Wiring {
    std::shared_ptr<ModelActorDatabase> database;
    std::shared_ptr<LocalOutbox> outbox;
    std::shared_ptr<cloud::DocumentStore> store;

    explicit Wiring(const QString& name)
    {
        ModelConfiguration configuration;
        configuration.path = TestSupport::testRoot() + u'/' + name + QStringLiteral(".sqlite");
        database = std::make_shared<ModelActorDatabase>(configuration);
        outbox = std::make_shared<LocalOutbox>(database);
        store = cloud::DocumentStore::make(cloud::CloudConfig(), CloudAccount().credentials, outbox);
    }
    LiveDocuments documents() const { return LiveDocuments(store, CloudAccount()); }
    std::shared_ptr<LiveTaskFirestoreClient> tasks(std::shared_ptr<LocalOutbox> local) const
    {
        return std::make_shared<LiveTaskFirestoreClient>(store, CloudAccount(), [db = database] { return db; },
                                                         std::move(local));
    }
};

TEST(LiveWiring, clientsThatCannotWriteAlongTheOutboxAreRefusedWhenWired)
{
    const Wiring one(QStringLiteral("one"));
    const Wiring other(QStringLiteral("other"));
    const KeychainHelper keychain(KeychainStore::inMemory());
    const auto wire = [&](std::shared_ptr<LiveTaskFirestoreClient> tasks, const Wiring& areas) {
        return FirestoreClient(LiveClients{
            std::move(tasks), std::make_shared<LiveAreaFirestoreClient>(areas.documents()),
            std::make_shared<LivePetFirestoreClient>(one.documents()),
            std::make_shared<LiveProjectFirestoreClient>(one.documents()),
            std::make_shared<LiveProjectSectionFirestoreClient>(one.documents()),
            std::make_shared<LiveUserInfoFirestoreClient>(one.documents(), keychain)});
    };
    EXPECT_NO_THROW(wire(one.tasks(one.outbox), one));
    EXPECT_THROW(one.tasks(other.outbox), std::invalid_argument) << "an outbox that is not the store's";
    EXPECT_THROW(wire(one.tasks(nullptr), one), std::invalid_argument) << "no outbox in the local store";
    EXPECT_THROW(wire(one.tasks(one.outbox), other), std::invalid_argument) << "a client over another store";
}

// A store of another file has no outbox of the cloud's: a change to it is
// committed alone, as it is without the live clients.
TEST(LiveWiring, aChangeToAStoreOtherThanTheOutboxsIsCommittedAlone)
{
    SharedKey::cloudSync().set(true);
    const Wiring one(QStringLiteral("one"));
    const Wiring other(QStringLiteral("other"));
    const KeychainHelper keychain(KeychainStore::inMemory());
    const auto client = std::make_shared<FirestoreClient>(LiveClients{
        one.tasks(one.outbox), std::make_shared<LiveAreaFirestoreClient>(one.documents()),
        std::make_shared<LivePetFirestoreClient>(one.documents()),
        std::make_shared<LiveProjectFirestoreClient>(one.documents()),
        std::make_shared<LiveProjectSectionFirestoreClient>(one.documents()),
        std::make_shared<LiveUserInfoFirestoreClient>(one.documents(), keychain)});
    TaskDatabase tasks = arch::withDependencies([client](arch::DependencyValues& d) { d.set<FirestoreClientProvider>(client); },
                                                [&] { return TaskDatabase(TaskDatabase::Services::current(other.database)); });
    // Nobody is signed in: the change is kept, and the upload's failure is what comes back.
    EXPECT_THROW(await(tasks.addTask("T", task("T", "Title"), "inbox", false)), cloud::DocumentStoreError);
    const std::optional<TaskDo> stored = await(other.database->fetchTask("T"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "Title");
    EXPECT_FALSE(await(one.database->fetchTask("T")));
}

} // namespace
