#pragma once

#include "Data/Sync/FirestoreSync.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Orders how the signed-in user's data comes to life: the shared arrays from
// the local store, the cloud pull, the arrays again, the calendar refresh, the
// listeners and the repeating tasks' due occurrences. One start-up sync runs
// at a time: a request while one runs joins it. Each step is told to the
// cloud sync's step observer as it begins. A start-up sync that begins
// while the upload of all local data runs pulls only after that upload ended.
class SyncManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool finishedSwiftDataSync READ finishedSwiftDataSync NOTIFY finishedSwiftDataSyncChanged)

public:
    // The tasks of the first page, read ahead of every other at the first
    // load of the process, so that the page shows them sooner.
    struct FirstTasks {
        // The spans whose tasks (by start date or deadline) the page shows;
        // none when it needs every task.
        std::function<std::optional<QList<DateSpan>>()> spans;
        // Ends once the page has shown them: every task is read meanwhile,
        // and set in the shared array only then (the page paints first).
        // None: at once.
        std::function<QCoro::Task<>()> shown;
    };

    struct Services {
        std::shared_ptr<FirestoreSync> cloud;
        // The calendar refresh of the month around now, at low priority; not awaited.
        std::function<void()> refreshCalendar;
        // None: every task is read at once.
        FirstTasks firstTasks;

        static Services current();
    };

    explicit SyncManager(Services services);

    // Given before the first load.
    void setFirstTasks(FirstTasks firstTasks) { m_services.firstTasks = std::move(firstTasks); }

    bool finishedSwiftDataSync() const { return m_finishedSwiftDataSync; }
    void setFinishedSwiftDataSync(bool finished);

    // Starts the start-up sync as a detached task of high priority (or joins
    // the one running) and returns at once.
    void startSync();
    // The start-up sync, awaitable; joins the one running.
    QCoro::Task<> sync();
    // Starts sending every local area, project, section and task to the cloud.
    void uploadLocalData();
    QCoro::Task<> upload();
    // After cloud sync was switched off: the listeners again as they are with
    // sync off, so the record collections no longer hear the cloud.
    QCoro::Task<> detachListeners();

    // The arrays from the local store, the task date check, the service key,
    // the user and pet records, then finishedSwiftDataSync. With
    // `uploadChanges` false (before the pull) nothing is sent. At the first
    // load, with first tasks given, the shared task array holds the first
    // page's tasks (firstTasksLoaded) until every task is read and the page
    // has shown them; changes made to the array meanwhile are kept.
    QCoro::Task<> loadLocalData(bool uploadChanges = true);
    QCoro::Task<> fetchUser(bool uploadChanges = true);

    bool isSyncing() const { return m_syncing; }
    int runs() const { return m_runs; }

signals:
    void finishedSwiftDataSyncChanged();
    // The shared task array holds the first page's tasks (`count` of them),
    // read ahead of the others; at a load without them, with tasksLoaded.
    void firstTasksLoaded(qsizetype count);
    // Every stored task is in the shared task array (`count` of them).
    void tasksLoaded(qsizetype count);
    void syncEnded();
    void uploadEnded();

private:
    void step(const char* name) const;
    // Every stored task, read unless the store is as an earlier load of this sync read it.
    QCoro::Task<TaskDatabase::Tasks> readAllTasks();
    // Tasks read and the store's mark before the read.
    struct ReadTasks {
        ModelActorDatabase::Version before;
        TaskDatabase::Tasks tasks;
    };
    // Every stored task, read, with the store's mark before the read.
    QCoro::Task<ReadTasks> readTasksMarked();
    // Takes the date checks' roll-overs into the tasks read, where nothing else wrote tasks between.
    void keepReadTasksAcrossRollOvers();

    Services m_services;
    bool m_finishedSwiftDataSync = false;
    bool m_syncing = false;
    bool m_uploading = false;
    // Every stored task was read once: later loads read them all at once.
    bool m_tasksRead = false;
    // The tasks the last load read within this sync and the store's mark
    // before it: a later load finding the same mark takes them instead of
    // reading every task again beside the ones held.
    std::optional<ReadTasks> m_readTasks;
    // What the last reference repair of this sync went over: the store's mark
    // once its writes were made, and the lists it checked places against. A
    // later load finding them all the same has nothing left to repair.
    struct Repaired {
        ModelActorDatabase::Version after;
        QStringList projectIDs;
        QStringList sectionIDs;
    };
    std::optional<Repaired> m_repaired;
    int m_runs = 0;
};

// `syncManager`. Live: one manager for the process. Test: a new one per read.
struct SyncManagerProvider {
    using Value = std::shared_ptr<SyncManager>;
    static Value liveValue();
    static Value testValue();
};
