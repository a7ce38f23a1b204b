#pragma once

#include "Data/Cloud/AccountFirestoreClients.h"
#include "Data/Cloud/TaskFirestoreClient.h"

#include <memory>

// The cloud document clients, one per collection.
class FirestoreClient {
public:
    explicit FirestoreClient(std::shared_ptr<TaskFirestoreClient> taskClient,
                             std::shared_ptr<PetStoreFirestoreClient> petStoreClient
                             = std::make_shared<OfflinePetStoreFirestoreClient>(),
                             std::shared_ptr<UserFirestoreClient> userClient = std::make_shared<OfflineUserFirestoreClient>())
        : taskClient(std::move(taskClient)), petStoreClient(std::move(petStoreClient)), userClient(std::move(userClient))
    {
    }

    const std::shared_ptr<TaskFirestoreClient> taskClient;
    const std::shared_ptr<PetStoreFirestoreClient> petStoreClient;
    const std::shared_ptr<UserFirestoreClient> userClient;
};

// `firestoreClient`. Live: one shared client; its task client writes nothing
// yet, as while cloud sync is off (nor do its pet store and user clients).
// Test: a new client per test over the recording clients.
struct FirestoreClientProvider {
    using Value = std::shared_ptr<FirestoreClient>;
    static Value liveValue();
    static Value testValue();
};
