/*
 * Moves areas between the app's model and the "areas" collection, encrypting before a write and
 * decrypting after a read. Each operation first checks that cloud sync is on and otherwise does
 * nothing. A fetch records what it read in m_pulled, and addListener takes that record over, so
 * the fetch has to come first for the listener to start from it. Saving and fetching throw on
 * failure, while deleting only logs.
 */
#include "Data/Cloud/LiveAreaFirestoreClient.h"

#include "Data/Cloud/DocumentCoding.h"
#include "Models/BuiltInRecords.h"
#include "Models/SharedKeys.h"
#include "Platform/Log/Log.h"

VELBIN_LOG_CATEGORY(lcAreaClient, "AreaFirestoreClient")

namespace {
const QString areasCollection = QStringLiteral("areas");
}

LiveAreaFirestoreClient::LiveAreaFirestoreClient(LiveDocuments documents) : m_documents(std::move(documents)) {}

cloud::FieldMap LiveAreaFirestoreClient::encode(const Area& area)
{
    // Empty keys mean no dates and no task arrays; nulls are left out by default.
    return DocumentCoding::encode(area.toJson().toObject(), {});
}

Area LiveAreaFirestoreClient::decode(const cloud::FieldMap& fields)
{
    return Area::fromJson(DocumentCoding::decode(fields, {}));
}

QCoro::Task<> LiveAreaFirestoreClient::saveArea(Area area)
{
    if (!SharedKey::cloudSync().value() || area.id == builtin::noAreaID)
        co_return;
    const QString owner = co_await m_documents.ownerID();
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    if (!code)
        throw FirestoreError(FirestoreError::noRecoveryCode);
    // The owner is set from the signed-in account whatever the area carried, and encryption comes
    // before encode, so no plain title reaches the store.
    Area copy = std::move(area);
    copy.userID = owner;
    copy.encrypt(*code); // an area already encrypted stays as it is
    co_await m_documents.store()->setDocument(areasCollection, copy.id, encode(copy));
}

QCoro::Task<> LiveAreaFirestoreClient::deleteArea(QString id)
{
    if (!SharedKey::cloudSync().value())
        co_return;
    try {
        // The id itself is not used, but an exception here skips the deletion and ends in the log
        // below.
        co_await m_documents.ownerID();
        // By its own path: the server lets only the owner delete it, and the
        // deletion waits in the outbox while offline.
        co_await m_documents.store()->deleteDocument(areasCollection, id);
    } catch (const std::exception& error) {
        qCCritical(lcAreaClient).noquote() << "Error deleting area:" << describeError(error);
    }
}

QCoro::Task<QList<Area>> LiveAreaFirestoreClient::fetchAreas()
{
    QList<Area> areas;
    // An empty list thus also stands for sync being off, not only for a user without areas.
    if (!SharedKey::cloudSync().value())
        co_return areas;
    m_pulled = PulledReads(); // only what this read finds may be applied
    const QString owner = co_await m_documents.ownerID();
    cloud::QuerySnapshot snapshot = co_await m_documents.store()->getDocuments(
        LiveDocuments::ownQuery(areasCollection, owner));
    for (const cloud::Document& document : snapshot.documents)
        areas.append(decode(document.fields));
    const std::optional<QString> code = co_await m_documents.recoveryCode();
    if (!code) {
        qCCritical(lcAreaClient) << "Error decrypting areas: no recovery code";
        throw FirestoreError(FirestoreError::noRecoveryCode);
    }
    for (Area& area : areas)
        area.decrypt(*code); // the first failure fails the fetch
    // Reached only when every area was decoded and decrypted; after a failure m_pulled stays
    // empty. The snapshot is moved, so this must follow the loop that reads it.
    m_pulled.read(PulledRead{std::move(snapshot), owner});
    co_return areas;
}

Registration LiveAreaFirestoreClient::addListener(ChangeHandler<Area> handler)
{
    if (!SharedKey::cloudSync().value())
        return nullptr;
    auto convert = [handler](const cloud::DocumentChange& change, const std::optional<QString>& code) {
        using Kind = DocumentChange<Area>::Kind;
        Area area;
        try {
            // A removed document may lack readable fields, so a failed decode is passed over for a
            // removal and drops any other change.
            area = decode(change.document.fields);
        } catch (const std::exception&) {
            if (change.kind != cloud::DocumentChange::Kind::removed)
                return;
        }
        if (change.kind == cloud::DocumentChange::Kind::removed) {
            // Only the document's id matters to a removal.
            area.id = change.document.id;
            handler(DocumentChange<Area>{Kind::removed, area});
            return;
        }
        // Placed after the removal branch, so that a removal gets through without a recovery code,
        // while an added or modified area is not handed on.
        if (!code || !area.isEncrypted)
            return;
        try {
            area.decrypt(*code);
        } catch (const std::exception& error) {
            qCCritical(lcAreaClient).noquote() << "Error decrypting area:" << describeError(error) << "Area id:" << area.id;
            return;
        }
        handler(DocumentChange<Area>{change.kind == cloud::DocumentChange::Kind::added ? Kind::added : Kind::modified,
                                     area});
    };
    // take() hands the listener the record left by the last fetch.
    return m_documents.listen(areasCollection, std::move(convert), QStringLiteral("Error fetching areas: "), true,
                              m_pulled.take(), true);
}
