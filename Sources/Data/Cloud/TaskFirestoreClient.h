#pragma once

#include "VelCore/Models/TaskDo.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <stdexcept>

// The task cloud client's own error.
class TaskFirestoreClientError : public std::runtime_error {
public:
    enum class Case { error };
    static constexpr Case error = Case::error;

    explicit TaskFirestoreClientError(Case which = Case::error);
    // The case `error` with a text of its own.
    explicit TaskFirestoreClientError(const QString& message);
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
};

// The client while cloud sync is off: every call returns at once and writes nothing.
class OfflineTaskFirestoreClient final : public TaskFirestoreClient {
public:
    QCoro::Task<> saveTask(TaskDo task) override;
    QCoro::Task<> deleteTask(QString id) override;
};
