#include "Models/GoogleCalendarColors.h"

#include "Models/JsonCoding.h"

QJsonValue GoogleCalendarColorDefinition::toJson() const
{
    QJsonObject o;
    Json::put(o, QStringLiteral("background"), background);
    Json::put(o, QStringLiteral("foreground"), foreground);
    return o;
}

GoogleCalendarColorDefinition GoogleCalendarColorDefinition::fromJson(const QJsonValue& json)
{
    const QJsonObject o = Json::requireObject(json);
    return {Json::require<QString>(o, QStringLiteral("background")),
            Json::require<QString>(o, QStringLiteral("foreground"))};
}

static std::optional<GoogleCalendarColorDefinition> lookup(const QMap<QString, GoogleCalendarColorDefinition>& map,
                                                           const QString& id)
{
    const auto it = map.constFind(id);
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<GoogleCalendarColorDefinition> GoogleCalendarColors::calendarColor(const QString& colorID) const
{
    return lookup(calendar, colorID);
}

std::optional<GoogleCalendarColorDefinition> GoogleCalendarColors::eventColor(const QString& colorID) const
{
    return lookup(event, colorID);
}

QJsonValue GoogleCalendarColors::toJson() const
{
    QJsonObject o;
    Json::put(o, QStringLiteral("kind"), kind);
    Json::put(o, QStringLiteral("updated"), updated);
    Json::put(o, QStringLiteral("calendar"), calendar);
    Json::put(o, QStringLiteral("event"), event);
    return o;
}

GoogleCalendarColors GoogleCalendarColors::fromJson(const QJsonValue& json)
{
    using Map = QMap<QString, GoogleCalendarColorDefinition>;
    const QJsonObject o = Json::requireObject(json);
    GoogleCalendarColors c;
    c.kind = Json::require<QString>(o, QStringLiteral("kind"));
    c.updated = Json::require<QString>(o, QStringLiteral("updated"));
    c.calendar = Json::require<Map>(o, QStringLiteral("calendar"));
    c.event = Json::require<Map>(o, QStringLiteral("event"));
    return c;
}
