#include "Data/Cloud/LiveTaskFirestoreClient.h"

#include "Data/Cloud/TaskDocument.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Tasks/TaskDatabase.h"
#include "Models/SharedKeys.h"

#include <QHash>

namespace {

const QString tasksCollection = QStringLiteral("tasks");

bool cloudSyncIsOn()
{
    return SharedKey::cloudSync().value();
}

QString describe(const std::exception& error)
{
    if (const auto* coded = dynamic_cast<const CodedError*>(&error))
        return coded->localizedDescription();
    return QString::fromUtf8(error.what());
}

void printDecryptionFailure(const std::exception& error, const QString& id)
{
    printLine(QStringLiteral("Error decrypting task: ") + describe(error) + QStringLiteral("\nTask id: ") + id);
}

} // namespace

LiveTaskFirestoreClient::LiveTaskFirestoreClient(std::shared_ptr<cloud::DocumentStore> store, CloudAccount account,
                                                 LocalTasks localTasks)
    : m_store(std::move(store)), m_account(std::move(account)), m_localTasks(std::move(localTasks))
{
}

LiveTaskFirestoreClient::~LiveTaskFirestoreClient()
{
    removeListener();
}

QCoro::Task<QString> LiveTaskFirestoreClient::ownerID()
{
    cloud::CloudCredentials credentials;
    if (m_account.credentials)
        credentials = co_await m_account.credentials(false);
    if (!credentials.isValid())
        throw cloud::DocumentStoreError(cloud::DocumentStoreError::Code::notSignedIn,
                                        QStringLiteral("Nobody is signed in; nothing was sent."));
    co_return credentials.userID;
}

QCoro::Task<> LiveTaskFirestoreClient::saveTask(TaskDo task)
{
    if (!cloudSyncIsOn())
        co_return;
    const QString owner = co_await ownerID();
    TaskDo copy = std::move(task);
    copy.userID = owner;
    const std::optional<QString> code = m_account.recoveryCode ? co_await m_account.recoveryCode() : std::nullopt;
    if (!code)
        throw TaskFirestoreClientError();
    if (!copy.isEncrypted)
        copy.encrypt(*code); // both fields or neither; the caller's value keeps its text
    cloud::FieldMap fields = TaskDocument::encode(copy);
    co_await m_store->setDocument(tasksCollection, copy.id, std::move(fields));
}

QCoro::Task<> LiveTaskFirestoreClient::deleteTask(QString id)
{
    if (!cloudSyncIsOn())
        co_return;
    try {
        co_await ownerID();
        // By the document id, which is the task id: the delete waits in the
        // outbox while offline instead of needing a query first.
        co_await m_store->deleteDocument(tasksCollection, id);
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Error deleting task: ") + describe(error));
    }
}

QCoro::Task<LiveTaskFirestoreClient::Fetched> LiveTaskFirestoreClient::fetch()
{
    const QString owner = co_await ownerID();
    cloud::Query query{tasksCollection, {{QStringLiteral("userID"), cloud::FieldValue::fromText(owner)}}};
    const cloud::QuerySnapshot snapshot = co_await m_store->getDocuments(std::move(query));
    Fetched fetched;
    QList<TaskDo> decoded;
    for (const cloud::DocumentChange& change : snapshot.changes) {
        decoded.append(TaskDocument::decode(change.document.fields)); // the first failure is thrown
        if (change.hasPendingWrites)
            fetched.pending.insert(change.document.id);
    }
    const std::optional<QString> code = m_account.recoveryCode ? co_await m_account.recoveryCode() : std::nullopt;
    if (!code)
        throw TaskFirestoreClientError();
    for (TaskDo& task : decoded) {
        if (task.isEncrypted) {
            try {
                task.decrypt(*code);
            } catch (const std::exception& error) {
                printDecryptionFailure(error, task.id);
                fetched.undecryptable.insert(task.id);
                continue;
            }
        }
        fetched.tasks.append(std::move(task));
    }
    co_return fetched;
}

QCoro::Task<QList<TaskDo>> LiveTaskFirestoreClient::fetchTasks()
{
    if (!cloudSyncIsOn())
        co_return QList<TaskDo>();
    Fetched fetched = co_await fetch();
    co_return std::move(fetched.tasks);
}

QCoro::Task<> LiveTaskFirestoreClient::syncTasks()
{
    if (!cloudSyncIsOn())
        co_return;
    printLine(QStringLiteral("Task sync called"));
    const Fetched fetched = co_await fetch();
    QSet<QString> cloudIDs;
    for (const TaskDo& task : fetched.tasks)
        cloudIDs.insert(task.id);

    TaskDatabase taskDB = m_localTasks();
    const TaskDatabase::Tasks local = co_await taskDB.fetchAllTasks();
    for (const TaskDo& task : local) {
        if (cloudIDs.contains(task.id))
            continue;
        // A task the cloud does not show is deleted, unless a write of it
        // still waits in the outbox (the outbox, not the task's hadChanges
        // flag, knows what was not yet sent) or its document could not be
        // read: both stay.
        if (fetched.undecryptable.contains(task.id)) {
            printLine(QStringLiteral("Kept local task whose document cannot be decrypted: ") + task.id);
            continue;
        }
        if (fetched.pending.contains(task.id)) {
            printLine(QStringLiteral("Kept local task with unsent changes: ") + task.id);
            continue;
        }
        co_await taskDB.services().database->deleteTask(task.id);
        const QString id = task.id;
        SharedKey::allTasks().withLock([&id](TaskDatabase::Tasks& tasks) { tasks.remove(id); });
    }
    for (const TaskDo& task : fetched.tasks)
        co_await taskDB.saveTaskFromCloud(task);
    printLine(QStringLiteral("Task sync ended"));
}

QCoro::Task<> LiveTaskFirestoreClient::addListener()
{
    if (!cloudSyncIsOn())
        co_return;
    // One listener at a time: a second attachment replaces the first.
    removeListener();
    const QString owner = co_await ownerID();
    cloud::Query query{tasksCollection, {{QStringLiteral("userID"), cloud::FieldValue::fromText(owner)}}};
    auto onSnapshot = [this](cloud::QuerySnapshot snapshot) { return apply(std::move(snapshot)); };
    auto onError = [](const cloud::DocumentStoreError& error) {
        printLine(QStringLiteral("Error fetching tasks: ") + error.localizedDescription());
    };
    m_registration = m_store->addSnapshotListener(std::move(query), std::move(onSnapshot), std::move(onError));
}

void LiveTaskFirestoreClient::removeListener()
{
    if (m_registration) {
        m_registration->remove();
        m_registration.reset();
    }
}

QCoro::Task<> LiveTaskFirestoreClient::apply(cloud::QuerySnapshot snapshot)
{
    // The changes of a snapshot are applied one after another, in order; the
    // store awaits this before it polls again, so snapshots keep their order too.
    TaskDatabase taskDB = m_localTasks();
    for (const cloud::DocumentChange& change : snapshot.changes) {
        // An echo of a write of ours that the server has not yet accepted.
        if (change.hasPendingWrites)
            continue;
        TaskDo task;
        try {
            task = TaskDocument::decode(change.document.fields);
        } catch (const std::exception&) {
            printLine(QStringLiteral("Skipped a task document that does not decode: ") + change.document.id);
            continue;
        }
        const std::optional<QString> code = m_account.recoveryCode ? co_await m_account.recoveryCode() : std::nullopt;
        if (!code || !task.isEncrypted)
            continue;
        try {
            task.decrypt(*code);
            switch (change.kind) {
            case cloud::DocumentChange::Kind::added:
                printLine(QStringLiteral("New task: ") + task.id);
                co_await taskDB.saveTaskFromCloud(task);
                break;
            case cloud::DocumentChange::Kind::modified:
                printLine(QStringLiteral("Modified task: ") + task.id);
                co_await taskDB.saveTaskFromCloud(task);
                break;
            case cloud::DocumentChange::Kind::removed: {
                printLine(QStringLiteral("Deleted task: ") + task.id);
                co_await taskDB.services().database->deleteTask(task.id);
                const QString id = task.id;
                SharedKey::allTasks().withLock([&id](TaskDatabase::Tasks& tasks) { tasks.remove(id); });
                break;
            }
            }
        } catch (const std::exception& error) {
            printDecryptionFailure(error, task.id);
        }
    }
}
