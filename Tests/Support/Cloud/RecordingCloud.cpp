/*
 * Makes a FirestoreClient over recording clients the current dependency, and reads the logged
 * calls back as typed values. task and documents point into client without owning it, so they are
 * valid only while client is alive.
 */
#include "Support/Cloud/RecordingCloud.h"

namespace TestSupport {

RecordingCloud::RecordingCloud() : client(recordingFirestoreClient())
{
    task = RecordingTaskFirestoreClient::of(*client);
    documents = RecordingDocuments::of(*client);
    const auto held = client;
    m_values = arch::derivedDependencies([held](arch::DependencyValues& values) { values.set<FirestoreClientProvider>(held); });
    m_scope = std::make_unique<arch::DependencyScope>(m_values);
}

// Members go in reverse order, so m_scope ends before m_values and client.
RecordingCloud::~RecordingCloud() = default;

QList<PetStore> RecordingCloud::petStoresSaved() const
{
    QList<PetStore> saved;
    for (const auto& call : documents->calls(QStringLiteral("petStores")))
        if (call.kind == RecordingDocuments::Call::Kind::save && !call.failed)
            saved.append(PetStore::fromJson(call.value));
    return saved;
}

QList<UserInfo> RecordingCloud::usersSaved() const
{
    QList<UserInfo> saved;
    // Gives the values as passed to saveUserInfo, not the merged documents of the store;
    // recoveryCode calls are skipped by their kind.
    for (const auto& call : documents->calls(QStringLiteral("users")))
        if (call.kind == RecordingDocuments::Call::Kind::save && !call.failed)
            saved.append(UserInfo::fromJson(call.value));
    return saved;
}

} // namespace TestSupport
