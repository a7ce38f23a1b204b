#include "Data/Cloud/UserDocuments.h"

#include "Platform/Cloud/DocumentStore.h"
#include "Platform/Log/Log.h"

VELBIN_LOG_CATEGORY(lcUserDocuments, "FirestoreClient")

QStringList userDocumentCollections()
{
    return {QStringLiteral("users"),           QStringLiteral("tasks"), QStringLiteral("projects"),
            QStringLiteral("projectSections"), QStringLiteral("areas"), QStringLiteral("petStores"),
            QStringLiteral("daySummaries")};
}

QCoro::Task<> deleteUserDocuments(std::shared_ptr<cloud::DocumentStore> store, QString userID)
{
    using cloud::DocumentStoreError;
    if (userID.isEmpty())
        throw DocumentStoreError(DocumentStoreError::Code::notSignedIn, QStringLiteral("No user is signed in."));
    // A write still waiting would bring a deleted document back.
    if (!co_await store->flush())
        throw DocumentStoreError(DocumentStoreError::Code::unavailable,
                                 QStringLiteral("The changes waiting for the cloud could not be sent."));
    for (const QString& collection : userDocumentCollections()) {
        cloud::Query query;
        query.collection = collection;
        query.filters.append(cloud::Query::Filter{QStringLiteral("userID"), cloud::FieldValue::fromText(userID)});
        const cloud::QuerySnapshot snapshot = co_await store->getDocuments(query, false);
        for (const cloud::Document& document : snapshot.documents)
            co_await store->deleteDocument(collection, document.id);
        if (!co_await store->flush())
            throw DocumentStoreError(DocumentStoreError::Code::unavailable,
                                     QStringLiteral("The documents in \"%1\" could not be deleted.").arg(collection));
        qCInfo(lcUserDocuments).noquote() << "Deleted" << snapshot.documents.size() << "document(s) of" << collection;
    }
}
