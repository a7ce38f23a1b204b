#include "Data/Cloud/TaskFirestoreClient.h"

TaskFirestoreClientError::TaskFirestoreClientError(Case which)
    : std::runtime_error("No recovery code found"), m_case(which)
{
}

TaskFirestoreClientError::TaskFirestoreClientError(const QString& message)
    : std::runtime_error(message.toStdString()), m_case(Case::error)
{
}

QCoro::Task<> OfflineTaskFirestoreClient::saveTask(TaskDo)
{
    co_return;
}

QCoro::Task<> OfflineTaskFirestoreClient::deleteTask(QString)
{
    co_return;
}
