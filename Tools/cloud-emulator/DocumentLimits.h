#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The sizes the document service counts and the limits it holds writes to:
// a string is its UTF-8 bytes + 1, a document its name (each collection and
// document id + 16) + its fields (each name + value) + 32.
namespace documentLimits {

inline constexpr qint64 maximumDocumentSize = 1048576;   // 1 MiB
inline constexpr qint64 maximumFieldValueSize = 1048487; // 1 MiB - 89 bytes

qint64 stringSize(const QString& text);
// One value in its REST form ({"stringValue": ...}, {"mapValue": ...}, ...).
qint64 valueSize(const QJsonValue& value);
// The fields of a document or a map.
qint64 fieldsSize(const QJsonObject& fields);
qint64 documentSize(const QString& collection, const QString& id, const QJsonObject& fields);

// Throws EmulatorError (400 INVALID_ARGUMENT, the service's message) when a
// field's value or the document is over its limit. `name` is the document's full name.
void check(const QString& name, const QString& collection, const QString& id, const QJsonObject& fields);

} // namespace documentLimits
