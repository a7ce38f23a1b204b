#pragma once

#include "VelCore/Models/TaskDo.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class ModelActorDatabase;
namespace sql {
class Connection;
}

// The task cloud client's own error.
class TaskFirestoreClientError : public std::runtime_error {
public:
    enum class Case { error };
    static constexpr Case error = Case::error;

    explicit TaskFirestoreClientError(Case which = Case::error);
    TaskFirestoreClientError(Case which, const QString& message);
    Case errorCase() const { return m_case; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Case m_case;
};

// Task documents in the cloud collection "tasks", keyed by the task's id.
class TaskFirestoreClient {
public:
    virtual ~TaskFirestoreClient() = default;

    // Writes the task's document. Throws TaskFirestoreClientError, encryption
    // and encoding errors; the caller's value is not changed.
    virtual QCoro::Task<> saveTask(TaskDo task) = 0;

    // Writes of the local store that decide whether the task is saved (true):
    // run on the store's thread, inside the transaction of the save.
    using LocalStep = std::function<bool(sql::Connection&)>;
    // Runs `local` in the store and, when it gives true, calls `onStored`
    // and saves the task as saveTask does; gives what `local` gave. The live
    // client keeps the step's writes and the cloud write in one transaction,
    // so neither is ever kept without the other; this form commits the step,
    // then calls saveTask. The step's writes stay (and `onStored` is called)
    // when the save itself throws before anything is stored for the cloud.
    virtual QCoro::Task<bool> saveTaskAlong(TaskDo task, std::shared_ptr<ModelActorDatabase> database,
                                            LocalStep local, std::function<void()> onStored);

    // Deletes the task's documents; failures are logged, never thrown.
    virtual QCoro::Task<> deleteTask(QString id) = 0;
    // The user's tasks from the cloud, decrypted. Throws the query's and the decoder's errors.
    virtual QCoro::Task<QList<TaskDo>> fetchTasks() = 0;
    // The pull: the cloud's tasks into the local store and `allTasks`.
    virtual QCoro::Task<> syncTasks() = 0;
    // Attaches the listener of the user's task documents, replacing one attached before.
    virtual QCoro::Task<> addListener() = 0;
    // Detaches the listener (sign-out); nothing when none is attached.
    virtual void removeListener() = 0;

protected:
    // The step alone, in its own transaction.
    static QCoro::Task<bool> runLocalStep(std::shared_ptr<ModelActorDatabase> database, LocalStep local);
};

// The test value: reports each call as an unimplemented dependency and writes nothing.
class UnimplementedTaskFirestoreClient final : public TaskFirestoreClient {
public:
    QCoro::Task<> saveTask(TaskDo task) override;
    QCoro::Task<> deleteTask(QString id) override;
    QCoro::Task<QList<TaskDo>> fetchTasks() override;
    QCoro::Task<> syncTasks() override;
    QCoro::Task<> addListener() override;
    void removeListener() override;
};
