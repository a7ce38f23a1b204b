#pragma once

#include "Data/Cloud/CollectionClients.h"
#include "Data/Cloud/TaskFirestoreClient.h"

#include <memory>

// The cloud document clients, one per collection. The clients are never
// replaced, so every holder shares the same ones.
class FirestoreClient {
public:
    // The task client with one object serving every other collection.
    template <typename Clients>
    FirestoreClient(std::shared_ptr<TaskFirestoreClient> taskClient, std::shared_ptr<Clients> others)
        : FirestoreClient(std::move(taskClient), others, others, others, others, others)
    {
    }
    explicit FirestoreClient(std::shared_ptr<TaskFirestoreClient> taskClient)
        : FirestoreClient(std::move(taskClient), std::make_shared<OfflineCollectionClients>())
    {
    }
    FirestoreClient(std::shared_ptr<TaskFirestoreClient> taskClient, std::shared_ptr<AreaFirestoreClient> areaClient,
                    std::shared_ptr<PetFirestoreClient> petClient, std::shared_ptr<ProjectFirestoreClient> projectClient,
                    std::shared_ptr<ProjectSectionFirestoreClient> projectSectionClient,
                    std::shared_ptr<UserInfoFirestoreClient> userClient)
        : areaClient(std::move(areaClient)), petClient(std::move(petClient)), projectClient(std::move(projectClient)),
          projectSectionClient(std::move(projectSectionClient)), taskClient(std::move(taskClient)),
          userClient(std::move(userClient))
    {
    }

    const std::shared_ptr<AreaFirestoreClient> areaClient;
    const std::shared_ptr<PetFirestoreClient> petClient;
    const std::shared_ptr<ProjectFirestoreClient> projectClient;
    const std::shared_ptr<ProjectSectionFirestoreClient> projectSectionClient;
    const std::shared_ptr<TaskFirestoreClient> taskClient;
    const std::shared_ptr<UserInfoFirestoreClient> userClient;
};

// `firestoreClient`. Live: one shared client; it writes nothing yet, as while
// cloud sync is off. Test: a new client per test whose task client records
// calls and whose other clients report every call as an issue (tests that
// expect them give `recordingFirestoreClient()`).
struct FirestoreClientProvider {
    using Value = std::shared_ptr<FirestoreClient>;
    static Value liveValue();
    static Value testValue();
};
