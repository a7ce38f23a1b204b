#pragma once

#include "Data/Cloud/TaskFirestoreClient.h"

#include <QList>
#include <QStringList>

#include <exception>
#include <mutex>

class FirestoreClient;

// A task client for tests: records each call in order and throws the errors
// a test queues for saveTask. Safe to call from any thread.
class RecordingTaskFirestoreClient final : public TaskFirestoreClient {
public:
    struct Call {
        enum class Kind { save, remove };
        Kind kind;
        QString id;
        TaskDo task; // the saved value; empty for a deletion
        bool failed = false;
        bool operator==(const Call&) const = default;
    };

    // The recording client behind a client, or nullptr.
    static RecordingTaskFirestoreClient* of(const FirestoreClient& client);
    // That of the current `firestoreClient` dependency.
    static RecordingTaskFirestoreClient* current();

    QCoro::Task<> saveTask(TaskDo task) override;
    QCoro::Task<> deleteTask(QString id) override;
    // The pull and the listener do nothing here and give nothing.
    QCoro::Task<QList<TaskDo>> fetchTasks() override;
    QCoro::Task<> syncTasks() override;
    QCoro::Task<> addListener() override;
    void removeListener() override {}

    // The next saveTask throws `error` (queued errors are used in order).
    void failNextSave(std::exception_ptr error);

    QList<Call> calls() const;
    QList<TaskDo> savedTasks() const;
    QStringList deletedIDs() const;

private:
    mutable std::mutex m_mutex;
    QList<Call> m_calls;
    QList<std::exception_ptr> m_errors;
};
