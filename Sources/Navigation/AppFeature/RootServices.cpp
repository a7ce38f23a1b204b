#include "Navigation/AppFeature/RootServices.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Models/SharedKeys.h"

#include <stdexcept>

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

QString what(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

RootAccount RootAccountProvider::liveValue()
{
    std::shared_ptr<FirebaseAuthClient> client = arch::dependency<FirebaseAuthClientProvider>();
    return RootAccount{
        [client] { return client->authState->authStateHandler().has_value(); },
        [client]() -> QCoro::Task<> { co_await client->startListening(); },
        [client]() -> QCoro::Task<AuthState> { co_return co_await client->currentAuthState(); },
        [client]() -> QCoro::Task<std::optional<Date>> {
            const std::optional<AuthUser> user = co_await client->authState->service()->currentUser();
            if (!user || !user->metadata.creationDate)
                co_return std::nullopt;
            co_return Date::fromQDateTime(*user->metadata.creationDate);
        },
    };
}

RootAccount RootAccountProvider::testValue()
{
    return RootAccount{arch::unimplementedFunction<bool>(QStringLiteral("rootAccount.hasStateListener")),
                       unimplementedTask<void>(QStringLiteral("rootAccount.addStateListener")),
                       unimplementedTask<AuthState>(QStringLiteral("rootAccount.currentAuthState")),
                       unimplementedTask<std::optional<Date>>(QStringLiteral("rootAccount.accountCreationDate"))};
}

RootServices RootServicesProvider::liveValue()
{
    DataManager data = arch::dependency<SwiftDataProvider>();
    std::shared_ptr<FirestoreClient> cloud = arch::dependency<FirestoreClientProvider>();
    RootServices services;
    // The local part of the start-up sync: the stored areas and projects reach the shared lists.
    services.startSync = [database = data.database]() -> QCoro::Task<> {
        const QList<Area> areas = co_await database->fetchAreas();
        const QList<Project> projects = co_await database->fetchProjects();
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>(areas));
        SharedKey::allProjects().set(arch::IdentifiedArray<Project>(projects));
    };
    services.markLocalSyncFinished = [] {};
    services.checkForPetStore = [database = data.database]() -> QCoro::Task<> {
        const QList<PetStore> stores = co_await database->fetchPetStores();
        if (stores.isEmpty())
            co_await database->addPetStore(PetStore::starting());
    };
    services.deleteAllLocalData = [data]() mutable -> QCoro::Task<> {
        auto step = [](const char* name, const std::exception& error) {
            printLine(QStringLiteral("Error deleting all local data during sign out: %1 (%2)")
                          .arg(what(error), QString::fromLatin1(name)));
        };
        try {
            co_await data.taskDB.deleteLocalTasks();
        } catch (const std::exception& error) {
            step("tasks", error);
        }
        try {
            co_await data.database->removeAll<SDSchemaV1::SDProjectSection>();
            co_await data.database->removeAll<SDSchemaV1::SDProject>();
            co_await data.database->removeAll<SDSchemaV1::SDArea>();
            co_await data.database->removeAll<SDSchemaV1::SDPetStore>();
            co_await data.database->removeAll<SDSchemaV1::SDUserInfo>();
        } catch (const std::exception& error) {
            step("records", error);
        }
        SharedKey::allSections().set({});
        SharedKey::allProjects().set({});
        SharedKey::allAreas().set({});
        SharedKey::userInfo().set(UserInfo::empty());
    };
    // No cloud user-record reader in this build: the check finds no record.
    services.fetchCloudUserInfo = []() -> QCoro::Task<std::optional<UserInfo>> { co_return std::nullopt; };
    services.updateUserInfo = [database = data.database, cloud](UserInfo user) -> QCoro::Task<> {
        if (!co_await database->updateUser(user, false))
            co_await database->insertUserInfo(SDSchemaV1::SDUserInfo(user));
        co_await cloud->userClient->saveUserInfo(user);
        SharedKey::userInfo().set(user);
    };
    services.fetchDaySummary = []() -> QCoro::Task<DaySummary> {
        throw std::runtime_error("no stored day summary in this build");
        co_return DaySummary{};
    };
    services.generateDaySummary = []() -> QCoro::Task<> {
        throw std::runtime_error("the assistant is not part of this build");
        co_return;
    };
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
