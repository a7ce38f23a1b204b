/*
 * Builds calendars from system-store records, derives their colour text and maps online access
 * roles; JSON coding and hashing go through the field list.
 */
#include "Models/UserCalendar.h"

#include "Models/JsonCoding.h"

#include "Platform/Calendar/SystemCalendar.h"

QString srgbHexString(const QList<double>& components)
{
    if (components.size() < 3)
        return QString();
    // Components 1, 0.5 and 0 become 255, 127 (from 127.5) and 0, giving FF7F00. Nothing is
    // clamped, so the six-digit form relies on components between 0 and 1.
    auto channel = [&](int i) { return static_cast<int>(components.at(i) * 255); };
    return QString::asprintf("%02X%02X%02X", channel(0), channel(1), channel(2));
}

UserCalendar UserCalendar::fromEKCalendar(const SystemCalendar& calendar)
{
    // Only writer or reader can result here, as the system record is asked just whether its
    // content may be modified.
    return UserCalendar(calendar.allowsContentModifications ? AccessRole::writer : AccessRole::reader,
                        srgbHexString(calendar.color.components), calendar.calendarIdentifier, calendar.title,
                        CalendarSource::appleCalendar());
}

QJsonValue UserCalendar::toJson() const
{
    return VelCoreFields::encode(*this);
}

UserCalendar UserCalendar::fromJson(const QJsonValue& json)
{
    return VelCoreFields::decode<UserCalendar>(json);
}

size_t qHash(const UserCalendar& c, size_t seed) noexcept
{
    return VelCoreFields::hashOf(c, seed);
}

AccessRole accessRoleFromGoogle(const std::optional<QString>& text)
{
    if (!text)
        return AccessRole::reader;
    return fromRawValue<AccessRole>(*text).value_or(AccessRole::reader);
}
