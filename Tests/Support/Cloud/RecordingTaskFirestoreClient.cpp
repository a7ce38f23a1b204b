/*
 * Logs task saves and deletions for tests and sends nothing anywhere. saveTask takes the oldest
 * queued error, logs the call with its outcome and only then throws; savedTasks and deletedIDs
 * filter that one log, so both keep the order of the calls. One mutex guards the log and the error
 * queue.
 */
#include "Support/Cloud/RecordingTaskFirestoreClient.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/FirestoreClient.h"

RecordingTaskFirestoreClient* RecordingTaskFirestoreClient::of(const FirestoreClient& client)
{
    return dynamic_cast<RecordingTaskFirestoreClient*>(client.taskClient.get());
}

RecordingTaskFirestoreClient* RecordingTaskFirestoreClient::current()
{
    const auto client = arch::dependency<FirestoreClientProvider>();
    return client ? of(*client) : nullptr;
}

QCoro::Task<> RecordingTaskFirestoreClient::saveTask(TaskDo task)
{
    std::exception_ptr error;
    {
        std::lock_guard lock(m_mutex);
        if (!m_errors.isEmpty())
            error = m_errors.takeFirst();
        // Copied out before the task is moved into the call.
        const QString id = task.id;
        m_calls.append({Call::Kind::save, id, std::move(task), error != nullptr});
    }
    // Thrown after the call is logged and the lock released, so calls shows the failed save with
    // failed set, while savedTasks leaves it out.
    if (error)
        std::rethrow_exception(error);
    co_return;
}

QCoro::Task<> RecordingTaskFirestoreClient::deleteTask(QString id)
{
    {
        std::lock_guard lock(m_mutex);
        // Does not touch the error queue: an error queued before a deletion waits for the next
        // saveTask.
        m_calls.append({Call::Kind::remove, std::move(id), TaskDo(), false});
    }
    co_return;
}

void RecordingTaskFirestoreClient::failNextSave(std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    m_errors.append(std::move(error));
}

QList<RecordingTaskFirestoreClient::Call> RecordingTaskFirestoreClient::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QList<TaskDo> RecordingTaskFirestoreClient::savedTasks() const
{
    std::lock_guard lock(m_mutex);
    QList<TaskDo> tasks;
    for (const Call& call : m_calls) {
        if (call.kind == Call::Kind::save && !call.failed)
            tasks.append(call.task);
    }
    return tasks;
}

QStringList RecordingTaskFirestoreClient::deletedIDs() const
{
    std::lock_guard lock(m_mutex);
    QStringList ids;
    for (const Call& call : m_calls) {
        if (call.kind == Call::Kind::remove)
            ids.append(call.id);
    }
    return ids;
}

QCoro::Task<QList<TaskDo>> RecordingTaskFirestoreClient::fetchTasks()
{
    // Empty even after saves, because the log is not read back as stored tasks.
    co_return QList<TaskDo>();
}

QCoro::Task<> RecordingTaskFirestoreClient::syncTasks()
{
    co_return;
}

QCoro::Task<> RecordingTaskFirestoreClient::addListener()
{
    co_return;
}
