/*
 * Moves projects between the app and their collection, encrypting them before a save and
 * decrypting them after a read. Saving, fetching and listening depend on the `cloudSync` setting
 * and need the recovery code to handle a project's texts. A fetch leaves its snapshot in m_pulled;
 * once that is marked as applied, the next addListener takes it as its starting point. The order
 * is therefore fetch, apply, listen, and a listener added without an applied read starts with no
 * snapshot.
 */
#include "Data/Cloud/LiveProjectFirestoreClient.h"

#include "Data/Cloud/DocumentCoding.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Models/BuiltInRecords.h"
#include "Models/SharedKeys.h"

namespace {

const QString projectsCollection = QStringLiteral("projects");

const DocumentCoding::Keys& keys()
{
    // Built on the first call and shared from then on. encode and decode must use the same keys,
    // or a saved project would not be read back the way it was written.
    static const DocumentCoding::Keys keys{{}, {QStringLiteral("tasks")}};
    return keys;
}

void printDecryptionFailure(const std::exception& error, const QString& id)
{
    // Names the project by id and leaves its texts out of the log.
    printLine(QStringLiteral("Error decrypting project: ") + describeError(error) + QStringLiteral("\nProject id: ") + id);
}

} // namespace

LiveProjectFirestoreClient::LiveProjectFirestoreClient(LiveDocuments documents) : m_documents(std::move(documents)) {}

cloud::FieldMap LiveProjectFirestoreClient::encode(const Project& project)
{
    return DocumentCoding::encode(project.toJson().toObject(), keys());
}

Project LiveProjectFirestoreClient::decode(const cloud::FieldMap& fields)
{
    return Project::fromJson(DocumentCoding::decode(fields, keys()));
}

QCoro::Task<> LiveProjectFirestoreClient::saveProject(Project project)
{
    // Returns quietly, so a caller cannot tell a skipped save from a finished one.
    if (builtin::isBuiltInProject(project.id) || !SharedKey::cloudSync().value())
        co_return;
    const QString owner = co_await m_documents.ownerID();
    Project copy = std::move(project);
    // Fetches and listeners filter on this field; a project saved without the owner's id would not
    // be found again.
    copy.userID = owner;
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    // Thrown before anything is written, so a project does not reach the store unencrypted for
    // want of a code.
    if (!code)
        throw FirestoreError(FirestoreError::noRecoveryCode);
    copy.encrypt(*code); // a project already encrypted is written as it is
    co_await m_documents.store()->setDocument(projectsCollection, copy.id, encode(copy));
}

QCoro::Task<> LiveProjectFirestoreClient::deleteProject(QString id)
{
    if (builtin::isBuiltInProject(id) || !SharedKey::cloudSync().value())
        co_return;
    // The sign-in check is inside the try as well, so deleting while signed out prints a line
    // instead of throwing.
    try {
        co_await m_documents.ownerID();
        // By its own path: the server lets only the owner delete it, and the
        // deletion waits in the outbox while offline.
        co_await m_documents.store()->deleteDocument(projectsCollection, id);
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Error deleting project: ") + describeError(error));
    }
}

QCoro::Task<QList<Project>> LiveProjectFirestoreClient::fetchProjects()
{
    QList<Project> projects;
    if (!SharedKey::cloudSync().value())
        co_return projects;
    // Cleared before the first wait: if this fetch throws, a listener cannot start from an older
    // read.
    m_pulled = PulledReads(); // only what this read finds may be applied
    const QString owner = co_await m_documents.ownerID();
    cloud::QuerySnapshot snapshot = co_await m_documents.store()->getDocuments(
        LiveDocuments::ownQuery(projectsCollection, owner));
    // Decoding is strict where decryption below is lenient: one document that cannot be decoded
    // fails the whole fetch.
    for (const cloud::Document& document : snapshot.documents)
        projects.append(decode(document.fields));
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    if (!code)
        throw FirestoreError(FirestoreError::noRecoveryCode);
    for (Project& project : projects) {
        try {
            project.decrypt(*code);
        } catch (const std::exception& error) {
            // Kept as stored: its texts stay encrypted.
            printDecryptionFailure(error, project.id);
        }
    }
    // Reached on success alone. The snapshot is moved last because the loop above still reads its
    // documents.
    m_pulled.read(PulledRead{std::move(snapshot), owner});
    co_return projects;
}

Registration LiveProjectFirestoreClient::addListener(ChangeHandler<Project> handler)
{
    // With syncing off there is no handle at all, so callers must expect a null registration.
    if (!SharedKey::cloudSync().value())
        return nullptr;
    auto convert = [handler](const cloud::DocumentChange& change, const std::optional<QString>& code) {
        using Kind = DocumentChange<Project>::Kind;
        Project project;
        try {
            project = decode(change.document.fields);
        } catch (const std::exception&) {
            if (change.kind != cloud::DocumentChange::Kind::removed)
                return;
        }
        if (change.kind == cloud::DocumentChange::Kind::removed) {
            // Only the document's id matters to a removal.
            project.id = change.document.id;
            printLine(QStringLiteral("Deleted project: ") + project.id);
            handler(DocumentChange<Project>{Kind::removed, project});
            return;
        }
        // Without a code, or when the project is not marked as encrypted, the change is dropped
        // and the handler hears nothing of it.
        if (!code || !project.isEncrypted)
            return;
        try {
            project.decrypt(*code);
        } catch (const std::exception& error) {
            // Unlike in fetchProjects, a project that does not decrypt is not handed on, so the
            // receiver keeps what it had.
            printDecryptionFailure(error, project.id);
            return;
        }
        const Kind kind = change.kind == cloud::DocumentChange::Kind::added ? Kind::added : Kind::modified;
        printLine((kind == Kind::added ? QStringLiteral("New project: ") : QStringLiteral("Modified project: "))
                  + project.id);
        handler(DocumentChange<Project>{kind, project});
    };
    // take() empties the kept read: after one applied fetch the first listener starts from its
    // snapshot and a second one gets none. The final true lets changes through for documents that
    // still have writes of ours pending.
    return m_documents.listen(projectsCollection, std::move(convert), QStringLiteral("Error fetching projects: "), true,
                              m_pulled.take(), true);
}
