#pragma once

#include "Data/LocalStore/Schema/StoredModel.h"
#include "Data/LocalStore/Database/DatabaseWorker.h"
#include "Data/LocalStore/Database/ModelConfiguration.h"
#include "Data/LocalStore/Database/StoreOps.h"
#include "Data/LocalStore/Database/StoreVersion.h"
#include "Data/LocalStore/Database/WalCheckpointer.h"

#include "Data/LocalStore/Schema/SDArea.h"
#include "Data/LocalStore/Schema/SDPetStore.h"
#include "Data/LocalStore/Schema/SDProject.h"
#include "Data/LocalStore/Schema/SDProjectSection.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Data/LocalStore/Schema/SDUserInfo.h"

#include "Models/DateSpan.h"
#include "Models/PetStore.h"
#include "Models/UserInfo.h"

#include "VelCore/IdentifiedArray.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

#include <QCoroFuture>
#include <QCoroTask>

#include <functional>
#include <optional>

// The one gateway to the local store. A worker thread owns the connection;
// every operation runs there, one at a time and in the order called, so each
// sees what the earlier ones did. Every change is committed by the operation
// that makes it; a failure is printed ("Error saving model context: ...") and
// passed to the caller as a StoreError.
class ModelActorDatabase {
public:
    using Version = StoreVersion;
    QCoro::Task<Version> version();
    // The mark now; on the actor's thread only (inside a job).
    Version versionOn(sql::Connection& c) const;

    // Opens (or creates) the store and brings its schema up to date. Throws
    // StoreError when the file cannot be opened, is no database, or was written
    // by a newer schema; the file is then left as it was.
    explicit ModelActorDatabase(ModelConfiguration configuration);
    ~ModelActorDatabase();
    ModelActorDatabase(const ModelActorDatabase&) = delete;
    ModelActorDatabase& operator=(const ModelActorDatabase&) = delete;

    const ModelConfiguration& configuration() const { return m_configuration; }

    // Connections of their own that a read of every task of a large store is
    // split over, opened at their first use; used only inside the worker's jobs.
    struct Readers;

    // A shell command that opens the store with the sqlite3 tool; never run here.
    QString sqliteCommand() const;

    // Generic operations over any stored model.
    template <typename M>
    QCoro::Task<void> insert(M record)
    {
        return awaited(perform([record = std::move(record)](sql::Connection& c) {
            storeops::write(c, [&] { storeops::insert(c, record); });
        }));
    }

    // Removes the stored record with the record's id and commits at once.
    template <typename M>
    QCoro::Task<void> remove(M record)
    {
        return awaited(perform([id = record.id](sql::Connection& c) {
            storeops::write(c, [&] { storeops::removeById<M>(c, id); });
        }));
    }

    // Removes every record the predicate accepts (all without one), in one commit.
    template <typename M>
    QCoro::Task<void> removeAll(std::optional<Predicate<M>> predicate = std::nullopt)
    {
        return awaited(perform([predicate = std::move(predicate)](sql::Connection& c) {
            storeops::write(c, [&] { storeops::remove<M>(c, predicate); });
        }));
    }

    // Every change is committed as it is made; nothing is left to write.
    QCoro::Task<void> save();

    template <typename M>
    QCoro::Task<QList<M>> fetch(FetchDescriptor<M> descriptor = {})
    {
        return awaited(run<QList<M>>(
            [descriptor = std::move(descriptor)](sql::Connection& c) { return storeops::select<M>(c, descriptor); }));
    }

    // Calls `perform` with the stored record that has the id, writes the result
    // back and commits; false when no record has the id.
    template <typename M>
    QCoro::Task<bool> update(QString id, std::function<void(M&)> perform)
    {
        return awaited(run<bool>([id = std::move(id), perform = std::move(perform)](sql::Connection& c) {
            return storeops::write(c, [&] {
                auto record = storeops::selectById<M>(c, id);
                if (!record)
                    return false;
                perform(*record);
                storeops::updateById(c, id, *record);
                return true;
            });
        }));
    }

    // The insert of a new stored record under one name per model.
    QCoro::Task<void> insertArea(SDSchemaV1::SDArea record) { return insert(std::move(record)); }
    QCoro::Task<void> insertProject(SDSchemaV1::SDProject record) { return insert(std::move(record)); }
    QCoro::Task<void> insertSection(SDSchemaV1::SDProjectSection record) { return insert(std::move(record)); }
    QCoro::Task<void> insertTask(SDSchemaV1::SDTaskDo record) { return insert(std::move(record)); }
    QCoro::Task<void> insertUserInfo(SDSchemaV1::SDUserInfo record) { return insert(std::move(record)); }
    QCoro::Task<void> insertPetStore(SDSchemaV1::SDPetStore record) { return insert(std::move(record)); }

    // The user record, with duplicate records merged into one first. The merged
    // record keeps the id of `accountID` when a record has it, else the first
    // record's; badges are united and the larger task count kept. No stored
    // record holds a recovery code (the keychain does).
    QCoro::Task<std::optional<UserInfo>> fetchUserInfo(std::optional<QString> accountID = std::nullopt);
    // Copies the value into the record with its id; false when none has it.
    QCoro::Task<bool> updateUser(UserInfo userInfo, bool hadChanges);

    // Per-model operations. Reads by id give the first match; lists of areas,
    // projects and sections come in ascending index order, the others in the
    // order they were stored. Updates of records that are missing change nothing
    // and give false; deletes are committed at once.
    QCoro::Task<std::optional<Area>> fetchArea(QString id);
    QCoro::Task<QList<Area>> fetchAreas(std::optional<Predicate<SDSchemaV1::SDArea>> predicate = std::nullopt);
    QCoro::Task<void> addArea(Area area);
    QCoro::Task<bool> updateArea(Area area);
    QCoro::Task<void> deleteArea(QString id);

    QCoro::Task<QList<PetStore>> fetchPetStores();
    QCoro::Task<void> addPetStore(PetStore petStore);
    // Writes the stored pet store with the value's id, inserting it when missing.
    QCoro::Task<void> updatePetStore(PetStore petStore, bool hadChanges);
    QCoro::Task<void> deletePetStore(QString id);

    QCoro::Task<std::optional<Project>> fetchProject(QString id);
    QCoro::Task<QList<Project>> fetchProjects(std::optional<Predicate<SDSchemaV1::SDProject>> predicate = std::nullopt);
    QCoro::Task<void> addProject(Project project);
    QCoro::Task<bool> updateProject(Project project, bool hadChanges);
    QCoro::Task<void> deleteProject(QString id);

    QCoro::Task<std::optional<ProjectSection>> fetchSection(QString id);
    QCoro::Task<QList<ProjectSection>> fetchSections(
        std::optional<Predicate<SDSchemaV1::SDProjectSection>> predicate = std::nullopt);
    QCoro::Task<void> addSection(ProjectSection section);
    QCoro::Task<bool> updateSection(ProjectSection section, bool hadChanges);
    QCoro::Task<void> deleteSection(QString id);

    QCoro::Task<std::optional<TaskDo>> fetchTask(QString id);
    QCoro::Task<QList<TaskDo>> fetchTasks(std::optional<Predicate<SDSchemaV1::SDTaskDo>> predicate = std::nullopt);
    // Every task in ascending index order, in the order stored among equal indexes.
    QCoro::Task<QList<TaskDo>> fetchAllTasks();
    // The same tasks as one identified array, laid out on the actor's thread.
    // A task read equal to the element of its id in `held` (the array the
    // result is to replace) is that element, its texts shared: a re-read does
    // not hold the texts of every unchanged task twice. A large store's rows
    // are read in ranges beside each other on connections of their own, in
    // the same snapshot (read again as one when another connection wrote
    // meanwhile); the result is the same as one read's.
    QCoro::Task<IdentifiedArray<TaskDo>> fetchAllTasksIdentified(IdentifiedArray<TaskDo> held = {});
    // The ids alone of the tasks the predicate selects, in the order of fetchAllTasks.
    QCoro::Task<QStringList> fetchTaskIDs(Predicate<SDSchemaV1::SDTaskDo> predicate);
    // The tasks whose start date or deadline lies in one of the spans, in
    // stored order (read through the date indexes).
    QCoro::Task<QList<TaskDo>> fetchTasksWithin(QList<DateSpan> spans);
    // Completed or deleted tasks that came from the project.
    QCoro::Task<QList<TaskDo>> fetchBeforeDoneProjectTasks(QString projectID);
    // Tasks whose end carries a time and whose start (now when absent) falls on
    // the date's day in the local time zone, by index.
    QCoro::Task<QList<TaskDo>> fetchDayTasks(Date date);
    QCoro::Task<QList<TaskDo>> fetchSectionTasks(QString sectionID);
    // fetchSectionTasks of each id, in one job.
    QCoro::Task<QList<QList<TaskDo>>> fetchSectionsTasks(QStringList sectionIDs);
    QCoro::Task<void> insertTask(TaskDo task);
    // In one job: the stored task with the id, or, when none has it, `task` inserted (and none given).
    QCoro::Task<std::optional<TaskDo>> insertTaskUnlessStored(QString id, TaskDo task);
    // The same two as steps of a caller's transaction, on the actor's thread:
    // true when the task was inserted; `stored` receives the stored task.
    static std::function<bool(sql::Connection&)> insertTaskUnlessStoredStep(
        QString id, TaskDo task, std::shared_ptr<std::optional<TaskDo>> stored);
    static std::function<bool(sql::Connection&)> insertTaskStep(TaskDo task);
    // The stored task with the id, read inside a caller's transaction on the actor's thread.
    static std::optional<TaskDo> storedTask(sql::Connection& c, const QString& id);
    // The stored tasks that match, by index, read the same way.
    static QList<TaskDo> storedTasks(sql::Connection& c, const Predicate<SDSchemaV1::SDTaskDo>& predicate);
    QCoro::Task<bool> updateTask(TaskDo task, bool hadChanges);
    QCoro::Task<void> deleteTask(QString id);
    // In one transaction: inserts `inserted` as given, then writes each of
    // `updated` into its stored task with hadChanges false (a missing one is skipped).
    QCoro::Task<void> writeTasks(QList<TaskDo> inserted, QList<TaskDo> updated);
    // The same as a step of a caller's transaction, on the actor's thread;
    // `bases[i]`, where given, is the copy `updated[i]` was made from, and only
    // the fields changed from it are written (updateTaskChanges). Gives
    // `updated` as stored then.
    static QList<TaskDo> writeTasksStep(sql::Connection& c, const QList<TaskDo>& inserted,
                                        const QList<TaskDo>& updated, const QList<TaskDo>& bases = {});
    // A task from the cloud, in one job: written into the stored task with its
    // id (hadChanges false), or inserted as given when none is stored.
    QCoro::Task<void> saveTaskFromCloud(TaskDo task);

    // What a check-off or its undo wrote besides the task.
    struct TaskReward {
        PetStore petStore;
        std::optional<UserInfo> userInfo;
        // The task as written.
        TaskDo task;
    };
    // In one transaction: adds `coins` to the balance of the account's pet
    // store and `completedTasks` to the count of its user record (absent
    // counts as 0), both written with hadChanges true, and writes the task
    // with hadChanges false. The account's records are found by id: the user
    // record with id `accountID` (duplicates merged first as fetchUserInfo
    // merges them), the pet store whose userID is `accountID` (its duplicates
    // folded into it, their coins added). A missing pet store is made for the
    // account; a missing user record only when `accountID` is not empty (else
    // the count is not kept and `userInfo` is none). A failure leaves
    // everything as it was; none, with nothing written, when the task is not
    // stored. `petStoreHadChanges` is the flag of the returned value (none
    // keeps it as read).
    QCoro::Task<std::optional<TaskReward>> updateTaskWithReward(TaskDo task, qint64 coins, qint64 completedTasks,
                                                 std::optional<bool> petStoreHadChanges, QString accountID = {});
    // The same as a step of a caller's transaction, on the actor's thread;
    // with `base`, the copy `task` was made from, only the task's fields that
    // differ from it are written onto the task as stored then.
    static std::function<std::optional<TaskReward>(sql::Connection&)> rewardStep(
        TaskDo task, std::optional<TaskDo> base, qint64 coins, qint64 completedTasks,
        std::optional<bool> petStoreHadChanges, QString accountID);
    // Writes onto the stored task the fields in which `task` differs from
    // `base`, the copy it was made from, with hadChanges false, inside the
    // caller's transaction; the task as stored then, none when it is not stored.
    static std::optional<TaskDo> updateTaskChanges(sql::Connection& c, const TaskDo& task, const TaskDo& base);
    // updateTask with hadChanges false as a step of a caller's transaction;
    // false when the task is not stored.
    static std::function<bool(sql::Connection&)> updateTaskStep(TaskDo task);

    QCoro::Task<QList<UserInfo>> fetchUsers();
    QCoro::Task<void> addUser(UserInfo userInfo);
    // Writes the stored user record with the value's id, inserting it when missing.
    QCoro::Task<void> updateUserInfo(UserInfo userInfo, bool hadChanges);
    QCoro::Task<void> deleteUser(QString id);

    // Runs a job on the actor's thread and gives its result: the way to run
    // several steps as one operation.
    template <typename R, typename F>
    QFuture<R> run(F&& job)
    {
        return m_worker->run<R>(std::forward<F>(job));
    }

    // The task that resolves with the future. The operations build their job
    // outside any coroutine frame and only the future crosses into one. The
    // result is taken out of the future, not copied: a list handed on is then
    // shared with no one, and whoever holds it may change it without a copy.
    template <typename R>
    static QCoro::Task<R> awaited(QFuture<R> future)
    {
        if constexpr (std::is_void_v<R>) {
            co_await future;
        } else {
            // Waiting on the void form rethrows the job's exception.
            co_await QFuture<void>(future);
            co_return future.takeResult();
        }
    }

private:
    template <typename F>
    QFuture<void> perform(F&& job)
    {
        return m_worker->run<void>(std::forward<F>(job));
    }

    ModelConfiguration m_configuration;
    // Task rows inserted, updated or deleted through the connection; read
    // and written on the actor's thread only.
    std::unique_ptr<qint64> m_taskWrites = std::make_unique<qint64>(0);
    // Outlives the worker, whose connection calls it after each commit.
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    std::unique_ptr<Readers> m_readers;
    std::unique_ptr<DatabaseWorker> m_worker;
};
