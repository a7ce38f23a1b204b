#pragma once

#include "Data/Cloud/CloudWrites.h"
#include "Data/Cloud/CollectionClients.h"
#include "Data/Cloud/TaskFirestoreClient.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class LiveAreaFirestoreClient;
class LivePetFirestoreClient;
class LiveProjectFirestoreClient;
class LiveProjectSectionFirestoreClient;
class LiveTaskFirestoreClient;
class LiveUserInfoFirestoreClient;
class ModelActorDatabase;

namespace cloud {
class DocumentStore;
}

// The live clients over one document store whose outbox is a table of the
// local store (the task client's `localOutbox`): a change and the outbox rows
// of its documents then commit in one transaction of that store.
struct LiveClients {
    std::shared_ptr<LiveTaskFirestoreClient> tasks;
    std::shared_ptr<LiveAreaFirestoreClient> areas;
    std::shared_ptr<LivePetFirestoreClient> pets;
    std::shared_ptr<LiveProjectFirestoreClient> projects;
    std::shared_ptr<LiveProjectSectionFirestoreClient> sections;
    std::shared_ptr<LiveUserInfoFirestoreClient> users;
};

// The cloud document clients, one per collection, and the task listener's
// attachment (the passes of the start-up sync over them are FirestoreSync's).
class FirestoreClient {
public:
    // The task client with one object serving every other collection
    // (those of nothing connected when none is given).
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
                    std::shared_ptr<UserInfoFirestoreClient> userClient);
    // The live clients, whose writes go along the local store's changes (see
    // writeAlong). Throws std::invalid_argument unless they all write to the
    // document store of the task client, over its local outbox.
    explicit FirestoreClient(LiveClients live);

    // The task documents alone (the whole pass over every collection is
    // FirestoreSync's): detaches the task listener attached before, then
    // attaches it again; a failing attachment is thrown.
    QCoro::Task<> addListeners();
    // Detaches the task listener and the listeners handed over with
    // holdListeners (sign-out, or before attaching again).
    void removeListeners();
    // Keeps the other collections' listeners, so that removeListeners detaches them too.
    void holdListeners(QList<Registration> registrations);
    // With the live clients and `database` the store of their outbox: commits
    // `step` together with the outbox rows of the documents it gives, in one
    // transaction, so that no change is kept without its upload; then calls
    // `onStored` and gives what the step gave. With other clients, another
    // store, or without a signed-in user and their recovery code, the step is
    // committed alone, `onStored` called, and each record saved through its
    // client; the first failure of those saves is thrown after them all.
    // `withUserRecord`: the step may give the user record, whose document
    // carries the recovery code encrypted with the e-mail password.
    QCoro::Task<std::optional<CloudWrites>> writeAlong(std::shared_ptr<ModelActorDatabase> database, CloudStep step,
                                                       std::function<void(const CloudWrites&)> onStored = {},
                                                       bool withUserRecord = false);

    const std::shared_ptr<AreaFirestoreClient> areaClient;
    const std::shared_ptr<PetFirestoreClient> petClient;
    const std::shared_ptr<ProjectFirestoreClient> projectClient;
    const std::shared_ptr<ProjectSectionFirestoreClient> projectSectionClient;
    const std::shared_ptr<TaskFirestoreClient> taskClient;
    const std::shared_ptr<UserInfoFirestoreClient> userClient;
    // The document store of the live clients; none for test clients.
    std::shared_ptr<cloud::DocumentStore> documentStore;

private:
    // Set only by the live clients' constructor: the path writeAlong takes.
    std::optional<LiveClients> m_live;
    QList<Registration> m_held;
};

// `firestoreClient`. Live (made where the local store is wired, over its
// database: makeLiveFirestoreClient): one shared client over the document
// store, the account and the outbox of the local store. Test: clients that
// report every call as unimplemented; a test sets the clients it needs.
struct FirestoreClientProvider {
    using Value = std::shared_ptr<FirestoreClient>;
    static Value liveValue();
    static Value testValue();
};

// The live client over the local store that `database` gives when a call needs
// it (that store's task store holds this client, so it is reached lazily).
std::shared_ptr<FirestoreClient> makeLiveFirestoreClient(std::function<std::shared_ptr<ModelActorDatabase>()> database);

// How the live client reaches the account until the account layer is wired
// in: the app sets it before the first use of the live value.
void setLiveCloudAccount(struct CloudAccount account);
// How the live client tells the user of writes the cloud refused or keeps failing:
// a refusal in the timed banner, a run of failures in the lasting warning while it lasts.
void reportCloudWriteFailures(cloud::DocumentStore& store);
