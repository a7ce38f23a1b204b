/*
 * Ties the per-collection clients into one object, builds the live set over a single document
 * store, and routes account access and write failures. The live account sits in a global behind a
 * mutex, and the callbacks given to the store and the clients look it up at each call. Listeners
 * have one owner here: the task client keeps its own registration, the others are held in a list,
 * and removeListeners ends both. The live constructor refuses clients that do not share a store,
 * which makeLiveFirestoreClient satisfies by passing the same store to each.
 */
#include "Data/Cloud/FirestoreClient.h"

#include "Data/Cloud/CloudAccount.h"
#include "Data/Cloud/CloudWarning.h"
#include "Data/Cloud/LiveAreaFirestoreClient.h"
#include "Data/Cloud/LivePetFirestoreClient.h"
#include "Data/Cloud/LiveProjectFirestoreClient.h"
#include "Data/Cloud/LiveProjectSectionFirestoreClient.h"
#include "Data/Cloud/LiveTaskFirestoreClient.h"
#include "Data/Cloud/LiveUserInfoFirestoreClient.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Platform/Cloud/DocumentStore.h"
#include "Platform/Log/Log.h"

#include "Arch/Dependencies.h"

#include <mutex>
#include <stdexcept>
#include <utility>

VELBIN_LOG_CATEGORY(lcFirestoreClient, "FirestoreClient")

FirestoreClient::FirestoreClient(std::shared_ptr<TaskFirestoreClient> taskClient,
                                 std::shared_ptr<AreaFirestoreClient> areaClient,
                                 std::shared_ptr<PetFirestoreClient> petClient,
                                 std::shared_ptr<ProjectFirestoreClient> projectClient,
                                 std::shared_ptr<ProjectSectionFirestoreClient> projectSectionClient,
                                 std::shared_ptr<UserInfoFirestoreClient> userClient)
    : areaClient(std::move(areaClient)), petClient(std::move(petClient)), projectClient(std::move(projectClient)),
      projectSectionClient(std::move(projectSectionClient)), taskClient(std::move(taskClient)),
      userClient(std::move(userClient))
{
}

// Delegates with copies of the pointers, so `live` is still whole for the check below and is moved
// into m_live only once it has passed. A set that fails the check therefore never becomes a
// client.
FirestoreClient::FirestoreClient(LiveClients live)
    : FirestoreClient(live.tasks, live.areas, live.pets, live.projects, live.sections, live.users)
{
    const auto& store = live.tasks->store();
    // The outbox is tested first: without one the stores are not compared. The comparison is by
    // identity, so two stores with equal settings still count as different.
    const bool shared = live.tasks->localOutbox() && live.pets->documents().store() == store
        && live.users->documents().store() == store && live.areas->documents().store() == store
        && live.projects->documents().store() == store && live.sections->documents().store() == store;
    if (!shared)
        throw std::invalid_argument("The live cloud clients do not share one document store over the local outbox");
    m_live = std::move(live);
}

QCoro::Task<> FirestoreClient::addListeners()
{
    // This also detaches the listeners kept by holdListeners, so those of the other collections
    // must be handed over after this call, not before.
    removeListeners();
    co_await taskClient->addListener();
}

void FirestoreClient::removeListeners()
{
    taskClient->removeListener();
    // The list is emptied before the first remove(), so a call that comes back here meanwhile
    // finds nothing to detach twice. Null entries are expected: a client gives a null registration
    // while cloud sync is off.
    const QList<Registration> held = std::exchange(m_held, {});
    for (const Registration& registration : held)
        if (registration)
            registration->remove();
}

void FirestoreClient::holdListeners(QList<Registration> registrations)
{
    // Adds to what is already held; a second call does not replace the first one's listeners.
    m_held.append(std::move(registrations));
}

namespace {

std::mutex g_accountMutex;
CloudAccount g_liveAccount;

// Gives a copy, so the lock is released before a callback of the account is run or awaited.
// Awaiting under the lock would block setLiveCloudAccount for as long as the call is suspended.
CloudAccount liveAccount()
{
    std::lock_guard lock(g_accountMutex);
    return g_liveAccount;
}

} // namespace

void setLiveCloudAccount(CloudAccount account)
{
    std::lock_guard lock(g_accountMutex);
    g_liveAccount = std::move(account);
}

void reportCloudWriteFailures(cloud::DocumentStore& store)
{
    // The handlers are the store's own: it outlives them.
    cloud::DocumentStore* const told = &store;
    store.setWriteFailureHandler([told](const QString& path, const cloud::DocumentStoreError& error) {
        qCCritical(lcFirestoreClient).noquote() << "A cloud write keeps failing:" << path << error.localizedDescription();
        // Writes that keep failing are told by the lasting warning below, for as long as they fail.
        if (!told->isFailing())
            showCloudWarning("Error saving to the cloud");
    });
    // The same warning is shown and cleared, so the end of a run of failures takes down just what
    // its start put up.
    store.setFailingHandler([](bool failing) {
        if (failing)
            showLastingWarning(cloudFailingWarning());
        else
            clearLastingWarning(cloudFailingWarning());
    });
}

std::shared_ptr<FirestoreClient> makeLiveFirestoreClient(std::function<std::shared_ptr<ModelActorDatabase>()> database)
{
    // The account is read at each call, so it may be set after this is made.
    CloudAccount account;
    // The lambda captures nothing, since a coroutine's captures live in the lambda object and not
    // in its frame. `current` is a local for the same reason: it keeps the callback alive in the
    // frame while the call is suspended. Before an account is set, the answer is default
    // credentials.
    account.credentials = [](bool forceRefresh) -> QCoro::Task<cloud::CloudCredentials> {
        const CloudAccount current = liveAccount();
        if (!current.credentials)
            co_return cloud::CloudCredentials{};
        co_return co_await current.credentials(forceRefresh);
    };
    account.recoveryCode = []() -> QCoro::Task<std::optional<QString>> {
        const CloudAccount current = liveAccount();
        if (!current.recoveryCode)
            co_return std::nullopt;
        co_return co_await current.recoveryCode();
    };
    const auto outbox = std::make_shared<LocalOutbox>(database);
    auto store = cloud::DocumentStore::make(cloud::CloudConfig::fromSettings(), account.credentials, outbox);
    reportCloudWriteFailures(*store);
    // Must be assigned before `account` is passed to the clients below. With no account set, the
    // code is dropped without an error.
    account.setRecoveryCode = [](std::optional<QString> code) -> QCoro::Task<> {
        const CloudAccount current = liveAccount();
        if (current.setRecoveryCode)
            co_await current.setRecoveryCode(std::move(code));
    };
    const LiveDocuments documents(store, account);
    // The order follows the fields of LiveClients. The task client takes the same `store` and
    // `outbox` that `documents` and the store were made with, as the constructor's check demands.
    auto client = std::make_shared<FirestoreClient>(LiveClients{
        std::make_shared<LiveTaskFirestoreClient>(store, account, database, outbox),
        std::make_shared<LiveAreaFirestoreClient>(documents), std::make_shared<LivePetFirestoreClient>(documents),
        std::make_shared<LiveProjectFirestoreClient>(documents), std::make_shared<LiveProjectSectionFirestoreClient>(documents),
        std::make_shared<LiveUserInfoFirestoreClient>(documents, KeychainHelper())});
    client->documentStore = store;
    return client;
}

FirestoreClientProvider::Value FirestoreClientProvider::testValue()
{
    // One object fills the five other collection slots, through the template constructor.
    return std::make_shared<FirestoreClient>(std::make_shared<UnimplementedTaskFirestoreClient>(),
                                             std::make_shared<UnimplementedCollectionClients>());
}
