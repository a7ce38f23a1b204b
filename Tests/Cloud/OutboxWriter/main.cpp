// Queues cloud writes while the server cannot be reached, prints "queued"
// once every write has returned (it is then in the outbox of the store file),
// and waits to be killed.
//   cloud_outbox_writer <store file> <unreachable base URL> <project> <uid> <token>
#include "Data/Cloud/LiveDocuments.h"
#include "Data/Cloud/LivePetFirestoreClient.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

namespace {

QCoro::Task<> queue(LivePetFirestoreClient& pets)
{
    for (const char* id : {"PET-1", "PET-2", "PET-3"}) {
        PetStore store = PetStore::starting();
        store.id = QString::fromLatin1(id);
        store.userCoins = 7;
        co_await pets.savePetStore(store);
    }
    PetStore changed = PetStore::starting();
    changed.id = QStringLiteral("PET-1");
    changed.userCoins = 8;
    co_await pets.savePetStore(changed);
    co_await pets.deletePetStore(QStringLiteral("PET-2"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 6)
        return 2;
    ModelConfiguration configuration;
    configuration.path = QString::fromLocal8Bit(argv[1]);
    const auto database = std::make_shared<ModelActorDatabase>(configuration);
    cloud::CloudConfig config;
    config.baseUrl = QString::fromLocal8Bit(argv[2]);
    config.projectID = QString::fromLocal8Bit(argv[3]);
    config.retryFirst = std::chrono::milliseconds(20);
    config.retryLast = std::chrono::milliseconds(100);
    const cloud::CloudCredentials signedIn{QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5])};
    CloudAccount account;
    account.credentials = [signedIn](bool) -> QCoro::Task<cloud::CloudCredentials> {
        cloud::CloudCredentials copy = signedIn;
        co_return copy;
    };
    const auto store = cloud::DocumentStore::make(config, account.credentials, std::make_shared<LocalOutbox>(database));
    LivePetFirestoreClient pets(LiveDocuments(store, account));
    QCoro::waitFor(queue(pets));
    std::printf("queued\n");
    std::fflush(stdout);
    // Keeps trying to send until the kill.
    return QCoreApplication::exec();
}
