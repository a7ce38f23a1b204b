/*
 * Converts notification requests to and from JSON objects, and moments to and from wall-clock
 * triggers. One table of level names and one pair of date formats serve both directions, so what
 * toJson() writes fromJson() can read. Reading is strict: one bad field refuses the whole object.
 */
#include "Notifications/NotificationRequest.h"

#include <array>
#include <utility>

namespace {
// These names end up in stored JSON; after renaming one, entries saved under the old name would no
// longer be read.
constexpr std::array<std::pair<InterruptionLevel, const char*>, 4> levelNames{{
    {InterruptionLevel::passive, "passive"},
    {InterruptionLevel::active, "active"},
    {InterruptionLevel::timeSensitive, "timeSensitive"},
    {InterruptionLevel::critical, "critical"},
}};

const QString dateFormat = QStringLiteral("yyyy-MM-dd");
const QString timeFormat = QStringLiteral("HH:mm:ss");
} // namespace

QString interruptionLevelName(InterruptionLevel level)
{
    for (const auto& [value, name] : levelNames) {
        if (value == level)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("active");
}

std::optional<InterruptionLevel> interruptionLevelFromName(const QString& name)
{
    for (const auto& [value, text] : levelNames) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

NotificationTrigger NotificationTrigger::matching(const QDateTime& moment)
{
    const QTime time = moment.time();
    // Drops the milliseconds, which timeFormat cannot hold: 09:05:30.750 becomes 09:05:30, so a
    // trigger equals itself after a round trip through JSON.
    return {moment.date(), QTime(time.hour(), time.minute(), time.second())};
}

QDateTime NotificationTrigger::moment(const QTimeZone& zone) const
{
    return QDateTime(date, time, zone);
}

QJsonObject NotificationRequest::toJson() const
{
    QJsonObject json{
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("title"), content.title},
        {QStringLiteral("interruptionLevel"), interruptionLevelName(content.interruptionLevel)},
        {QStringLiteral("date"), trigger.date.toString(dateFormat)},
        {QStringLiteral("time"), trigger.time.toString(timeFormat)},
    };
    // A missing body leaves the key out, while an empty one is stored, so the two stay distinct
    // when read back.
    if (content.body)
        json.insert(QStringLiteral("body"), *content.body);
    return json;
}

std::optional<NotificationRequest> NotificationRequest::fromJson(const QJsonObject& json)
{
    const QJsonValue identifier = json.value(QStringLiteral("identifier"));
    const QJsonValue title = json.value(QStringLiteral("title"));
    const QJsonValue body = json.value(QStringLiteral("body"));
    // A level that is missing or not a string matches no name in the table and is refused below; a
    // bad date or time likewise yields an invalid trigger.
    const auto level = interruptionLevelFromName(json.value(QStringLiteral("interruptionLevel")).toString());
    NotificationTrigger trigger{QDate::fromString(json.value(QStringLiteral("date")).toString(), dateFormat),
                                QTime::fromString(json.value(QStringLiteral("time")).toString(), timeFormat)};
    // The body may be absent, but a null or a number in its place refuses the object.
    if (!identifier.isString() || !title.isString() || !level || !trigger.isValid()
        || !(body.isUndefined() || body.isString()))
        return std::nullopt;
    NotificationRequest request{identifier.toString(), {title.toString(), std::nullopt, *level}, trigger};
    if (body.isString())
        request.content.body = body.toString();
    return request;
}
