#include "Models/UserCalendar.h"

#include "Platform/Calendar/SystemCalendar.h"

QString srgbHexString(const QList<double>& components)
{
    if (components.size() < 3)
        return QString();
    auto channel = [&](int i) { return static_cast<int>(components.at(i) * 255); };
    return QString::asprintf("%02X%02X%02X", channel(0), channel(1), channel(2));
}

UserCalendar UserCalendar::fromEKCalendar(const SystemCalendar& calendar)
{
    return UserCalendar(calendar.allowsContentModifications ? AccessRole::writer : AccessRole::reader,
                        srgbHexString(calendar.color.components), calendar.calendarIdentifier, calendar.title,
                        CalendarSource::appleCalendar());
}

QJsonValue UserCalendar::toJson() const
{
    QJsonObject o;
    Json::put(o, QStringLiteral("accessRole"), accessRole);
    Json::put(o, QStringLiteral("color"), color);
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("isVisible"), isVisible);
    Json::put(o, QStringLiteral("title"), title);
    Json::put(o, QStringLiteral("calendarSource"), calendarSource);
    return o;
}

UserCalendar UserCalendar::fromJson(const QJsonValue& json)
{
    const QJsonObject o = Json::requireObject(json);
    UserCalendar c;
    c.accessRole = Json::require<AccessRole>(o, QStringLiteral("accessRole"));
    c.color = Json::require<QString>(o, QStringLiteral("color"));
    c.id = Json::require<QString>(o, QStringLiteral("id"));
    c.isVisible = Json::require<bool>(o, QStringLiteral("isVisible"));
    c.title = Json::require<QString>(o, QStringLiteral("title"));
    c.calendarSource = Json::require<CalendarSource>(o, QStringLiteral("calendarSource"));
    return c;
}

size_t qHash(const UserCalendar& c, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, rawValue(c.accessRole));
    seed = combine(seed, c.color);
    seed = combine(seed, c.id);
    seed = combine(seed, c.isVisible);
    seed = combine(seed, c.title);
    seed = combine(seed, c.calendarSource);
    return seed;
}

AccessRole accessRoleFromGoogle(const std::optional<QString>& text)
{
    if (!text)
        return AccessRole::reader;
    return fromRawValue<AccessRole>(*text).value_or(AccessRole::reader);
}
