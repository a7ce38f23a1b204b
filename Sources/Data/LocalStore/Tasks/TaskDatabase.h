#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Arch/Cancellation.h"
#include "Arch/IdentifiedArray.h"
#include "Data/LocalStore/Database/StoreVersion.h"
#include "Data/LocalStore/Projects/ProjectDatabase.h"
#include "Data/LocalStore/Sections/SectionDatabase.h"
#include "Models/DateSpan.h"
#include "VelCore/Models/TaskDo.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class FirestoreClient;
class ModelActorDatabase;
class TaskFirestoreClient;
class NotificationManager;

// The task store's own error.
class SwiftDataTaskError : public std::runtime_error {
public:
    enum class Case { invalidTaskID, invalidTaskDo, invalidProjectID, invalidSectionID };
    static constexpr Case invalidTaskID = Case::invalidTaskID;
    static constexpr Case invalidTaskDo = Case::invalidTaskDo;
    static constexpr Case invalidProjectID = Case::invalidProjectID;
    static constexpr Case invalidSectionID = Case::invalidSectionID;

    explicit SwiftDataTaskError(Case which);
    Case errorCase() const { return m_case; }
    bool operator==(Case other) const { return m_case == other; }

private:
    Case m_case;
};

// A toggle cancelled during its pause; nothing was read or written.
class TaskCancellationError : public std::runtime_error {
public:
    TaskCancellationError() : std::runtime_error("CancellationError") {}
};

// The task store: every read and write of tasks in the local store, the shared
// `allTasks` and the task documents in the cloud. It is given its services
// when it is made and holds them, so an operation uses the same ones after
// each await; copies share them. It must outlive the operations it runs. A
// change reaches `allTasks` only after the local store accepted it, and the
// cloud after that.
class TaskDatabase {
public:
    using Tasks = arch::IdentifiedArray<TaskDo>;

    struct Services {
        std::shared_ptr<ModelActorDatabase> database;
        std::shared_ptr<FirestoreClient> firestore;
        std::shared_ptr<NotificationManager> notifications;
        arch::DateProvider::Value now;
        arch::UUIDProvider::Value uuid;
        arch::CalendarValue calendar;
        std::shared_ptr<arch::Clock> clock;
        // Where projects and sections are read.
        ProjectDatabase projects;
        SectionDatabase sections;

        // The database with the cloud client, notification manager, date,
        // UUID, calendar, clock and project and section stores of the
        // current dependency scope.
        static Services current(std::shared_ptr<ModelActorDatabase> database);
    };

    explicit TaskDatabase(Services services);

    // The stored task, or none. Throws the store's error.
    QCoro::Task<std::optional<TaskDo>> fetchTask(QString id);
    // Deletes the task when its title and notes are empty and it has neither deadline nor reminder.
    QCoro::Task<> deleteTaskIfEmpty(QString id);
    // Deletes the task from the store, `allTasks`, its pending reminder and the cloud.
    QCoro::Task<> deleteTask(QString id);
    // Completed or trashed tasks that came from the project, by index. Throws the store's error.
    QCoro::Task<Tasks> fetchDoneTasks(QString beforeDoneProjectID);
    // Every stored task by index. A failed read is printed and thrown.
    QCoro::Task<Tasks> fetchAllTasks();
    // The stored tasks whose id is among `ids` or whose reminder lies after
    // `after`, by index (or more of them, when `ids` are very many): what a
    // reminder pass needs, without reading every task. Throws the store's error.
    QCoro::Task<Tasks> fetchRemindedTasks(QStringList ids, Date after);
    // The stored tasks whose start date or deadline lies in one of `spans`, in
    // the order fetchAllTasks gives them: a few days' tasks without reading
    // every task. Throws the store's error.
    QCoro::Task<Tasks> fetchTasksWithin(QList<DateSpan> spans);
    // `full`, a read of every stored task, with what changed in memory while
    // it was read: the array held `before` when the read began and holds
    // `current` now. Tasks changed or added in between are taken from
    // `current` (a write reaches the store before the array, so the array is
    // never behind it); tasks removed in between stay removed.
    static Tasks withChangesSince(const Tasks& before, const Tasks& current, Tasks full);
    // Stores a task received from the cloud (marked in step with it) and sets it in `allTasks`.
    QCoro::Task<> saveTaskFromCloud(TaskDo task);
    // Deletes every local task and its pending reminder and empties `allTasks`; the cloud keeps its documents.
    QCoro::Task<> deleteLocalTasks();
    // Sends every stored task to the cloud, one after another; the first error ends it.
    QCoro::Task<> uploadTasks();

    // Adds a new task; an id that is already stored only saves the stored task again.
    QCoro::Task<> addTask(QString id, TaskDo task, QString projectID, bool select);

    // The one write path of an existing task: store (hadChanges false), its
    // reminder when in the future, `allTasks`, cloud. The task is written
    // whole, as given.
    QCoro::Task<> updateTask(TaskDo task);
    // The same for a change made to `base`, a copy of the task read earlier:
    // only the fields in which `task` differs from it are written, onto the
    // task as stored now, so that whatever reached the store since `base` was
    // read (another device's edit, another save) stays. What is shown and
    // sent is the task as stored then.
    QCoro::Task<> updateTask(TaskDo task, TaskDo base);

    // Moves the task to a section, a project or a built-in list; an unknown task or target changes nothing.
    QCoro::Task<> moveTask(QString id, QString toSection);

    // The checkbox, after a pause of one second: an open task moves to
    // "completed" and pays one coin and one completed task; a completed one
    // goes back to where it came from and takes them back; a task in
    // "deleted" only flips its done mark. The coins, the count and the task
    // are written together or not at all. Toggles and trashing of one task
    // run one after another. A cancelled token ends the pause with
    // TaskCancellationError.
    QCoro::Task<> toggleTaskCompletion(QString id, std::shared_ptr<arch::CancelToken> token = {});
    // Moves the task to "deleted", or deletes it for good when it lies there.
    QCoro::Task<> trashTask(QString id);

    // Deletes a section with its tasks in one transaction, the tasks first: a
    // task already in "deleted" is removed for good, any other moves there.
    // Then `allTasks` and `allSections`, then the cloud. Nothing is written
    // when the section is not stored; its tasks stay then.
    QCoro::Task<> trashSection(QString sectionID);

    // Renumbers the section's tasks 0, 1, 2, ... in index order, ties broken by
    // date; saves only the tasks whose index changes. Returns the new order.
    QCoro::Task<QList<TaskDo>> reindexTasks(QString sectionID);

    // Puts the task at `position` (0 is the top, clamped to the end) among the
    // other tasks of `sectionID`; its old section closes up. Both sections come
    // out numbered 0, 1, 2, ... in their stored order, and every task whose
    // index or section changes is written in one transaction. The project
    // stays. False when the task is not stored.
    QCoro::Task<bool> placeTask(QString id, QString sectionID, qint64 position);

    // Corrects tasks whose section, project, finished-list fields or
    // repeating fields are wrong, then renumbers every project and section.
    // Only tasks whose fields change are written, each once; `allTasks` is
    // written once for the pass. `loaded`: every stored task, just read (as
    // fetchAllTasks gives them); otherwise they are read here.
    QCoro::Task<> repairTaskReferences(std::optional<Tasks> loaded = std::nullopt);

    // Moves an open task's start date (and its deadline) that lies on an
    // earlier day to now; the end date moves with the start.
    QCoro::Task<> rollOverOverdueTask(QString id);
    // What a roll-over wrote: the tasks as shown, and the store's mark of its
    // tasks just before and just after their rows were written.
    struct RollOver {
        QList<TaskDo> tasks;
        StoreVersion before;
        StoreVersion after;
    };
    // Every stored task as one read found them, and the store's mark then.
    struct KnownTasks {
        StoreVersion version;
        Tasks tasks;
    };
    // rollOverOverdueTask for every overdue task at once: the tasks are read,
    // moved and written with their uploads in one transaction (only their
    // start, end, deadline and the start's time mark change), and `allTasks`
    // is written once. Gives how many tasks moved; `wrote`, when given, is
    // filled when tasks were written. With `known` tasks of a store that is
    // still at their mark, the overdue ones are picked from them instead of
    // a pass over the stored rows.
    QCoro::Task<qsizetype> rollOverOverdueTasks(std::shared_ptr<RollOver> wrote = {},
                                                std::optional<KnownTasks> known = std::nullopt);
    // The open tasks with a start date whose start or deadline lies on an earlier day
    // (the ones `rollOverOverdueTask` moves), in the order of all tasks; one read of the store.
    QCoro::Task<QStringList> fetchOverdueTaskIDs();
    // The tasks of the day whose end carries a time, earliest start first. Throws the store's error.
    QCoro::Task<Tasks> fetchTasksForDaySummary(Date date);

    // Adds an occurrence for every due date of each repeating task from its
    // lastRepeatDate through today, then moves lastRepeatDate past today. The
    // catch-up starts no earlier than the task's creation day and a year
    // back, and adds at most the latest 100 occurrences of a task per pass.
    // `allTasks` is written once for the pass. With `known` tasks of a store
    // still at their mark, the repeating ones are found among them and only
    // those are read.
    QCoro::Task<> createDueRepeatingTasks(std::optional<KnownTasks> known = std::nullopt);

    // The tasks with a recurrence outside the completed and deleted lists, in order.
    static Tasks repeatingTasks(const Tasks& tasks);

    static bool isBuiltInList(const QString& projectID);

    const Services& services() const { return *m_services; }

private:
    // What follows a stored write of an existing task: its reminder, `allTasks`, cloud.
    QCoro::Task<> publishTask(TaskDo task);
    // The reminders of stored tasks and one write of `allTasks` for all of
    // them: `tasks` set by id, `added` appended when absent.
    void publishLocally(const QList<TaskDo>& tasks, const QList<TaskDo>& added = {}) const;
    // Sends the tasks to the cloud one after another; the first error ends it.
    QCoro::Task<> sendTasks(QList<TaskDo> tasks);
    // Inserts `inserted` and writes `updated` (hadChanges false) in one
    // transaction with their documents' outbox rows; `bases[i]` is the copy
    // `updated[i]` was made from: only what changed from it is written onto
    // the task as stored then. `stored` receives the updated tasks as stored
    // once the store holds them (a failure thrown after that is the cloud's alone).
    QCoro::Task<> writeTasksAlong(QList<TaskDo> inserted, QList<TaskDo> updated, QList<TaskDo> bases,
                                  std::optional<QList<TaskDo>>* stored = nullptr);
    // Orders a section's tasks and numbers them; gives those whose index
    // changed, and their copies before it in `bases`.
    QList<TaskDo> renumbered(QList<TaskDo>& tasks, const QString& sectionID, QList<TaskDo>& bases) const;
    // The same over tasks held elsewhere, left as they are: gives renumbered copies.
    QList<TaskDo> renumbered(std::vector<const TaskDo*>& tasks, const QString& sectionID, QList<TaskDo>& bases) const;
    // The order renumbered puts a section's tasks in.
    std::function<bool(const TaskDo&, const TaskDo&)> numberingOrder(const QString& sectionID) const;

    const std::shared_ptr<ModelActorDatabase>& database() const { return m_services->database; }
    std::shared_ptr<TaskFirestoreClient> taskClient() const;

    std::shared_ptr<const Services> m_services;
};
