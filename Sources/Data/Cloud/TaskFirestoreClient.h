#pragma once

#include "VelCore/Models/TaskDo.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <stdexcept>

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
