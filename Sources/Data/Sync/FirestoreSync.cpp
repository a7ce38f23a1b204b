#include "Data/Sync/FirestoreSync.h"

#include "Data/Cloud/CloudWarning.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Models/SharedKeys.h"
#include "Platform/Log/Log.h"

#include <QHash>

#include <algorithm>

VELBIN_LOG_CATEGORY(lcFirestoreSync, "FirestoreClient")

using SDSchemaV1::SDArea;
using SDSchemaV1::SDProject;
using SDSchemaV1::SDProjectSection;

FirestoreSync::Services FirestoreSync::Services::current()
{
    Services services{arch::dependency<SwiftDataProvider>(),
                      arch::dependency<FirestoreClientProvider>(),
                      KeychainHelper(),
                      arch::dependency<arch::BackgroundTasksProvider>(),
                      // Cleared after the banner's lifetime like every other warning: shown, it would stay.
                      [](const LocalizedText& title, WarningType type) { showCloudWarning(title, type); },
                      {}};
    return services;
}

FirestoreSync::FirestoreSync(Services services) : m_services(std::move(services)) {}

void FirestoreSync::step(const char* name) const
{
    if (m_services.stepObserver)
        m_services.stepObserver(QString::fromLatin1(name));
}

namespace {

bool cloudSyncOn()
{
    return SharedKey::cloudSync().value();
}

QString describe(const std::exception& error)
{
    if (const auto* store = dynamic_cast<const StoreError*>(&error))
        return store->localizedDescription();
    return QString::fromUtf8(error.what());
}

// The fields a record shares with its document: the owner, the change mark
// and the encryption flag are the devices' own.
template <typename T>
bool sameContent(T a, T b)
{
    a.hadChanges = b.hadChanges = false;
    a.userID = b.userID = QString();
    if constexpr (requires { a.isEncrypted; })
        a.isEncrypted = b.isEncrypted = false;
    return a == b;
}

// Whether saving the cloud record would leave the stored one as it is (a save
// from the cloud clears the change mark).
template <typename T>
bool storedAs(const T& stored, T cloud)
{
    cloud.hadChanges = false;
    return stored == cloud;
}

// Reconciles one collection: local records the cloud lacks go unless they
// carry unsent changes; cloud records replace local ones unless the local
// one carries unsent changes of its own (those to save go to `saveFromCloud`
// together). Returns the local records to send.
template <typename T, typename Keep, typename Remove, typename Save>
QCoro::Task<QList<T>> reconcile(QList<T> cloud, QList<T> local, Keep keep, Remove removeLocal, Save saveFromCloud)
{
    QHash<QString, T> byID;
    for (const T& record : cloud)
        byID.insert(record.id, record); // a repeated id: the last one wins
    QHash<QString, T> localByID;
    QList<T> unsent;
    for (const T& record : local) {
        localByID.insert(record.id, record);
        if (byID.contains(record.id))
            continue;
        if (record.hadChanges) {
            if (keep(record))
                unsent.append(record);
            continue;
        }
        co_await removeLocal(record.id);
    }
    QList<T> arrived;
    for (const T& record : cloud) {
        const auto it = localByID.constFind(record.id);
        if (it != localByID.constEnd() && it->hadChanges && !sameContent(*it, record)) {
            unsent.append(*it);
            continue;
        }
        if (it != localByID.constEnd() && storedAs(*it, record))
            continue; // in step already: nothing to write
        arrived.append(record);
    }
    co_await saveFromCloud(std::move(arrived));
    co_return unsent;
}

} // namespace

QCoro::Task<> FirestoreSync::syncAreas()
{
    if (!cloudSyncOn())
        co_return;
    const AreaDatabase areas = m_services.data.areaDB;
    const auto db = m_services.data.database;
    const QList<Area> cloud = co_await m_services.firestore->areaClient->fetchAreas();
    const QList<Area> local = (co_await areas.loadAreas(false)).toList();
    auto keep = [](const Area& area) { return area.id != AreaDatabase::noAreaID; };
    auto remove = [db](QString id) -> QCoro::Task<> {
        co_await db->deleteArea(id);
        SharedKey::allAreas().withLock([&id](AreaDatabase::Areas& all) { all.remove(id); });
    };
    auto save = [areas](QList<Area> arrived) -> QCoro::Task<> {
        for (Area& area : arrived)
            co_await areas.saveAreaFromCloud(std::move(area));
    };
    const QList<Area> unsent = co_await reconcile(cloud, local, keep, remove, save);
    // The local store holds what the read found: the listener may start from it.
    m_services.firestore->areaClient->fetchApplied();
    const auto client = m_services.firestore->areaClient;
    for (const Area& area : unsent)
        co_await client->saveArea(area);
}

QCoro::Task<> FirestoreSync::syncProjects()
{
    if (!cloudSyncOn())
        co_return;
    const ProjectDatabase projects = m_services.data.projectDB;
    const auto db = m_services.data.database;
    const QList<Project> cloud = co_await m_services.firestore->projectClient->fetchProjects();
    const QList<Project> local = (co_await projects.loadProjects()).toList();
    auto keep = [](const Project& project) { return !project.baseProject && !ProjectDatabase::isBuiltIn(project.id); };
    auto remove = [db](QString id) -> QCoro::Task<> {
        if (ProjectDatabase::isBuiltIn(id))
            co_return;
        co_await db->deleteProject(id);
        SharedKey::allProjects().withLock([&id](ProjectDatabase::Projects& all) { all.remove(id); });
    };
    auto save = [projects](QList<Project> arrived) { return projects.saveProjectsFromCloud(std::move(arrived)); };
    // The built-in projects are never in the cloud and never go.
    QList<Project> stored;
    for (const Project& project : local)
        if (!project.baseProject && !ProjectDatabase::isBuiltIn(project.id))
            stored.append(project);
    const QList<Project> unsent = co_await reconcile(cloud, stored, keep, remove, save);
    // The local store holds what the read found: the listener may start from it.
    m_services.firestore->projectClient->fetchApplied();
    const auto client = m_services.firestore->projectClient;
    for (const Project& project : unsent)
        co_await client->saveProject(project);
}

QCoro::Task<> FirestoreSync::syncSections()
{
    if (!cloudSyncOn())
        co_return;
    const SectionDatabase sections = m_services.data.sectionDB;
    const auto db = m_services.data.database;
    const QList<ProjectSection> cloud = co_await m_services.firestore->projectSectionClient->fetchSections();
    const QList<ProjectSection> local = (co_await sections.loadSections()).toList();
    auto keep = [](const ProjectSection&) { return true; };
    auto remove = [db](QString id) -> QCoro::Task<> {
        co_await db->deleteSection(id);
        SharedKey::allSections().withLock([&id](SectionDatabase::Sections& all) { all.remove(id); });
    };
    auto save = [sections](QList<ProjectSection> arrived) {
        return sections.saveSectionsFromCloud(std::move(arrived));
    };
    const QList<ProjectSection> unsent = co_await reconcile(cloud, local, keep, remove, save);
    // The local store holds what the read found: the listener may start from it.
    m_services.firestore->projectSectionClient->fetchApplied();
    const auto client = m_services.firestore->projectSectionClient;
    for (const ProjectSection& section : unsent)
        co_await client->saveSection(section);
}

QCoro::Task<FetchedUserInfo> FirestoreSync::fetchUserInfo()
{
    co_return co_await m_services.firestore->userClient->fetchUserInfo();
}

QCoro::Task<> FirestoreSync::syncUserInfo()
{
    const FetchedUserInfo fetched = co_await fetchUserInfo();
    if (!fetched.userInfo)
        co_return;
    UserInfo remote = *fetched.userInfo;
    remote.recoveryCode.reset(); // the local store never keeps it
    const UserDatabase users = m_services.data.userDB;
    const UserInfo local = co_await users.fetchUserInfo();
    if (storedAs(local, remote))
        co_return;
    // Unsent changes of the signed-in record win and are sent.
    if (local.hadChanges && local.id == remote.id) {
        co_await m_services.firestore->userClient->saveUserInfo(local);
        co_return;
    }
    co_await users.saveUserInfoFromCloud(remote);
}

QCoro::Task<> FirestoreSync::syncPetStore()
{
    const PetDatabase pets = m_services.data.petDB;
    const std::optional<PetStore> cloud = co_await m_services.firestore->petClient->fetchPetStore();
    const PetStore local = co_await pets.fetchPetStore(false);
    // No document yet: the local store (its coins among it) is the user's.
    if (!cloud) {
        co_await m_services.firestore->petClient->savePetStore(local);
        co_return;
    }
    // Otherwise the cloud's wins. Every local save marks the record changed and
    // goes to the cloud (writes not yet sent are part of what the fetch reads), so
    // the mark tells nothing unsent; the cloud's record may hold coins earned on
    // another computer since.
    if (storedAs(local, *cloud))
        co_return;
    co_await pets.savePetStoreFromCloud(*cloud);
}

QCoro::Task<> FirestoreSync::checkTaskDates(std::optional<TaskDatabase::KnownTasks> known)
{
    TaskDatabase tasks = m_services.data.taskDB;
    const TaskDatabase::Services& services = tasks.services();
    const QDate today = services.now().toQDateTime(services.calendar.timeZone).date();
    // The tasks as the last check left them, on the same day: nothing more can be overdue.
    const TaskDatabase::Tasks shown = SharedKey::allTasks().value();
    if (m_datesChecked && m_datesChecked->day == today && m_datesChecked->tasks == shown)
        co_return;
    try {
        // Only the overdue tasks, picked, moved and written by the store at once.
        const auto wrote = std::make_shared<TaskDatabase::RollOver>();
        if (co_await tasks.rollOverOverdueTasks(wrote, std::move(known)) > 0)
            m_rollOvers.append(*wrote);
        m_datesChecked = DatesChecked{today, SharedKey::allTasks().value()};
    } catch (const std::exception& error) {
        m_datesChecked.reset();
        qCCritical(lcFirestoreSync).noquote() << QStringLiteral("Error checking tasks dates: %1").arg(describe(error));
        m_services.showWarning(LocalizedText("Error checking tasks dates"), WarningType::error);
    }
}

QCoro::Task<> FirestoreSync::syncFromFirestore()
{
    if (!m_services.cloudConfigured)
        co_return;
    try {
        step("pull.fetchUserInfo");
        co_await fetchUserInfo();
        step("pull.syncAreas");
        co_await syncAreas();
        step("pull.syncProjects");
        co_await syncProjects();
        step("pull.syncSections");
        co_await syncSections();
        step("pull.syncTasks");
        co_await m_services.firestore->taskClient->syncTasks();
        step("pull.checkTaskDates");
        co_await checkTaskDates();
        step("pull.syncUserInfo");
        co_await syncUserInfo();
        step("pull.syncPetStore");
        co_await syncPetStore();
    } catch (const std::exception& error) {
        qCCritical(lcFirestoreSync).noquote() << QStringLiteral("Error syncing from Firestore: %1").arg(describe(error));
    }
}

QCoro::Task<> FirestoreSync::fetchApiKeys()
{
    static const QString id = QStringLiteral("openAiKey");
    if (!m_services.cloudConfigured)
        co_return;
    try {
        co_await m_services.keychain.getApiKey(id);
        co_return; // a key is there: the user's own, or one fetched before
    } catch (const KeychainHelper::KeychainError& error) {
        if (error.kind() != KeychainHelper::KeychainError::Kind::noApiKey)
            throw;
    }
    const std::optional<ApiKey> key = co_await m_services.firestore->userClient->fetchApiKey(id);
    if (!key) {
        printLine(QStringLiteral("Error fetching OpenAI key: document not found."));
        co_return;
    }
    co_await m_services.keychain.saveApiKey(*key);
}

template <typename T, typename Apply>
ChangeHandler<T> FirestoreSync::handler(Apply apply)
{
    std::weak_ptr<FirestoreSync> weak = weak_from_this();
    auto tasks = m_services.tasks;
    return [weak, tasks, apply](DocumentChange<T> change) {
        // Each change in a task of its own, kept alive until it ends.
        tasks->run(arch::TaskPriority::medium, QStringLiteral("remote change"),
                   [weak, apply, change]() -> QCoro::Task<> {
                       const auto self = weak.lock();
                       if (!self)
                           co_return;
                       co_await apply(self->m_services.data, change);
                       ++self->m_applied;
                   });
    };
}

QCoro::Task<> FirestoreSync::addListeners()
{
    for (const Registration& registration : std::as_const(m_listeners))
        if (registration)
            registration->remove();
    m_listeners.clear();
    // And whatever the client still holds (the task listener among them).
    m_services.firestore->removeListeners();
    using AreaChange = DocumentChange<Area>;
    using PetChange = DocumentChange<PetStore>;
    using ProjectChange = DocumentChange<Project>;
    using SectionChange = DocumentChange<ProjectSection>;
    using UserChange = DocumentChange<UserInfo>;
    const auto firestore = m_services.firestore;
    const bool sync = m_services.cloudConfigured && cloudSyncOn();
    // The task listener goes with the others, also when sync is now off.
    firestore->taskClient->removeListener();

    if (sync) {
        m_listeners.append(firestore->areaClient->addListener(
            handler<Area>([](DataManager data, AreaChange change) -> QCoro::Task<> {
                if (!SharedKey::cloudSync().value())
                    co_return;
                if (change.kind == AreaChange::Kind::removed) {
                    co_await data.areaDB.deleteArea(change.value.id);
                    co_return;
                }
                // A first snapshot lists every document: those in step stay unwritten.
                const std::optional<Area> stored = co_await data.database->fetchArea(change.value.id);
                if (stored && storedAs(*stored, change.value))
                    co_return;
                co_await data.areaDB.saveAreaFromCloud(change.value);
            })));
    }
    m_listeners.append(firestore->petClient->addListener(
        handler<PetStore>([](DataManager data, PetChange change) -> QCoro::Task<> {
            if (change.kind == PetChange::Kind::removed) {
                co_await data.petDB.deletePetStore(change.value.id);
                co_return;
            }
            const QList<PetStore> stored = co_await data.database->fetchPetStores();
            if (stored.size() == 1 && storedAs(stored.first(), change.value))
                co_return;
            co_await data.petDB.savePetStoreFromCloud(change.value);
        })));
    if (sync) {
        m_listeners.append(firestore->projectClient->addListener(
            handler<Project>([](DataManager data, ProjectChange change) -> QCoro::Task<> {
                if (!SharedKey::cloudSync().value())
                    co_return;
                if (change.kind == ProjectChange::Kind::removed) {
                    co_await data.projectDB.deleteProject(change.value.id);
                    co_return;
                }
                const std::optional<Project> stored = co_await data.database->fetchProject(change.value.id);
                if (stored && storedAs(*stored, change.value))
                    co_return;
                co_await data.projectDB.saveProjectFromCloud(change.value);
            })));
        m_listeners.append(firestore->projectSectionClient->addListener(
            handler<ProjectSection>([](DataManager data, SectionChange change) -> QCoro::Task<> {
                if (!SharedKey::cloudSync().value())
                    co_return;
                if (change.kind == SectionChange::Kind::removed) {
                    co_await data.sectionDB.deleteSection(change.value.id);
                    co_return;
                }
                const std::optional<ProjectSection> stored = co_await data.database->fetchSection(change.value.id);
                if (stored && storedAs(*stored, change.value))
                    co_return;
                co_await data.sectionDB.saveSectionFromCloud(change.value);
            })));
        co_await firestore->taskClient->addListener();
    }
    m_listeners.append(firestore->userClient->addListener(
        handler<UserInfo>([](DataManager data, UserChange change) -> QCoro::Task<> {
            if (change.kind == UserChange::Kind::removed) {
                co_await data.userDB.deleteAllLocalUserInfos();
                co_return;
            }
            UserInfo record = change.value;
            record.recoveryCode.reset();
            const QList<UserInfo> stored = co_await data.database->fetchUsers();
            if (stored.size() == 1 && storedAs(stored.first(), record))
                co_return;
            co_await data.userDB.saveUserInfoFromCloud(record);
        })));
    // A sign-out detaches them through the client.
    firestore->holdListeners(m_listeners);
    co_return;
}
