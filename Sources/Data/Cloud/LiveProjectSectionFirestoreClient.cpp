/*
 * Moves project sections between the app and their collection, encrypted on the way out and
 * decrypted on the way in, while `cloudSync` is on. A fetch is all or nothing: a section that
 * fails to decode or decrypt ends it, and then no snapshot is kept. After a successful fetch the
 * snapshot waits in m_pulled until it is marked as applied, and the next addListener starts from
 * it. Listener changes are handled one by one, so there a bad section is skipped and the others
 * still arrive.
 */
#include "Data/Cloud/LiveProjectSectionFirestoreClient.h"

#include "Data/Cloud/DocumentCoding.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Models/SharedKeys.h"

namespace {
const QString sectionsCollection = QStringLiteral("projectSections");
const DocumentCoding::Keys& keys()
{
    // One instance serves encode and decode; a key changed for one side alone would break reading
    // back what was saved.
    static const DocumentCoding::Keys keys{{}, {QStringLiteral("tasks")}};
    return keys;
}
} // namespace

LiveProjectSectionFirestoreClient::LiveProjectSectionFirestoreClient(LiveDocuments documents)
    : m_documents(std::move(documents))
{
}

cloud::FieldMap LiveProjectSectionFirestoreClient::encode(const ProjectSection& section)
{
    return DocumentCoding::encode(section.toJson().toObject(), keys());
}

ProjectSection LiveProjectSectionFirestoreClient::decode(const cloud::FieldMap& fields)
{
    return ProjectSection::fromJson(DocumentCoding::decode(fields, keys()));
}

QCoro::Task<> LiveProjectSectionFirestoreClient::saveSection(ProjectSection section)
{
    // A save with syncing off ends without an error and is not queued here for later.
    if (!SharedKey::cloudSync().value())
        co_return;
    const QString owner = co_await m_documents.ownerID();
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    // Checked before the section is touched or sent, so a missing code leaves the stored document
    // as it was.
    if (!code)
        throw FirestoreError(FirestoreError::noRecoveryCode);
    ProjectSection copy = std::move(section);
    // The owner's id has to be in the document, since ownQuery selects by it.
    copy.userID = owner;
    copy.encrypt(*code); // a section already encrypted stays as it is
    // Encoding comes after encrypt, so the fields sent are those of the encrypted copy.
    co_await m_documents.store()->setDocument(sectionsCollection, copy.id, encode(copy));
}

QCoro::Task<> LiveProjectSectionFirestoreClient::deleteSection(QString id)
{
    if (!SharedKey::cloudSync().value())
        co_return;
    // Errors end here as a printed line, including the one for nobody being signed in; the caller
    // sees a normal return either way.
    try {
        co_await m_documents.ownerID();
        // By its own path: the server lets only the owner delete it, and the
        // deletion waits in the outbox while offline.
        co_await m_documents.store()->deleteDocument(sectionsCollection, id);
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Error deleting project section: ") + describeError(error));
    }
}

QCoro::Task<QList<ProjectSection>> LiveProjectSectionFirestoreClient::fetchSections()
{
    QList<ProjectSection> sections;
    if (!SharedKey::cloudSync().value())
        co_return sections;
    // Drops both a read waiting to be applied and one already applied, so a fetch that throws
    // leaves nothing for a listener to start from.
    m_pulled = PulledReads(); // only what this read finds may be applied
    const QString owner = co_await m_documents.ownerID();
    cloud::QuerySnapshot snapshot = co_await m_documents.store()->getDocuments(
        LiveDocuments::ownQuery(sectionsCollection, owner));
    for (const cloud::Document& document : snapshot.documents)
        sections.append(decode(document.fields));
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    // Thrown even when the owner has no sections, because the code is checked before the list is
    // looked at.
    if (!code)
        throw FirestoreError(FirestoreError::noRecoveryCode);
    for (ProjectSection& section : sections)
        section.decrypt(*code); // the first failure fails the fetch
    // The snapshot holds the documents as stored, still encrypted; the decrypted sections are
    // returned separately. The owner goes with it so that attach can refuse it for another user.
    m_pulled.read(PulledRead{std::move(snapshot), owner});
    co_return sections;
}

Registration LiveProjectSectionFirestoreClient::addListener(ChangeHandler<ProjectSection> handler)
{
    if (!SharedKey::cloudSync().value())
        return nullptr;
    auto convert = [handler](const cloud::DocumentChange& change, const std::optional<QString>& code) {
        using Kind = DocumentChange<ProjectSection>::Kind;
        ProjectSection section;
        try {
            section = decode(change.document.fields);
        } catch (const std::exception&) {
            // A section that cannot be decoded is skipped unless it was removed; a removal needs
            // no fields.
            if (change.kind != cloud::DocumentChange::Kind::removed)
                return;
        }
        if (change.kind == cloud::DocumentChange::Kind::removed) {
            // Only the document's id matters to a removal.
            section.id = change.document.id;
            handler(DocumentChange<ProjectSection>{Kind::removed, section});
            return;
        }
        // Sections not marked as encrypted are skipped here, as are all added or modified ones
        // while no code is known.
        if (!code || !section.isEncrypted)
            return;
        try {
            section.decrypt(*code);
        } catch (const std::exception& error) {
            printLine(QStringLiteral("Error decrypting section: ") + describeError(error) + QStringLiteral("\nSection id: ") + section.id);
            // Skips this section alone, where the same failure in fetchSections would end the
            // whole fetch.
            return;
        }
        const Kind kind = change.kind == cloud::DocumentChange::Kind::added ? Kind::added : Kind::modified;
        printLine((kind == Kind::added ? QStringLiteral("New section: ") : QStringLiteral("Modified section: ")) + section.id);
        handler(DocumentChange<ProjectSection>{kind, section});
    };
    // An applied read is used up by this call, so a later listener needs a new fetch and apply to
    // start from a snapshot. Without one the store gets no starting point.
    return m_documents.listen(sectionsCollection, std::move(convert), QStringLiteral("Error fetching sections: "), true,
                              m_pulled.take(), true);
}
