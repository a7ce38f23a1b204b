/*
 * Gives task cloud clients their shared groundwork: an error type, a local step run in its own
 * write on the store, and a save that follows such a step. saveTaskAlong awaits runLocalStep first
 * and goes on to the client's own saveTask only when the step gave true. The test client reports
 * each call through arch::unimplemented and then simply finishes, with an empty list where tasks
 * are asked for.
 */
#include "Data/Cloud/TaskFirestoreClient.h"

#include "Arch/Dependencies.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Database/StoreOps.h"

TaskFirestoreClientError::TaskFirestoreClientError(Case which)
    : std::runtime_error("No recovery code found"), m_case(which)
{
}

TaskFirestoreClientError::TaskFirestoreClientError(Case which, const QString& message)
    : std::runtime_error(message.toStdString()), m_case(which)
{
}

namespace {

// Built outside a coroutine frame: only the future crosses into one.
QFuture<bool> runStep(ModelActorDatabase& database, TaskFirestoreClient::LocalStep local)
{
    return database.run<bool>(
        [local = std::move(local)](sql::Connection& c) { return storeops::write(c, [&] { return local(c); }); });
}

} // namespace

QCoro::Task<bool> TaskFirestoreClient::runLocalStep(std::shared_ptr<ModelActorDatabase> database, LocalStep local)
{
    // The pointer is held by value in this coroutine, which keeps the database alive until the
    // awaited step has ended.
    co_return co_await ModelActorDatabase::awaited(runStep(*database, std::move(local)));
}

QCoro::Task<bool> TaskFirestoreClient::saveTaskAlong(TaskDo task, std::shared_ptr<ModelActorDatabase> database,
                                                     LocalStep local, std::function<void()> onStored)
{
    // A false from the step ends the call before onStored and saveTask; an exception from it
    // leaves from here likewise.
    const bool save = co_await runLocalStep(std::move(database), std::move(local));
    if (!save)
        co_return false;
    if (onStored)
        onStored();
    co_await saveTask(std::move(task));
    co_return true;
}

QCoro::Task<> UnimplementedTaskFirestoreClient::saveTask(TaskDo)
{
    arch::unimplemented(QStringLiteral("firestoreClient.taskClient.saveTask"));
    // Without a co_return the body would not be a coroutine and would have no task to give back.
    co_return;
}

QCoro::Task<> UnimplementedTaskFirestoreClient::deleteTask(QString)
{
    arch::unimplemented(QStringLiteral("firestoreClient.taskClient.deleteTask"));
    co_return;
}

QCoro::Task<QList<TaskDo>> UnimplementedTaskFirestoreClient::fetchTasks()
{
    arch::unimplemented(QStringLiteral("firestoreClient.taskClient.fetchTasks"));
    co_return QList<TaskDo>();
}

QCoro::Task<> UnimplementedTaskFirestoreClient::syncTasks()
{
    arch::unimplemented(QStringLiteral("firestoreClient.taskClient.syncTasks"));
    co_return;
}

QCoro::Task<> UnimplementedTaskFirestoreClient::addListener()
{
    arch::unimplemented(QStringLiteral("firestoreClient.taskClient.addListener"));
    co_return;
}

void UnimplementedTaskFirestoreClient::removeListener()
{
    arch::unimplemented(QStringLiteral("firestoreClient.taskClient.removeListener"));
}
