#include "Data/Cloud/TaskDocument.h"

#include "Data/Cloud/DocumentCoding.h"

#include "VelCore/Fields.h"
#include "VelCore/Json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace TaskDocument {

namespace {

const DocumentCoding::Keys& taskKeys()
{
    static const DocumentCoding::Keys keys{
        {QStringLiteral("completionDate"), QStringLiteral("creationDate"), QStringLiteral("deadline"),
         QStringLiteral("deletionDate"), QStringLiteral("endDate"), QStringLiteral("endRepeatDate"),
         QStringLiteral("lastRepeatDate"), QStringLiteral("reminder"), QStringLiteral("startDate")},
        {},
        false};
    return keys;
}

// A field read straight from its value when the value has the form the
// field's own coding writes (the JSON reading would give the same); false
// when it has not, and the JSON reading decides.
bool readPlain(const cloud::FieldValue& value, QString& field)
{
    if (value.type() != cloud::FieldValue::Type::text)
        return false;
    field = value.textValue();
    return true;
}

bool readPlain(const cloud::FieldValue& value, bool& field)
{
    if (value.type() != cloud::FieldValue::Type::boolean)
        return false;
    field = value.boolValue();
    return true;
}

bool readPlain(const cloud::FieldValue& value, qint64& field)
{
    if (value.type() != cloud::FieldValue::Type::integer)
        return false;
    field = value.integerValue();
    return true;
}

bool readPlain(const cloud::FieldValue& value, Date& field)
{
    if (value.type() != cloud::FieldValue::Type::timestamp)
        return false;
    field = Date(date(value.timestampValue()).timeIntervalSinceReferenceDate());
    return true;
}

template <typename T>
bool readPlain(const cloud::FieldValue&, T&)
{
    return false;
}

// One field of the task from the document: straight from its value, or
// through the JSON reading of that value alone. False when the whole
// document must go through the JSON reading (a required key missing).
template <typename T>
bool readField(const cloud::FieldMap& fields, const QString& key, T& field)
{
    const auto found = fields.find(key);
    constexpr bool optional = VelCoreFields::IsOptional<T>::value;
    if (found == fields.end() || found->second.isNull()) {
        if constexpr (optional) {
            field.reset();
            return true;
        }
        return false;
    }
    if constexpr (optional) {
        typename T::value_type plain;
        if (readPlain(found->second, plain)) {
            field = std::move(plain);
            return true;
        }
    } else if (readPlain(found->second, field)) {
        return true;
    }
    const QJsonObject alone = DocumentCoding::decode(cloud::FieldMap{{key, found->second}}, taskKeys());
    VelCoreFields::decodeField(alone, key, field);
    return true;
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
    return DocumentCoding::encode(task.toJson().toObject(), taskKeys());
}

cloud::FieldMap encodeJson(const QJsonObject& task)
{
    return DocumentCoding::encode(task, taskKeys());
}

QJsonObject decodeJson(const cloud::FieldMap& fields)
{
    return DocumentCoding::decode(fields, taskKeys());
}

TaskDo decode(const cloud::FieldMap& fields)
{
    // Field by field, as the JSON reading of the whole document reads them,
    // without building that document; any doubt, and that reading decides
    // (and gives its error).
    try {
        TaskDo task;
        const QStringList& keys = VelCoreFields::names<TaskDo>();
        qsizetype i = 0;
        bool plain = true;
        std::apply([&](auto&... field) { ((plain = plain && readField(fields, keys.at(i++), field)), ...); },
                   task.velMutableFields());
        if (plain)
            return task;
    } catch (const std::exception&) {
    }
    return TaskDo::fromJson(decodeJson(fields));
}

} // namespace TaskDocument
