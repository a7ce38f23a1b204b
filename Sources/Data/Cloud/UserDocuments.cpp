/*
 * Deletes one user's documents in two passes over the same collections: the first gathers ids by
 * the userID field, the second deletes them in batches. The store is flushed before the first pass
 * and after each batch, so a batch is counted in the progress only once its flush succeeded. An
 * error leaves the earlier batches deleted; a later call starts again from a new listing.
 */
#include "Data/Cloud/UserDocuments.h"

#include "Platform/Cloud/DocumentStore.h"
#include "Platform/Log/Log.h"

VELBIN_LOG_CATEGORY(lcUserDocuments, "FirestoreClient")

QStringList userDocumentCollections()
{
    // A new collection with documents of a user has to be added here, or deleteUserDocuments
    // leaves them behind.
    return {QStringLiteral("users"),           QStringLiteral("tasks"), QStringLiteral("projects"),
            QStringLiteral("projectSections"), QStringLiteral("areas"), QStringLiteral("petStores"),
            QStringLiteral("daySummaries")};
}

QCoro::Task<> deleteUserDocuments(std::shared_ptr<cloud::DocumentStore> store, QString userID,
                                  std::function<void(qint64 deleted, qint64 total)> progress)
{
    using cloud::DocumentStoreError;
    if (userID.isEmpty())
        throw DocumentStoreError(DocumentStoreError::Code::notSignedIn, QStringLiteral("No user is signed in."));
    // A write still waiting would bring a deleted document back.
    if (!co_await store->flush())
        throw DocumentStoreError(DocumentStoreError::Code::unavailable,
                                 QStringLiteral("The changes waiting for the cloud could not be sent."));
    // Every collection read first: the progress knows the whole.
    QList<std::pair<QString, QStringList>> found;
    qint64 total = 0;
    for (const QString& collection : userDocumentCollections()) {
        cloud::Query query;
        query.collection = collection;
        query.filters.append(cloud::Query::Filter{QStringLiteral("userID"), cloud::FieldValue::fromText(userID)});
        const cloud::QuerySnapshot snapshot = co_await store->getDocuments(query, false);
        QStringList ids;
        ids.reserve(snapshot.documents.size());
        for (const cloud::Document& document : snapshot.documents)
            ids.append(document.id);
        total += ids.size();
        found.append({collection, std::move(ids)});
    }
    qint64 deleted = 0;
    // The first report is 0 of the total, before any deletion; when nothing was found it is 0 of 0
    // and the only one.
    if (progress)
        progress(deleted, total);
    constexpr qsizetype perCommit = 500;
    for (const auto& [collection, ids] : std::as_const(found)) {
        // For 1200 ids the parts start at 0, 500 and 1000 and hold 500, 500 and 200, as mid stops
        // at the end of the list. A collection without ids skips the loop.
        for (qsizetype from = 0; from < ids.size(); from += perCommit) {
            const QStringList part = ids.mid(from, perCommit);
            co_await store->deleteDocuments(collection, part);
            if (!co_await store->flush())
                throw DocumentStoreError(DocumentStoreError::Code::unavailable,
                                         QStringLiteral("The documents in \"%1\" could not be deleted.").arg(collection));
            deleted += part.size();
            if (progress)
                progress(deleted, total);
        }
        qCInfo(lcUserDocuments).noquote() << "Deleted" << ids.size() << "document(s) of" << collection;
    }
}
