/*
 * Turns JSON arrays and objects into the compact text that a map or list column holds, and parses
 * that text back when a row is read.
 */
#include "Data/LocalStore/Schema/StoredModel.h"
#include <VelCore/JsonDocument.h>

namespace stored {

QByteArray encodeCollection(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A value that is neither array nor object, null included, is written as "{}".
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonValue decodeCollection(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = Json::parseDocument(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw StoreError(StoreError::Kind::invalidData,
                         QStringLiteral("A stored collection is not valid JSON: %1").arg(error.errorString()));
    if (document.isArray())
        return document.array();
    return document.object();
}

} // namespace stored
