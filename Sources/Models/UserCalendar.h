#pragma once

#include "Models/CalendarSource.h"
#include "Models/TextEnum.h"

#include "Arch/Describe.h"

#include <QString>

#include <optional>

struct SystemCalendar;

// The user's rights on a calendar.
enum class AccessRole { owner, writer, reader, freeBusyReader };

template <>
struct EnumTexts<AccessRole> {
    static constexpr std::pair<AccessRole, const char*> cases[] = {
        {AccessRole::owner, "owner"},
        {AccessRole::writer, "writer"},
        {AccessRole::reader, "reader"},
        {AccessRole::freeBusyReader, "freeBusyReader"},
    };
};

inline size_t qHash(AccessRole value, size_t seed = 0) noexcept { return qHash(rawValue(value), seed); }

// One calendar whose events the user can show or hide.
struct UserCalendar {
    AccessRole accessRole = AccessRole::reader;
    QString color;
    QString id;
    bool isVisible = true;
    QString title;
    CalendarSource calendarSource;

    UserCalendar() = default;
    UserCalendar(AccessRole accessRole, QString color, QString id, QString title, CalendarSource calendarSource)
        : accessRole(accessRole), color(std::move(color)), id(std::move(id)), isVisible(true),
          title(std::move(title)), calendarSource(std::move(calendarSource))
    {
    }

    static UserCalendar fromEKCalendar(const SystemCalendar& calendar);

    bool operator==(const UserCalendar&) const = default;

    QJsonValue toJson() const;
    static UserCalendar fromJson(const QJsonValue& json);

    VEL_FIELDS(accessRole, color, id, isVisible, title, calendarSource)
};

size_t qHash(const UserCalendar& calendar, size_t seed = 0) noexcept;

// A colour's sRGB components as six upper-case hex digits without a number
// sign, each component times 255 and truncated; empty text with fewer than
// three components.
QString srgbHexString(const QList<double>& components);

// The role of an online calendar-list entry: its text when known, reader for
// a missing or unknown text.
AccessRole accessRoleFromGoogle(const std::optional<QString>& text);
