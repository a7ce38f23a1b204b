#pragma once

#include "Data/Firebase/FirestoreClients/TaskFirestoreClient.h"

#include <memory>

// The cloud document clients, one per collection.
class FirestoreClient {
public:
    explicit FirestoreClient(std::shared_ptr<TaskFirestoreClient> taskClient) : taskClient(std::move(taskClient)) {}

    const std::shared_ptr<TaskFirestoreClient> taskClient;
};

// `firestoreClient`. Live: one shared client; its task client writes nothing
// yet, as while cloud sync is off. Test: a new client per test over a
// RecordingTaskFirestoreClient.
struct FirestoreClientProvider {
    using Value = std::shared_ptr<FirestoreClient>;
    static Value liveValue();
    static Value testValue();
};
