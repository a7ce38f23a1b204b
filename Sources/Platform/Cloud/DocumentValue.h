#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <map>
#include <stdexcept>
#include <vector>

namespace cloud {

// A point in time as the document database keeps it: seconds and nanoseconds since 1970 UTC.
struct Timestamp {
    qint64 seconds = 0;
    qint32 nanos = 0; // 0 ..< 1,000,000,000
    bool operator==(const Timestamp&) const = default;

    // RFC 3339 in UTC with nine fractional digits.
    QString toText() const;
    // RFC 3339 with an offset or "Z" and up to nine fractional digits; throws DocumentDecodingError.
    static Timestamp fromText(const QString& text);
};

class FieldValue;
using FieldMap = std::map<QString, FieldValue>;

// One value of a document field: null, a Boolean, a 64-bit integer, a double,
// text, a timestamp, an array or a nested map.
class FieldValue {
public:
    enum class Type { null, boolean, integer, real, text, timestamp, array, map };

    FieldValue() = default;
    static FieldValue fromBool(bool value);
    static FieldValue fromInteger(qint64 value);
    static FieldValue fromDouble(double value);
    static FieldValue fromText(QString value);
    static FieldValue fromTimestamp(Timestamp value);
    static FieldValue fromArray(std::vector<FieldValue> values);
    static FieldValue fromMap(FieldMap fields);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::null; }
    // The value of its type; a different type gives the type's zero.
    bool boolValue() const { return m_bool; }
    qint64 integerValue() const { return m_integer; }
    double doubleValue() const { return m_double; }
    const QString& textValue() const { return m_text; }
    Timestamp timestampValue() const { return m_timestamp; }
    const std::vector<FieldValue>& arrayValue() const { return m_array; }
    const FieldMap& mapValue() const { return m_map; }
    FieldMap& mapValue() { return m_map; }

    // The REST form: {"stringValue": "..."}, {"integerValue": "12"}, ...
    QJsonObject toRest() const;
    // Reads the REST form; throws DocumentDecodingError on any other shape.
    static FieldValue fromRest(const QJsonValue& json, int depth = 0);

    bool operator==(const FieldValue& other) const;

private:
    Type m_type = Type::null;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_double = 0;
    QString m_text;
    Timestamp m_timestamp;
    std::vector<FieldValue> m_array;
    FieldMap m_map;
};

// A malformed document or value from the server.
class DocumentDecodingError : public std::runtime_error {
public:
    explicit DocumentDecodingError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One document: its id within its collection and its fields.
struct Document {
    QString collection;
    QString id;
    FieldMap fields;
    // Server's update time as text; empty for a document not read from the server.
    QString updateTime;
    bool operator==(const Document& other) const
    {
        return collection == other.collection && id == other.id && fields == other.fields;
    }
};

// The REST "fields" object of a map of fields.
QJsonObject fieldsToRest(const FieldMap& fields);
// The same object as compact JSON text, written without a JSON tree.
QByteArray fieldsToRestJson(const FieldMap& fields);
// A text as a JSON string, quotes and escapes included.
QByteArray jsonText(const QString& text);
FieldMap fieldsFromRest(const QJsonValue& json);

// A REST document {"name": ".../documents/<collection>/<id>", "fields": {...}}
// read into a Document; throws DocumentDecodingError, also when the name does
// not lie below `documentsRoot` or is not a top-level collection's document.
Document documentFromRest(const QJsonValue& json, const QString& documentsRoot);
// The document a name (".../documents/<collection>/<id>") gives, without
// fields; throws DocumentDecodingError as documentFromRest does for the name.
Document documentNamed(const QString& name, const QString& documentsRoot);

// The leaf paths of a map, nested maps joined by dots (an empty nested map is
// a leaf of its own), for an update mask. Names that are not plain
// identifiers are quoted with backticks.
QStringList leafPaths(const FieldMap& fields);

// The value at a dotted path (as leafPaths writes them); none when missing.
const FieldValue* fieldAt(const FieldMap& fields, const QString& path);
// The first name of a dotted path, quoting undone.
QString topSegment(const QString& path);

// Applies a merge of `patch` under the mask's paths to `target`: each masked
// path takes the patch's value, or is removed when the patch lacks it.
void applyMask(FieldMap& target, const FieldMap& patch, const QStringList& mask);

// Whether a collection name or document id may be used in a path: non-empty,
// no slash, not "." or "..", no control characters, at most 1,500 bytes.
bool isValidPathSegment(const QString& segment);

} // namespace cloud
