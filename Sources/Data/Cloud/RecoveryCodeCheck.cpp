/*
 * Tests a recovery code against the user's own cloud data. The collections are queried one after
 * another until one yields an encrypted title, and that single title decides the answer.
 */
#include "Data/Cloud/RecoveryCodeCheck.h"

#include "Platform/Cloud/DocumentStore.h"
#include "VelCore/Crypto/CryptoUtils.h"

#include <QStringList>

#include <exception>

namespace {

// The first encrypted title among the documents, or empty.
QString encryptedTitle(const QList<cloud::Document>& documents)
{
    for (const cloud::Document& document : documents) {
        const auto encrypted = document.fields.find(QStringLiteral("isEncrypted"));
        const auto title = document.fields.find(QStringLiteral("title"));
        if (encrypted == document.fields.end() || !encrypted->second.boolValue() || title == document.fields.end())
            continue;
        // Empty titles are passed over because an empty result means "none found" to the caller.
        if (title->second.type() == cloud::FieldValue::Type::text && !title->second.textValue().isEmpty())
            return title->second.textValue();
    }
    return QString();
}

} // namespace

QCoro::Task<RecoveryCodeMatch> checkRecoveryCode(std::shared_ptr<cloud::DocumentStore> store, QString userID,
                                                 QString code)
{
    if (!store || userID.isEmpty())
        co_return RecoveryCodeMatch::nothingToCheck;
    static const QStringList collections{QStringLiteral("tasks"), QStringLiteral("projects"), QStringLiteral("areas"),
                                         QStringLiteral("projectSections")};
    for (const QString& collection : collections) {
        cloud::Query query;
        query.collection = collection;
        query.filters.append(cloud::Query::Filter{QStringLiteral("userID"), cloud::FieldValue::fromText(userID)});
        // Awaited outside the try block, so a store error reaches the caller instead of being
        // taken for a wrong code.
        const cloud::QuerySnapshot snapshot = co_await store->getDocuments(query);
        const QString encrypted = encryptedTitle(snapshot.documents);
        // Only a collection without an encrypted title leads on to the next. If "projects" has
        // one, "areas" and "projectSections" are not queried.
        if (encrypted.isEmpty())
            continue;
        try {
            // The decrypted text is discarded; what counts is whether decryptData throws.
            CryptoUtils::decryptData(encrypted, code);
            co_return RecoveryCodeMatch::matches;
        } catch (const std::exception&) {
            co_return RecoveryCodeMatch::doesNotMatch;
        }
    }
    co_return RecoveryCodeMatch::nothingToCheck;
}
