#include "Navigation/AppFeature/RootServices.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LocalDataWipe.h"
#include "Data/Sync/SyncManager.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "DaySummary/Assistant/GPTManager.h"
#include "Models/SharedKeys.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <memory>


namespace {

template <typename R>
std::function<QCoro::Task<R>()> unimplementedTask(const QString& name)
{
    return [name]() -> QCoro::Task<R> {
        arch::unimplemented(name);
        co_return R{};
    };
}

template <>
std::function<QCoro::Task<>()> unimplementedTask<void>(const QString& name)
{
    return [name]() -> QCoro::Task<> {
        arch::unimplemented(name);
        co_return;
    };
}

QCoro::Task<> wipeAfterSignOut(std::shared_ptr<FirestoreClient> cloud, DataManager data)
{
    co_await wipeLocalDataAfterSignOut(std::move(cloud), std::move(data));
}

// The cloud record when there is one that reads; its recovery code stays out.
QCoro::Task<std::optional<UserInfo>> cloudUserInfo(std::shared_ptr<FirestoreClient> cloud)
{
    const FetchedUserInfo fetched = co_await cloud->userClient->fetchUserInfo();
    std::optional<UserInfo> record = fetched.userInfo;
    if (record)
        record->recoveryCode.reset();
    co_return record;
}

QCoro::Task<bool> waitForSecretService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    const auto watcher = std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.freedesktop.secrets"), bus,
                                                               QDBusServiceWatcher::WatchForRegistration);
    co_await qCoro(watcher.get(), &QDBusServiceWatcher::serviceRegistered);
    co_return true;
}

// The manager stays alive until its request has ended.
QCoro::Task<> generateSummary(std::shared_ptr<GPTManager> assistant)
{
    co_await assistant->generateDaySummary();
}

} // namespace

RootAccount RootAccountProvider::liveValue()
{
    std::shared_ptr<FirebaseAuthClient> client = arch::dependency<FirebaseAuthClientProvider>();
    return RootAccount{
        [client] { return client->authState->authStateHandler().has_value(); },
        [client]() -> QCoro::Task<> { co_await client->startListening(); },
        [client]() -> QCoro::Task<AuthState> {
            co_await client->finishAccountDeletion();
            co_return co_await client->currentAuthState();
        },
        [client]() -> QCoro::Task<std::optional<Date>> {
            const std::optional<AuthUser> user = co_await client->authState->service()->currentUser();
            if (!user || !user->metadata.creationDate)
                co_return std::nullopt;
            co_return Date::fromQDateTime(*user->metadata.creationDate);
        },
        [client] { return client->authState->service()->takeSessionRefused(); },
        [] { return waitForSecretService(); },
    };
}

RootAccount RootAccountProvider::testValue()
{
    return RootAccount{arch::unimplementedFunction<bool>(QStringLiteral("rootAccount.hasStateListener")),
                       unimplementedTask<void>(QStringLiteral("rootAccount.addStateListener")),
                       unimplementedTask<AuthState>(QStringLiteral("rootAccount.currentAuthState")),
                       unimplementedTask<std::optional<Date>>(QStringLiteral("rootAccount.accountCreationDate")),
                       arch::unimplementedFunction<bool>(QStringLiteral("rootAccount.takeSessionRefused")),
                       unimplementedTask<bool>(QStringLiteral("rootAccount.secretServiceAppeared"))};
}

RootServices RootServicesProvider::liveValue()
{
    DataManager data = arch::dependency<SwiftDataProvider>();
    std::shared_ptr<FirestoreClient> cloud = arch::dependency<FirestoreClientProvider>();
    RootServices services;
    // The whole start-up sync of the signed-in user (it joins one running).
    std::shared_ptr<SyncManager> sync = arch::dependency<SyncManagerProvider>();
    services.startSync = [sync]() { return sync->sync(); };
    services.markLocalSyncFinished = [sync] { sync->setFinishedSwiftDataSync(true); };
    services.checkForPetStore = [database = data.database]() -> QCoro::Task<> {
        const QList<PetStore> stores = co_await database->fetchPetStores();
        if (stores.isEmpty())
            co_await database->addPetStore(PetStore::starting());
    };
    // The listeners go first, then the user store deletes every local record.
    services.deleteAllLocalData = [cloud, data]() -> QCoro::Task<> { return wipeAfterSignOut(cloud, data); };
    services.fetchCloudUserInfo = [cloud]() { return cloudUserInfo(cloud); };
    services.updateUserInfo = [database = data.database, cloud](UserInfo user) -> QCoro::Task<> {
        if (!co_await database->updateUser(user, false))
            co_await database->insertUserInfo(SDSchemaV1::SDUserInfo(user));
        co_await cloud->userClient->saveUserInfo(user);
        SharedKey::userInfo().set(user);
    };
    services.fetchDaySummary = [cloud]() { return cloud->userClient->fetchDaySummary(); };
    // Read here: the manager keeps the clients and settings of this scope for every request.
    std::shared_ptr<GPTManager> assistant = arch::dependency<GPTManagerProvider>();
    services.generateDaySummary = [assistant]() { return generateSummary(assistant); };
    // Badges follow a store environment that Linux builds do not have: nothing changes.
    services.updateBadges = []() -> QCoro::Task<> { co_return; };
    return services;
}

RootServices RootServicesProvider::testValue()
{
    RootServices services;
    services.startSync = unimplementedTask<void>(QStringLiteral("rootServices.startSync"));
    services.markLocalSyncFinished = arch::unimplementedFunction<void>(QStringLiteral("rootServices.markLocalSyncFinished"));
    services.checkForPetStore = unimplementedTask<void>(QStringLiteral("rootServices.checkForPetStore"));
    services.deleteAllLocalData = unimplementedTask<void>(QStringLiteral("rootServices.deleteAllLocalData"));
    services.fetchCloudUserInfo = unimplementedTask<std::optional<UserInfo>>(QStringLiteral("rootServices.fetchCloudUserInfo"));
    services.updateUserInfo = [](UserInfo) -> QCoro::Task<> {
        arch::unimplemented(QStringLiteral("rootServices.updateUserInfo"));
        co_return;
    };
    services.fetchDaySummary = unimplementedTask<DaySummary>(QStringLiteral("rootServices.fetchDaySummary"));
    services.generateDaySummary = unimplementedTask<void>(QStringLiteral("rootServices.generateDaySummary"));
    services.updateBadges = unimplementedTask<void>(QStringLiteral("rootServices.updateBadges"));
    return services;
}
