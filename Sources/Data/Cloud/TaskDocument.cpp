#include "Data/Cloud/TaskDocument.h"

#include "VelCore/Json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace TaskDocument {

namespace {

bool isDateKey(const QString& key)
{
    static const QStringList keys{QStringLiteral("completionDate"), QStringLiteral("creationDate"),
                                  QStringLiteral("deadline"),       QStringLiteral("deletionDate"),
                                  QStringLiteral("endDate"),        QStringLiteral("endRepeatDate"),
                                  QStringLiteral("lastRepeatDate"), QStringLiteral("reminder"),
                                  QStringLiteral("startDate")};
    return keys.contains(key);
}

cloud::FieldValue toValue(const QJsonValue& json, bool asDate);

cloud::FieldMap toMap(const QJsonObject& object, bool topLevel)
{
    cloud::FieldMap fields;
    for (auto it = object.begin(); it != object.end(); ++it)
        fields.emplace(it.key(), toValue(it.value(), topLevel && isDateKey(it.key())));
    return fields;
}

cloud::FieldValue toValue(const QJsonValue& json, bool asDate)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return cloud::FieldValue::fromBool(json.toBool());
    case QJsonValue::Double: {
        if (asDate)
            return cloud::FieldValue::fromTimestamp(timestamp(Date(json.toDouble())));
        const double number = json.toDouble();
        const qint64 whole = json.toInteger(std::numeric_limits<qint64>::min());
        if (whole != std::numeric_limits<qint64>::min() || number == static_cast<double>(whole))
            return cloud::FieldValue::fromInteger(whole);
        return cloud::FieldValue::fromDouble(number);
    }
    case QJsonValue::String:
        return cloud::FieldValue::fromText(json.toString());
    case QJsonValue::Array: {
        std::vector<cloud::FieldValue> values;
        for (const QJsonValue& item : json.toArray())
            values.push_back(toValue(item, false));
        return cloud::FieldValue::fromArray(std::move(values));
    }
    case QJsonValue::Object:
        return cloud::FieldValue::fromMap(toMap(json.toObject(), false));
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
        return date(value.timestampValue()).timeIntervalSinceReferenceDate();
    case Type::array: {
        QJsonArray array;
        for (const cloud::FieldValue& item : value.arrayValue())
            array.append(toJson(item));
        return array;
    }
    case Type::map: {
        QJsonObject object;
        for (const auto& [key, item] : value.mapValue()) {
            if (!item.isNull())
                object.insert(key, toJson(item));
        }
        return object;
    }
    }
    return {};
}

} // namespace

cloud::Timestamp timestamp(Date date)
{
    // Whole seconds and the fraction of the date itself, so that nothing is
    // lost to the sum with the offset of 1970.
    const double seconds = date.timeIntervalSinceReferenceDate();
    double whole = std::floor(seconds);
    qint64 nanos = std::llround((seconds - whole) * 1e9);
    if (nanos >= 1000000000) {
        whole += 1;
        nanos -= 1000000000;
    }
    return cloud::Timestamp{static_cast<qint64>(whole) + static_cast<qint64>(Date::unixEpochOffset),
                            static_cast<qint32>(nanos)};
}

Date date(cloud::Timestamp timestamp)
{
    const qint64 whole = timestamp.seconds - static_cast<qint64>(Date::unixEpochOffset);
    return Date(static_cast<double>(whole) + static_cast<double>(timestamp.nanos) / 1e9);
}

cloud::FieldMap encode(const TaskDo& task)
{
    return toMap(task.toJson().toObject(), true);
}

TaskDo decode(const cloud::FieldMap& fields)
{
    QJsonObject object;
    for (const auto& [key, value] : fields) {
        // A date that is not a timestamp is a value of the wrong type.
        if (isDateKey(key) && value.type() != cloud::FieldValue::Type::timestamp && !value.isNull())
            throw DecodingError(DecodingError::Kind::typeMismatch, key, QStringLiteral("Expected a timestamp."));
        if (!value.isNull())
            object.insert(key, toJson(value));
    }
    return TaskDo::fromJson(object);
}

} // namespace TaskDocument
