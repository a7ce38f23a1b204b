#include "Data/Sync/SyncManager.h"

#include "Data/LocalStore/Database/Failure.h"
#include "Models/SharedKeys.h"
#include "Platform/Cloud/CloudConfig.h"
#include "Platform/Log/Log.h"

#include <QCoroSignal>

namespace {

QString describe(const std::exception& error)
{
    if (const auto* store = dynamic_cast<const StoreError*>(&error))
        return store->localizedDescription();
    return QString::fromUtf8(error.what());
}

} // namespace

SyncManager::Services SyncManager::Services::current()
{
    return Services{std::make_shared<FirestoreSync>(FirestoreSync::Services::current()), [] {}};
}

SyncManager::SyncManager(Services services) : m_services(std::move(services)) {}

void SyncManager::setFinishedSwiftDataSync(bool finished)
{
    if (m_finishedSwiftDataSync == finished)
        return;
    m_finishedSwiftDataSync = finished;
    emit finishedSwiftDataSyncChanged();
}

void SyncManager::step(const char* name) const
{
    const auto& observer = m_services.cloud->services().stepObserver;
    if (observer)
        observer(QString::fromLatin1(name));
}

void SyncManager::startSync()
{
    QPointer<SyncManager> self(this);
    m_services.cloud->services().tasks->run(arch::TaskPriority::high, QStringLiteral("startSync"),
                                            [self]() -> QCoro::Task<> {
                                                if (self)
                                                    co_await self->sync();
                                            });
}

void SyncManager::uploadLocalData()
{
    QPointer<SyncManager> self(this);
    m_services.cloud->services().tasks->run(arch::TaskPriority::high, QStringLiteral("uploadLocalData"),
                                            [self]() -> QCoro::Task<> {
                                                if (self)
                                                    co_await self->upload();
                                            });
}

QCoro::Task<> SyncManager::upload()
{
    m_uploading = true;
    const DataManager data = m_services.cloud->services().data;
    TaskDatabase tasks = data.taskDB;
    try {
        step("uploadAreas");
        co_await data.areaDB.uploadAreas();
        step("uploadProjects");
        co_await data.projectDB.uploadProjects();
        step("uploadSections");
        co_await data.sectionDB.uploadSections();
        step("uploadTasks");
        co_await tasks.uploadTasks();
    } catch (const std::exception& error) {
        qCCritical(lcSyncManager).noquote() << QStringLiteral("Error uploading local data: %1").arg(describe(error));
    }
    m_uploading = false;
    emit uploadEnded();
}

QCoro::Task<> SyncManager::detachListeners()
{
    const std::shared_ptr<FirestoreSync> cloud = m_services.cloud;
    try {
        co_await cloud->addListeners();
    } catch (const std::exception& error) {
        qCCritical(lcSyncManager).noquote() << QStringLiteral("Error removing Firestore listeners: %1").arg(describe(error));
    }
}

QCoro::Task<> SyncManager::sync()
{
    if (m_syncing) {
        // Joins the running sync: two at once would duplicate work and repeating occurrences.
        co_await qCoro(this, &SyncManager::syncEnded);
        co_return;
    }
    m_syncing = true;
    ++m_runs;
    const std::shared_ptr<FirestoreSync> cloud = m_services.cloud;
    TaskDatabase tasks = cloud->services().data.taskDB;

    co_await loadLocalData(false);
    if (m_uploading)
        co_await qCoro(this, &SyncManager::uploadEnded);
    step("syncFromFirestore");
    co_await cloud->syncFromFirestore();
    keepReadTasksAcrossRollOvers();
    co_await loadLocalData(true);
    step("refreshCalendar");
    if (m_services.refreshCalendar)
        m_services.refreshCalendar();
    step("addListeners");
    try {
        co_await cloud->addListeners();
    } catch (const std::exception& error) {
        qCCritical(lcSyncManager).noquote() << QStringLiteral("Error adding Firestore listeners: %1").arg(describe(error));
    }
    step("createDueRepeatingTasks");
    try {
        // The tasks the loads read, when the store is still as they are, name the repeating ones.
        std::optional<TaskDatabase::KnownTasks> known;
        if (m_readTasks)
            known = TaskDatabase::KnownTasks{m_readTasks->before, m_readTasks->tasks};
        co_await tasks.createDueRepeatingTasks(std::move(known));
    } catch (const std::exception& error) {
        qCCritical(lcSyncManager).noquote() << QStringLiteral("Error creating repeating tasks: %1").arg(describe(error));
    }
    m_readTasks.reset();
    m_repaired.reset();
    m_syncing = false;
    emit syncEnded();
}

void SyncManager::keepReadTasksAcrossRollOvers()
{
    // A roll-over whose rows are the first task writes since the read: the
    // tasks read with the rolled ones as written are what the store now holds.
    // The roll-over moves only dates of open dated tasks, which no repair rule
    // changes or reads: a repair over the rolled store would find what it found.
    for (const TaskDatabase::RollOver& rolled : m_services.cloud->takeRollOvers()) {
        if (m_repaired && m_repaired->after == rolled.before)
            m_repaired->after = rolled.after;
        else
            m_repaired.reset();
        if (!m_readTasks || !(m_readTasks->before == rolled.before)) {
            m_readTasks.reset();
            continue;
        }
        for (const TaskDo& task : rolled.tasks)
            m_readTasks->tasks.set(task);
        m_readTasks->before = rolled.after;
    }
}

QCoro::Task<SyncManager::ReadTasks> SyncManager::readTasksMarked()
{
    const DataManager data = m_services.cloud->services().data;
    // Taken before the read: a write in between changes it too.
    const ModelActorDatabase::Version before = co_await data.database->version();
    TaskDatabase tasks = data.taskDB;
    TaskDatabase::Tasks read = co_await tasks.fetchAllTasks();
    co_return ReadTasks{before, std::move(read)};
}

QCoro::Task<TaskDatabase::Tasks> SyncManager::readAllTasks()
{
    const DataManager data = m_services.cloud->services().data;
    const ModelActorDatabase::Version now = co_await data.database->version();
    // A copy: co_return of a member would move from it (the task's return_value forwards).
    if (m_readTasks && m_readTasks->before == now)
        co_return TaskDatabase::Tasks(m_readTasks->tasks);
    m_readTasks.reset();
    ReadTasks read = co_await readTasksMarked();
    if (m_syncing)
        m_readTasks = read;
    co_return std::move(read.tasks);
}

QCoro::Task<> SyncManager::loadLocalData(bool uploadChanges)
{
    const std::shared_ptr<FirestoreSync> cloud = m_services.cloud;
    const DataManager data = cloud->services().data;
    TaskDatabase tasks = data.taskDB;
    // The first page's tasks are read while the areas, projects and sections
    // load: the store's worker takes the reads back to back, not each a turn
    // of this thread after the last.
    std::optional<QCoro::Task<TaskDatabase::Tasks>> firstRead;
    try {
        const std::optional<QList<DateSpan>> spans =
            !m_tasksRead && m_services.firstTasks.spans ? m_services.firstTasks.spans() : std::nullopt;
        step("loadAreas");
        QCoro::Task<AreaDatabase::Areas> areasRead = data.areaDB.loadAreas(uploadChanges);
        if (spans)
            firstRead.emplace(tasks.fetchTasksWithin(*spans));
        auto allAreasLoaded = co_await std::move(areasRead);
        SharedKey::allAreas().set(std::move(allAreasLoaded));
        step("loadProjects");
        auto allProjectsLoaded = co_await data.projectDB.loadProjects();
        QStringList projectIDs;
        for (const Project& project : allProjectsLoaded)
            projectIDs.append(project.id);
        SharedKey::allProjects().set(std::move(allProjectsLoaded));
        step("loadSections");
        auto allSectionsLoaded = co_await data.sectionDB.loadSections();
        QStringList sectionIDs;
        for (const ProjectSection& section : allSectionsLoaded)
            sectionIDs.append(section.id);
        SharedKey::allSections().set(std::move(allSectionsLoaded));
        step("fetchAllTasks");
        TaskDatabase::Tasks allTasksLoaded;
        if (firstRead) {
            // The array as the first tasks left it: what changes in it after is kept.
            std::optional<TaskDatabase::Tasks> ahead;
            // Every task is read on the store's thread while the page paints
            // its own; kept when no task was written since it began (a
            // deletion of a task not in the array would not show in it).
            std::optional<QCoro::Task<ReadTasks>> fullRead;
            try {
                QCoro::Task<TaskDatabase::Tasks> read = std::move(*firstRead);
                firstRead.reset();
                const TaskDatabase::Tasks first = co_await std::move(read);
                SharedKey::allTasks().withLock([&first, &ahead](TaskDatabase::Tasks& all) {
                    for (const TaskDo& task : first)
                        all.appendIfAbsent(task);
                    ahead = all;
                });
                fullRead.emplace(readTasksMarked());
                emit firstTasksLoaded(first.size());
                if (m_services.firstTasks.shown)
                    co_await m_services.firstTasks.shown();
            } catch (const std::exception& error) {
                qCWarning(lcSyncManager).noquote()
                    << QStringLiteral("Error fetching the first tasks: %1").arg(describe(error));
            }
            std::optional<TaskDatabase::Tasks> full;
            if (fullRead) {
                QCoro::Task<ReadTasks> reading = std::move(*fullRead);
                fullRead.reset();
                ReadTasks early = co_await std::move(reading);
                const ModelActorDatabase::Version now = co_await data.database->version();
                if (early.before == now) {
                    if (m_syncing)
                        m_readTasks = early;
                    full = std::move(early.tasks);
                }
            }
            if (!full)
                full = co_await readAllTasks();
            SharedKey::allTasks().withLock([&](TaskDatabase::Tasks& all) {
                all = ahead ? TaskDatabase::withChangesSince(*ahead, all, std::move(*full)) : std::move(*full);
                allTasksLoaded = all;
            });
        } else {
            allTasksLoaded = co_await readAllTasks();
            // The array shares its storage with the one set: the repair reads it
            // without a second fetch. An array that holds these tasks already
            // stays: the screens have nothing to show anew.
            if (!(SharedKey::allTasks().value() == allTasksLoaded))
                SharedKey::allTasks().set(allTasksLoaded);
            emit firstTasksLoaded(allTasksLoaded.size());
        }
        m_tasksRead = true;
        emit tasksLoaded(allTasksLoaded.size());
        step("repairTaskReferences");
        // The same tasks in the same places as the last repair of this sync left them: nothing to do.
        bool repaired = m_repaired && m_repaired->projectIDs == projectIDs && m_repaired->sectionIDs == sectionIDs;
        if (repaired) {
            const ModelActorDatabase::Version now = co_await data.database->version();
            repaired = m_repaired->after == now;
        }
        if (!repaired) {
            m_repaired.reset();
            co_await tasks.repairTaskReferences(std::move(allTasksLoaded));
            if (m_syncing) {
                const ModelActorDatabase::Version after = co_await data.database->version();
                m_repaired = Repaired{after, projectIDs, sectionIDs};
            }
        }
    } catch (const std::exception& error) {
        qCCritical(lcSyncManager).noquote() << QStringLiteral("Error fetching data: %1").arg(describe(error));
    }
    // A load that failed before it took the first tasks still waits for their read.
    if (firstRead) {
        try {
            (void)co_await std::move(*firstRead);
        } catch (const std::exception&) {
        }
        firstRead.reset();
    }
    step("checkTaskDates");
    // The tasks this load read, when the store is still as they are, tell which are overdue.
    std::optional<TaskDatabase::KnownTasks> known;
    if (m_readTasks)
        known = TaskDatabase::KnownTasks{m_readTasks->before, m_readTasks->tasks};
    co_await cloud->checkTaskDates(std::move(known));
    keepReadTasksAcrossRollOvers();
    step("fetchApiKeys");
    try {
        co_await cloud->fetchApiKeys();
    } catch (const std::exception& error) {
        qCCritical(lcSyncManager).noquote() << QStringLiteral("Error fetching API keys: %1").arg(describe(error));
    }
    co_await fetchUser(uploadChanges);
    setFinishedSwiftDataSync(true);
}

QCoro::Task<> SyncManager::fetchUser(bool uploadChanges)
{
    const std::shared_ptr<FirestoreSync> cloud = m_services.cloud;
    const DataManager data = cloud->services().data;
    step("fetchUserInfo");
    try {
        auto userInfoLoaded = co_await data.userDB.fetchUserInfo();
        SharedKey::userInfo().set(std::move(userInfoLoaded));
    } catch (const std::exception& error) {
        qCCritical(lcSyncManager).noquote() << QStringLiteral("Error fetching user: %1").arg(describe(error));
        cloud->services().showWarning(LocalizedText("Error fetching user"), WarningType::error);
    }
    step("fetchPetStore");
    try {
        auto petStoreLoaded = co_await data.petDB.fetchPetStore(uploadChanges);
        SharedKey::petStore().set(std::move(petStoreLoaded));
    } catch (const std::exception& error) {
        printFailure(QStringLiteral("Error fetching pet store"), error);
        cloud->services().showWarning(LocalizedText("Error fetching pet store"), WarningType::error);
    }
}

SyncManagerProvider::Value SyncManagerProvider::liveValue()
{
    // The live document client has no cloud to reach without a project: its steps are left out.
    FirestoreSync::Services documents = FirestoreSync::Services::current();
    documents.cloudConfigured = cloud::CloudConfig::isConfigured();
    // Each step as a debug line (com.velbin.syncmanager.debug=true), to see where a start spends its time.
    if (lcSyncManager().isDebugEnabled())
        documents.stepObserver = [](const QString& step) { qCDebug(lcSyncManager).noquote() << "Sync step:" << step; };
    return std::make_shared<SyncManager>(SyncManager::Services{std::make_shared<FirestoreSync>(std::move(documents)), [] {}});
}

SyncManagerProvider::Value SyncManagerProvider::testValue()
{
    return std::make_shared<SyncManager>(SyncManager::Services::current());
}
