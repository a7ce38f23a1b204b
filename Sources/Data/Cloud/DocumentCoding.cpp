/*
 * Turns a JSON object into typed document fields and back, by two recursive walks that mirror each
 * other. The caller's keys count at the top level alone: encoding passes them to the first map and
 * none to the maps nested in it, and decoding tests them only in its outer loop. A JSON date is a
 * bare number, so encoding needs the key to recognise it, while the way back goes by the field's
 * timestamp type.
 */
#include "Data/Cloud/DocumentCoding.h"

#include "Data/Cloud/TaskDocument.h"
#include "VelCore/Date.h"
#include "VelCore/Json.h"

#include <QJsonArray>

#include <limits>

namespace DocumentCoding {

namespace {

// Declared ahead because toMap and toValue call each other for nested objects.
cloud::FieldValue toValue(const QJsonValue& json, bool asDate, bool omitNulls);

// `topLevel` is null for a nested object, whose keys then have no special meaning: a nested
// "tasks" array is coded item by item like any other array.
cloud::FieldMap toMap(const QJsonObject& object, const Keys* topLevel, bool omitNulls)
{
    cloud::FieldMap fields;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (omitNulls && (it.value().isNull() || it.value().isUndefined()))
            continue;
        if (topLevel && topLevel->taskArrays.contains(it.key()) && it.value().isArray()) {
            std::vector<cloud::FieldValue> tasks;
            for (const QJsonValue& task : it.value().toArray())
                tasks.push_back(cloud::FieldValue::fromMap(TaskDocument::encodeJson(task.toObject())));
            fields.emplace(it.key(), cloud::FieldValue::fromArray(std::move(tasks)));
            continue;
        }
        const bool asDate = topLevel && topLevel->dates.contains(it.key());
        fields.emplace(it.key(), toValue(it.value(), asDate, omitNulls));
    }
    return fields;
}

cloud::FieldValue toValue(const QJsonValue& json, bool asDate, bool omitNulls)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return cloud::FieldValue::fromBool(json.toBool());
    case QJsonValue::Double: {
        if (asDate)
            return cloud::FieldValue::fromTimestamp(TaskDocument::timestamp(Date(json.toDouble())));
        const double number = json.toDouble();
        // toInteger gives its default for a number that is not whole or does not fit 64 bits. As
        // the default is the smallest qint64, the next test must tell that value itself from a
        // failure: 3.0 gives 3 and becomes an integer, 2.5 gives the default but does not equal it
        // and stays a double, -2^63 gives the default, equals it and becomes an integer.
        const qint64 whole = json.toInteger(std::numeric_limits<qint64>::min());
        if (whole != std::numeric_limits<qint64>::min() || number == static_cast<double>(whole))
            return cloud::FieldValue::fromInteger(whole);
        return cloud::FieldValue::fromDouble(number);
    }
    case QJsonValue::String:
        return cloud::FieldValue::fromText(json.toString());
    case QJsonValue::Array: {
        std::vector<cloud::FieldValue> values;
        // `omitNulls` drops map entries only: a null item still adds an element here, so later
        // items keep their index.
        for (const QJsonValue& item : json.toArray())
            values.push_back(toValue(item, false, omitNulls));
        return cloud::FieldValue::fromArray(std::move(values));
    }
    case QJsonValue::Object:
        return cloud::FieldValue::fromMap(toMap(json.toObject(), nullptr, omitNulls));
    default:
        return {};
    }
}

QJsonValue toJson(const cloud::FieldValue& value)
{
    using Type = cloud::FieldValue::Type;
    switch (value.type()) {
    case Type::null:
        return QJsonValue(QJsonValue::Null);
    case Type::boolean:
        return value.boolValue();
    case Type::integer:
        return value.integerValue();
    case Type::real:
        return value.doubleValue();
    case Type::text:
        return value.textValue();
    case Type::timestamp:
        return TaskDocument::date(value.timestampValue()).timeIntervalSinceReferenceDate();
    case Type::array: {
        QJsonArray array;
        for (const cloud::FieldValue& item : value.arrayValue())
            array.append(toJson(item));
        return array;
    }
    case Type::map: {
        QJsonObject object;
        for (const auto& [key, item] : value.mapValue()) {
            // Null entries are dropped from a map, while the array branch keeps them in their
            // positions.
            if (!item.isNull())
                object.insert(key, toJson(item));
        }
        return object;
    }
    }
    return {};
}

} // namespace

cloud::FieldMap encode(const QJsonObject& object, const Keys& keys)
{
    return toMap(object, &keys, keys.omitNulls);
}

QJsonObject decode(const cloud::FieldMap& fields, const Keys& keys)
{
    QJsonObject object;
    for (const auto& [key, value] : fields) {
        // Tested before the date check, so that a null date reads as an absent key and not as a
        // wrong type.
        if (value.isNull())
            continue;
        // A date that is not a timestamp is a value of the wrong type.
        if (keys.dates.contains(key) && value.type() != cloud::FieldValue::Type::timestamp)
            throw DecodingError(DecodingError::Kind::typeMismatch, key, QStringLiteral("Expected a timestamp."));
        if (keys.taskArrays.contains(key) && value.type() == cloud::FieldValue::Type::array) {
            QJsonArray tasks;
            for (const cloud::FieldValue& task : value.arrayValue()) {
                // One wrong item fails the whole decode, and the error names the array's key, not
                // the item.
                if (task.type() != cloud::FieldValue::Type::map)
                    throw DecodingError(DecodingError::Kind::typeMismatch, key, QStringLiteral("Expected a task."));
                tasks.append(TaskDocument::decodeJson(task.mapValue()));
            }
            object.insert(key, tasks);
            continue;
        }
        object.insert(key, toJson(value));
    }
    return object;
}

} // namespace DocumentCoding
