#include "Data/Cloud/TaskDocument.h"

#include "Data/Cloud/DocumentCoding.h"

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
    return TaskDo::fromJson(decodeJson(fields));
}

} // namespace TaskDocument
