#pragma once

#include "Data/Cloud/AccountFirestoreClients.h"
#include "Data/Cloud/TaskFirestoreClient.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class TaskDatabase;

namespace cloud {
class DocumentStore;
}

// The cloud document clients, one per collection, and the two passes the
// start-up sync runs over them: the pull and the attachment of the listeners.
class FirestoreClient {
public:
    using LocalTasks = std::function<TaskDatabase()>;

    explicit FirestoreClient(std::shared_ptr<TaskFirestoreClient> taskClient,
                             std::shared_ptr<PetStoreFirestoreClient> petStoreClient
                             = std::make_shared<OfflinePetStoreFirestoreClient>(),
                             std::shared_ptr<UserFirestoreClient> userClient = std::make_shared<OfflineUserFirestoreClient>(),
                             LocalTasks localTasks = {});

    // Detaches the listeners attached before, then attaches them again; the
    // first failing attachment ends it and is thrown.
    QCoro::Task<> addListeners();
    // Detaches every listener (sign-out, or before attaching again).
    void removeListeners();
    // The pull: tasks, then the task date check. Failures are logged ("Error
    // syncing from Firestore: ..."); never throws.
    QCoro::Task<> syncFromFirestore();

    const std::shared_ptr<TaskFirestoreClient> taskClient;
    const std::shared_ptr<PetStoreFirestoreClient> petStoreClient;
    const std::shared_ptr<UserFirestoreClient> userClient;
    // The document store of the live clients; none for test clients.
    std::shared_ptr<cloud::DocumentStore> documentStore;

private:
    LocalTasks m_localTasks;
};

// `firestoreClient`. Live: one shared client over the document store, the
// account and the outbox of the local store. Test: clients that report every
// call as unimplemented; a test sets the clients it needs.
struct FirestoreClientProvider {
    using Value = std::shared_ptr<FirestoreClient>;
    static Value liveValue();
    static Value testValue();
};

// How the live client reaches the account until the account layer is wired
// in: the app sets it before the first use of the live value.
void setLiveCloudAccount(struct CloudAccount account);
