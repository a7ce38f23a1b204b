/*
 * Implements save, remove, fetch and listen once for several collections, with a traits type
 * supplying the collection's name, its coding keys, the ids it leaves alone and its messages.
 * Records are encrypted on the way out and decrypted on the way in, using the owner and recovery
 * code that m_documents gives. Fetch and listen are linked by m_pulled: a completed fetch fills it
 * and the next listen takes it. The template bodies live here, so each traits type must be
 * instantiated below to be usable elsewhere.
 */
#include "Data/Cloud/LiveCollectionClient.h"

#include "Data/LocalStore/Database/Failure.h"
#include "Models/BuiltInRecords.h"
#include "Models/SharedKeys.h"
#include "Platform/Log/Log.h"

VELBIN_LOG_CATEGORY(lcAreaClient, "AreaFirestoreClient")

template <typename Traits>
cloud::FieldMap LiveCollection<Traits>::encode(const Value& value)
{
    return DocumentCoding::encode(value.toJson().toObject(), Traits::keys());
}

template <typename Traits>
typename LiveCollection<Traits>::Value LiveCollection<Traits>::decode(const cloud::FieldMap& fields)
{
    return Value::fromJson(DocumentCoding::decode(fields, Traits::keys()));
}

// Throws when there is no recovery code, before anything is written, so a record is never stored
// in plain text for want of one. Ids that the traits exclude return quietly, as does a call with
// sync off.
template <typename Traits>
QCoro::Task<> LiveCollection<Traits>::save(Value value)
{
    if (!SharedKey::cloudSync().value() || Traits::neverSaved(value.id))
        co_return;
    const QString owner = co_await m_documents.ownerID();
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    if (!code)
        throw FirestoreError(FirestoreError::noRecoveryCode);
    // The owner is overwritten before encoding, so a record that came with another user's id is
    // stored under the current one. Encryption must also precede encode, which copies the fields
    // as they are at that moment.
    Value copy = std::move(value);
    copy.userID = owner;
    copy.encrypt(*code); // a record already encrypted stays as it is
    co_await m_documents.store()->setDocument(Traits::collection(), copy.id, encode(copy));
}

// Failures end in Traits::deleteFailed and are not thrown, so the caller cannot tell a failed
// deletion from a finished one.
template <typename Traits>
QCoro::Task<> LiveCollection<Traits>::remove(QString id)
{
    if (!SharedKey::cloudSync().value() || Traits::neverDeleted(id))
        co_return;
    try {
        // Awaited for its failure alone: if it throws, deleteDocument is not called.
        co_await m_documents.ownerID();
        // By its own path: the server lets only the owner delete it, and the
        // deletion waits in the outbox while offline.
        co_await m_documents.store()->deleteDocument(Traits::collection(), id);
    } catch (const std::exception& error) {
        Traits::deleteFailed(error);
    }
}

// Reads the owner's records in one query, decodes them all, then decrypts them in place. A record
// that does not decode fails the fetch for every collection; `keepsUndecryptable` softens
// decryption failures only.
template <typename Traits>
QCoro::Task<QList<typename LiveCollection<Traits>::Value>> LiveCollection<Traits>::fetch()
{
    QList<Value> values;
    if (!SharedKey::cloudSync().value())
        co_return values;
    // Cleared before the first await, so a fetch that fails midway leaves no record of an earlier
    // one for listen to take.
    m_pulled = PulledReads(); // only what this read finds may be applied
    const QString owner = co_await m_documents.ownerID();
    cloud::QuerySnapshot snapshot
        = co_await m_documents.store()->getDocuments(LiveDocuments::ownQuery(Traits::collection(), owner));
    for (const cloud::Document& document : snapshot.documents)
        values.append(decode(document.fields));
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    if (!code) {
        Traits::noCode();
        throw FirestoreError(FirestoreError::noRecoveryCode);
    }
    for (Value& value : values) {
        // Chosen at compile time for each collection. If the second of three records does not
        // decrypt, a collection that keeps such records returns all three, the second as stored;
        // otherwise the exception leaves the fetch and none is returned.
        if constexpr (Traits::keepsUndecryptable) {
            try {
                value.decrypt(*code);
            } catch (const std::exception& error) {
                // Kept as stored: its texts stay encrypted.
                Traits::decryptFailed(error, value.id);
            }
        } else {
            value.decrypt(*code); // the first failure fails the fetch
        }
    }
    // Last on purpose: the snapshot is recorded only after the values are ready, and moving it
    // earlier would empty the documents the loop above reads.
    m_pulled.read(PulledRead{std::move(snapshot), owner});
    co_return values;
}

// Gives a null registration while sync is off, so callers must test it before use. Otherwise each
// document change passes through `convert`, which either calls the handler once or drops the
// change.
template <typename Traits>
Registration LiveCollection<Traits>::listen(ChangeHandler<Value> handler)
{
    if (!SharedKey::cloudSync().value())
        return nullptr;
    auto convert = [handler](const cloud::DocumentChange& change, const std::optional<QString>& code) {
        Value value;
        try {
            // On failure `value` keeps its default state, which is enough for a removal because
            // its id is filled in below. An added or modified document that does not decode is
            // skipped without a message.
            value = decode(change.document.fields);
        } catch (const std::exception&) {
            if (change.kind != cloud::DocumentChange::Kind::removed)
                return;
        }
        if (change.kind == cloud::DocumentChange::Kind::removed) {
            // Only the document's id matters to a removal.
            value.id = change.document.id;
            Traits::changed(Kind::removed, value.id);
            handler(DocumentChange<Value>{Kind::removed, value});
            return;
        }
        // Removals have already returned, so they need no code. Other changes are dropped when
        // there is no code or the record is not marked as encrypted.
        if (!code || !value.isEncrypted)
            return;
        try {
            value.decrypt(*code);
        } catch (const std::exception& error) {
            Traits::decryptFailed(error, value.id);
            // Unlike fetch, which may keep such a record, a change that does not decrypt never
            // reaches the handler.
            return;
        }
        // Whatever is neither removed nor added counts as modified.
        const Kind kind = change.kind == cloud::DocumentChange::Kind::added ? Kind::added : Kind::modified;
        Traits::changed(kind, value.id);
        handler(DocumentChange<Value>{kind, value});
    };
    return m_documents.listen(Traits::collection(), std::move(convert), Traits::fetchErrorPrefix(), true,
                              m_pulled.take(), true);
}

// A new collection needs its own line here, or its users fail to link.
template class LiveCollection<AreaDocuments>;
template class LiveCollection<ProjectDocuments>;
template class LiveCollection<SectionDocuments>;

namespace {

// Shared by projects and sections. The first list, for dates, is empty and the second names
// "tasks", so each item of that array is coded as a task document; `omitNulls` keeps its default
// of true. The static lets a reference be returned.
const DocumentCoding::Keys& taskArrayKeys()
{
    static const DocumentCoding::Keys keys{{}, {QStringLiteral("tasks")}};
    return keys;
}

} // namespace

QString AreaDocuments::collection() { return QStringLiteral("areas"); }

const DocumentCoding::Keys& AreaDocuments::keys()
{
    static const DocumentCoding::Keys keys;
    return keys;
}

// Keeps the in-memory "no area" entry out of the cloud: save returns before asking for the owner
// or the code.
bool AreaDocuments::neverSaved(const QString& id) { return id == builtin::noAreaID; }

QString AreaDocuments::fetchErrorPrefix() { return QStringLiteral("Error fetching areas: "); }

void AreaDocuments::noCode() { qCCritical(lcAreaClient) << "Error decrypting areas: no recovery code"; }

void AreaDocuments::deleteFailed(const std::exception& error)
{
    qCCritical(lcAreaClient).noquote() << "Error deleting area:" << describeError(error);
}

void AreaDocuments::decryptFailed(const std::exception& error, const QString& id)
{
    qCCritical(lcAreaClient).noquote() << "Error decrypting area:" << describeError(error) << "Area id:" << id;
}

QString ProjectDocuments::collection() { return QStringLiteral("projects"); }

const DocumentCoding::Keys& ProjectDocuments::keys() { return taskArrayKeys(); }

// Built-in projects are matched by id, so a change made to one is not uploaded by save.
bool ProjectDocuments::neverSaved(const QString& id) { return builtin::isBuiltInProject(id); }

QString ProjectDocuments::fetchErrorPrefix() { return QStringLiteral("Error fetching projects: "); }

void ProjectDocuments::deleteFailed(const std::exception& error)
{
    printLine(QStringLiteral("Error deleting project: ") + describeError(error));
}

void ProjectDocuments::decryptFailed(const std::exception& error, const QString& id)
{
    printLine(QStringLiteral("Error decrypting project: ") + describeError(error) + QStringLiteral("\nProject id: ") + id);
}

// Called by listen just before the handler, so the line is printed even if the handler then fails.
void ProjectDocuments::changed(DocumentChange<Project>::Kind kind, const QString& id)
{
    using Kind = DocumentChange<Project>::Kind;
    const QString what = kind == Kind::removed ? QStringLiteral("Deleted project: ")
        : kind == Kind::added                  ? QStringLiteral("New project: ")
                                               : QStringLiteral("Modified project: ");
    printLine(what + id);
}

QString SectionDocuments::collection() { return QStringLiteral("projectSections"); }

const DocumentCoding::Keys& SectionDocuments::keys() { return taskArrayKeys(); }

QString SectionDocuments::fetchErrorPrefix() { return QStringLiteral("Error fetching sections: "); }

void SectionDocuments::deleteFailed(const std::exception& error)
{
    printLine(QStringLiteral("Error deleting project section: ") + describeError(error));
}

void SectionDocuments::decryptFailed(const std::exception& error, const QString& id)
{
    printLine(QStringLiteral("Error decrypting section: ") + describeError(error) + QStringLiteral("\nSection id: ") + id);
}

// A removal prints nothing here, unlike for projects.
void SectionDocuments::changed(DocumentChange<ProjectSection>::Kind kind, const QString& id)
{
    using Kind = DocumentChange<ProjectSection>::Kind;
    if (kind != Kind::removed)
        printLine((kind == Kind::added ? QStringLiteral("New section: ") : QStringLiteral("Modified section: ")) + id);
}
