#include "Data/Cloud/TaskFirestoreClient.h"

#include "Arch/Dependencies.h"

TaskFirestoreClientError::TaskFirestoreClientError(Case which)
    : std::runtime_error("No recovery code found"), m_case(which)
{
}

TaskFirestoreClientError::TaskFirestoreClientError(Case which, const QString& message)
    : std::runtime_error(message.toStdString()), m_case(which)
{
}

QCoro::Task<> UnimplementedTaskFirestoreClient::saveTask(TaskDo)
{
    arch::unimplemented(QStringLiteral("firestoreClient.taskClient.saveTask"));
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
