/*
 * Finds calendar and event colours by id and codes the colour table as JSON. Both finders go
 * through one lookup, each with its own map, so the same id can stand for different colours in the
 * two.
 */
#include "Models/GoogleCalendarColors.h"

#include "Models/JsonCoding.h"

QJsonValue GoogleCalendarColorDefinition::toJson() const
{
    return VelCoreFields::encode(*this);
}

GoogleCalendarColorDefinition GoogleCalendarColorDefinition::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<GoogleCalendarColorDefinition>(json);
}

// An unknown id gives nothing, not a default colour. constFind searches without inserting, and the
// result is a copy that stays valid when the map changes.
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
    return VelCoreFields::encode(*this);
}

GoogleCalendarColors GoogleCalendarColors::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<GoogleCalendarColors>(json);
}
