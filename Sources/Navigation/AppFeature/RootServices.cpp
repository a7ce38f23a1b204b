#include "Navigation/AppFeature/RootServices.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/Authentication/LocalDataWipe.h"
#include "Data/Sync/SyncManager.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "DaySummary/Assistant/GPTManager.h"
#include "Models/SharedKeys.h"
#include "Utilities/KeychainHelper.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <memory>


namespace {

template <typename R>
std::function<QCoro::Task<R>()> unimplementedTask(const QString& name)
{
    return [name]() -> QCoro::Task<R> {
        arch::unimplemented(name);
        // A test that carries on after the report gets a value-initialised result: false for a
        // bool, no value for an optional. R therefore has to be default-constructible.
        co_return R{};
    };
}

// A task without a result has no value to build, so this specialisation ends with a plain
// co_return.
template <>
std::function<QCoro::Task<>()> unimplementedTask<void>(const QString& name)
{
    return [name]() -> QCoro::Task<> {
        arch::unimplemented(name);
        co_return;
    };
}

// Both parameters are taken by value, which copies them into the coroutine frame; they stay valid
// after the calling lambda has returned.
QCoro::Task<> wipeAfterSignOut(std::shared_ptr<FirestoreClient> cloud, DataManager data)
{
    co_await wipeLocalDataAfterSignOut(std::move(cloud), std::move(data));
}

// The cloud record when there is one that reads; its recovery code stays out.
QCoro::Task<std::optional<UserInfo>> cloudUserInfo(std::shared_ptr<FirestoreClient> cloud)
{
    // The fetched result is const, so the record is copied before its code is cleared. A missing
    // record passes through as an empty optional.
    const FetchedUserInfo fetched = co_await cloud->userClient->fetchUserInfo();
    std::optional<UserInfo> record = fetched.userInfo;
    if (record)
        record->recoveryCode.reset();
    co_return record;
}

// Tells when the secret service can be read again: it appears on the bus, or
// one of its collections is unlocked (after a dismissed unlock prompt).
class SecretServiceReady : public QObject {
    Q_OBJECT
public:
    // Two sources feed the one ready signal: the bus name being registered emits it directly,
    // while a changed collection goes through collectionChanged first. The D-Bus connection takes
    // its slot as a string, so renaming that slot or changing its parameter type would still
    // compile and fail only at run time.
    explicit SecretServiceReady(QDBusConnection bus) : m_bus(bus)
    {
        auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.freedesktop.secrets"), bus,
                                                QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &SecretServiceReady::ready);
        bus.connect(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("CollectionChanged"), this,
                    SLOT(collectionChanged(QDBusObjectPath)));
    }

Q_SIGNALS:
    void ready();

private Q_SLOTS:
    // The signal carries only the path of the collection, not what changed, so the Locked property
    // is asked for in a second, asynchronous call that does not block the event loop.
    void collectionChanged(const QDBusObjectPath& collection)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), collection.path(),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        // The watcher is a child of this object: if the wait ends while a reply is outstanding,
        // the watcher goes with it and the lambda does not run on a destroyed object.
        QDBusPendingCallWatcher* call = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            // Several collection changes may come before one is unlocked; each watcher is released
            // when its reply is in instead of piling up until the end of the wait.
            done->deleteLater();
            const QDBusPendingReply<QDBusVariant> locked = *done;
            // An error reply or a collection that is still locked emits nothing, so the wait goes
            // on until a later change. The value is unwrapped twice because Properties.Get returns
            // a variant.
            if (locked.isValid() && !locked.value().variant().toBool())
                Q_EMIT ready();
        });
    }

private:
    QDBusConnection m_bus;
};

// Waits for the next event, not for a state: a service that is already registered and unlocked
// does not end the wait by itself. The watching object belongs to the coroutine frame, so its
// subscriptions last exactly as long as the wait.
QCoro::Task<bool> waitForSecretService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    const auto ready = std::make_unique<SecretServiceReady>(bus);
    co_await qCoro(ready.get(), &SecretServiceReady::ready);
    co_return true;
}

// An exception_ptr cannot be inspected directly, so it is thrown again here and sorted by type.
// Keychain errors of another kind and exceptions of other types both give false.
bool isMissingServiceKey(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const KeychainHelper::KeychainError& error) {
        return error.kind() == KeychainHelper::KeychainError::Kind::noApiKey;
    } catch (...) {
        return false;
    }
}

// The manager stays alive until its request has ended. The service key comes
// with the start-up sync: a summary asked for before that sync has ended and
// finding no key asks again once it has.
QCoro::Task<> generateSummary(std::shared_ptr<GPTManager> assistant, std::shared_ptr<SyncManager> sync)
{
    std::exception_ptr failure;
    try {
        co_await assistant->generateDaySummary();
        co_return;
    } catch (...) {
        // The language forbids co_await inside a catch handler, so the exception is carried out of
        // it and the waiting happens below.
        failure = std::current_exception();
    }
    // A retry makes sense only when the sync can still bring the key. With no sync, a finished one
    // or a different failure, the caller gets the first exception unchanged.
    if (!sync || sync->finishedSwiftDataSync() || !isMissingServiceKey(failure))
        std::rethrow_exception(failure);
    // The signal says only that the flag changed, so the flag is read again after each wake-up.
    while (!sync->finishedSwiftDataSync())
        co_await qCoro(sync.get(), &SyncManager::finishedSwiftDataSyncChanged);
    // This is the last try: if it throws too, that exception goes to the caller.
    co_await assistant->generateDaySummary();
}

} // namespace

RootAccount RootAccountProvider::liveValue()
{
    std::shared_ptr<FirebaseAuthClient> client = arch::dependency<FirebaseAuthClientProvider>();
    // The members are filled by position, so the order has to follow the fields of RootAccount;
    // two neighbours of the same type could be swapped without a compile error.
    return RootAccount{
        [client] { return client->authState->authStateHandler().has_value(); },
        [client]() -> QCoro::Task<> { co_await client->startListening(); },
        [client]() -> QCoro::Task<AuthState> {
            // Read at the start and at each retry: a locked keyring may ask to be unlocked again.
            KeychainStore::askToUnlockAgain();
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
    // This sets the flag that generateSummary tests, so a summary that fails for want of a key
    // after this point is not retried.
    services.markLocalSyncFinished = [sync] { sync->setFinishedSwiftDataSync(true); };
    // A starting store is added only when none is found, so running this again leaves an existing
    // store alone.
    services.checkForPetStore = [database = data.database]() -> QCoro::Task<> {
        const QList<PetStore> stores = co_await database->fetchPetStores();
        if (stores.isEmpty())
            co_await database->addPetStore(PetStore::starting());
    };
    // The listeners go first, then the user store deletes every local record.
    services.deleteAllLocalData = [cloud, data]() -> QCoro::Task<> { return wipeAfterSignOut(cloud, data); };
    services.fetchCloudUserInfo = [cloud]() { return cloudUserInfo(cloud); };
    // The order is local store, cloud, shared value. If the cloud save throws, the local record is
    // already written but the shared one keeps its old value.
    services.updateUserInfo = [database = data.database, cloud](UserInfo user) -> QCoro::Task<> {
        // A false result from the update means the record has to be inserted instead.
        if (!co_await database->updateUser(user, false))
            co_await database->insertUserInfo(SDSchemaV1::SDUserInfo(user));
        co_await cloud->userClient->saveUserInfo(user);
        SharedKey::userInfo().set(user);
    };
    services.fetchDaySummary = [cloud]() { return cloud->userClient->fetchDaySummary(); };
    // Read here: the manager keeps the clients and settings of this scope for every request.
    std::shared_ptr<GPTManager> assistant = arch::dependency<GPTManagerProvider>();
    services.generateDaySummary = [assistant, sync]() { return generateSummary(assistant, sync); };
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
    // Written out by hand because this member takes an argument, while unimplementedTask makes
    // callables without parameters.
    services.updateUserInfo = [](UserInfo) -> QCoro::Task<> {
        arch::unimplemented(QStringLiteral("rootServices.updateUserInfo"));
        co_return;
    };
    services.fetchDaySummary = unimplementedTask<DaySummary>(QStringLiteral("rootServices.fetchDaySummary"));
    services.generateDaySummary = unimplementedTask<void>(QStringLiteral("rootServices.generateDaySummary"));
    services.updateBadges = unimplementedTask<void>(QStringLiteral("rootServices.updateBadges"));
    return services;
}

#include "RootServices.moc"
