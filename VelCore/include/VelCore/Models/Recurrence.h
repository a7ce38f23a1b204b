#pragma once

#include "VelCore/Date.h"
#include "VelCore/Fields.h"
#include "VelCore/Json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The period of a repetition; coded as its raw text.
enum class RecurrenceType { daily, weekly, monthly, yearly };

namespace RecurrenceTypes {
inline constexpr RecurrenceType allCases[] = {RecurrenceType::daily, RecurrenceType::weekly, RecurrenceType::monthly,
                                              RecurrenceType::yearly};
QString rawValue(RecurrenceType type);
// Exact, case-sensitive match of the raw text.
std::optional<RecurrenceType> fromRawValue(QStringView raw);
} // namespace RecurrenceTypes

// A day of the week, Sunday first; the raw text is the English name.
enum class Weekday { sunday, monday, tuesday, wednesday, thursday, friday, saturday };

namespace Weekdays {
inline constexpr Weekday allCases[] = {Weekday::sunday,   Weekday::monday, Weekday::tuesday, Weekday::wednesday,
                                       Weekday::thursday, Weekday::friday, Weekday::saturday};
QString rawValue(Weekday day);
std::optional<Weekday> fromRawValue(QStringView raw);
// The three-letter name, looked up in the translations of the current locale.
QString abbreviation(Weekday day);
} // namespace Weekdays

size_t qHash(RecurrenceType type, size_t seed = 0) noexcept;
size_t qHash(Weekday day, size_t seed = 0) noexcept;

template <>
struct JsonCodec<RecurrenceType> {
    static QJsonValue encode(RecurrenceType type) { return RecurrenceTypes::rawValue(type); }
    static RecurrenceType decode(const QJsonValue& json);
};

template <>
struct JsonCodec<Weekday> {
    static QJsonValue encode(Weekday day) { return Weekdays::rawValue(day); }
    static Weekday decode(const QJsonValue& json);
};

// The repetition rule of a task: every `periodicity` periods of `type`, on `days`.
// The days are stored as given and never checked against the type.
struct Recurrence {
    RecurrenceType type = RecurrenceType::daily;
    qint64 periodicity = 1;
    QStringList days;

    VEL_FIELDS(type, periodicity, days)

    Recurrence() = default;
    Recurrence(RecurrenceType type, qint64 periodicity, QStringList days)
        : type(type), periodicity(periodicity), days(std::move(days))
    {
    }

    // Days derived from the start date, read in `zone` (the user's time zone by default).
    static Recurrence fromStartDate(RecurrenceType type, Date startDate, qint64 periodicity,
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());
    static Recurrence weekly(const QList<Weekday>& weekdays, qint64 periodicity);

    // "Every day", "Every 3 weeks"...; not localised.
    QString title() const;
    // The days named for display ("on Monday, Friday", "on the 1st, 22nd"); none when there is nothing to add.
    std::optional<QString> description() const;

    // The one-line form the local store keeps: "weekly|1|Monday,Friday".
    QString toString() const;
    // None for an absent or malformed text.
    static std::optional<Recurrence> fromString(const std::optional<QString>& text);

    QJsonValue toJson() const;
    static Recurrence fromJson(const QJsonValue& json);

    bool operator==(const Recurrence& other) const;
};

size_t qHash(const Recurrence& recurrence, size_t seed = 0) noexcept;

VELCORE_STD_HASH(Recurrence)

template <>
struct std::hash<RecurrenceType> {
    size_t operator()(RecurrenceType type) const noexcept { return qHash(type, 0); }
};

template <>
struct std::hash<Weekday> {
    size_t operator()(Weekday day) const noexcept { return qHash(day, 0); }
};
