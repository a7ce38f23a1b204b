/*
 * Stands in for the cloud in tests by noting calls instead of sending them. The save and delete
 * methods all funnel into record, which consumes a queued error if there is one and appends the
 * call. A single mutex guards both the list of calls and the queue of errors.
 * recordingFirestoreClient puts one instance in five places of a client, and `of` gets it back for
 * inspection.
 */
#include "Data/Cloud/RecordingDocuments.h"

#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/RecordingTaskFirestoreClient.h"

RecordingDocuments* RecordingDocuments::of(const FirestoreClient& client)
{
    // The area slot is enough to find it, since recordingFirestoreClient puts the same object in
    // the others. A different kind of client there gives nullptr.
    return dynamic_cast<RecordingDocuments*>(client.areaClient.get());
}

QCoro::Task<> RecordingDocuments::record(QString collection, Call::Kind kind, QString id, QJsonValue value,
                                         bool mayThrow)
{
    std::exception_ptr error;
    {
        std::lock_guard lock(m_mutex);
        // Takes the oldest error queued for this collection and leaves the rest in order. With
        // projects:e1, areas:e2, projects:e3 queued, a call on "areas" removes e2, and the next on
        // "projects" gets e1.
        for (qsizetype i = 0; i < m_errors.size(); ++i) {
            if (m_errors.at(i).first == collection) {
                error = m_errors.takeAt(i).second;
                break;
            }
        }
        // Recorded before the throw, so a failing call is listed too. It is marked failed even if
        // mayThrow is false and the caller sees no error.
        m_calls.append({collection, kind, std::move(id), std::move(value), error != nullptr});
    }
    if (error && mayThrow)
        std::rethrow_exception(error);
    co_return;
}

QCoro::Task<> RecordingDocuments::saveSection(ProjectSection section)
{
    const QString id = section.id;
    return record(QStringLiteral("projectSections"), Call::Kind::save, id, section.toJson(), true);
}

QCoro::Task<> RecordingDocuments::deleteSection(QString id)
{
    return record(QStringLiteral("projectSections"), Call::Kind::remove, std::move(id), QJsonValue(), false);
}

QCoro::Task<> RecordingDocuments::saveProject(Project project)
{
    const QString id = project.id;
    return record(QStringLiteral("projects"), Call::Kind::save, id, project.toJson(), true);
}

QCoro::Task<> RecordingDocuments::deleteProject(QString id)
{
    return record(QStringLiteral("projects"), Call::Kind::remove, std::move(id), QJsonValue(), false);
}

QCoro::Task<> RecordingDocuments::saveArea(Area area)
{
    const QString id = area.id;
    return record(QStringLiteral("areas"), Call::Kind::save, id, area.toJson(), true);
}

QCoro::Task<> RecordingDocuments::deleteArea(QString id)
{
    return record(QStringLiteral("areas"), Call::Kind::remove, std::move(id), QJsonValue(), false);
}

QCoro::Task<> RecordingDocuments::savePetStore(PetStore petStore)
{
    const QString id = petStore.id;
    return record(QStringLiteral("petStores"), Call::Kind::save, id, petStore.toJson(), true);
}

QCoro::Task<> RecordingDocuments::deletePetStore(QString id)
{
    // Unlike the other deletions, this one passes true and so throws a queued error.
    return record(QStringLiteral("petStores"), Call::Kind::remove, std::move(id), QJsonValue(), true);
}

QCoro::Task<> RecordingDocuments::saveUserInfo(UserInfo userInfo)
{
    const QString id = userInfo.id;
    return record(QStringLiteral("users"), Call::Kind::save, id, userInfo.toJson(), true);
}

void RecordingDocuments::failNext(const QString& collection, std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    m_errors.append({collection, std::move(error)});
}

QList<RecordingDocuments::Call> RecordingDocuments::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QList<RecordingDocuments::Call> RecordingDocuments::calls(const QString& collection) const
{
    std::lock_guard lock(m_mutex);
    QList<Call> result;
    for (const Call& call : m_calls)
        if (call.collection == collection)
            result.append(call);
    return result;
}

QStringList RecordingDocuments::savedIDs(const QString& collection) const
{
    // No lock is taken here: calls(collection) locks the mutex itself, and std::mutex cannot be
    // locked twice by one thread. An id saved twice appears twice.
    QStringList ids;
    for (const Call& call : calls(collection))
        if (call.kind == Call::Kind::save && !call.failed)
            ids.append(call.id);
    return ids;
}

QStringList RecordingDocuments::deletedIDs(const QString& collection) const
{
    QStringList ids;
    // Failed deletions count here, whereas savedIDs leaves failed saves out.
    for (const Call& call : calls(collection))
        if (call.kind == Call::Kind::remove)
            ids.append(call.id);
    return ids;
}

void RecordingDocuments::clear()
{
    std::lock_guard lock(m_mutex);
    // Only the calls are forgotten; errors still queued by failNext hit later calls.
    m_calls.clear();
}

std::shared_ptr<FirestoreClient> recordingFirestoreClient()
{
    auto documents = std::make_shared<RecordingDocuments>();
    return std::make_shared<FirestoreClient>(std::make_shared<RecordingTaskFirestoreClient>(), documents, documents,
                                             documents, documents, documents);
}
