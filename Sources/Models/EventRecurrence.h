/*
 * Holds one recurrence rule as plain values: how often it repeats, on which days and how it ends.
 * The EnumTexts tables give the enumerators their RRULE spelling, which the rule text is read and
 * written with. The hashes are taken from the same texts.
 */
#pragma once

#include "Models/TextEnum.h"

#include "Arch/Describe.h"
#include "VelCore/Date.h"

#include <QList>
#include <QString>

#include <optional>

// One parsed recurrence-rule line: the subset of RRULE the app understands.
struct EventRecurrence {
    // The order matters: description uses the position as a table index.
    enum class Frequency { daily, weekly, monthly, yearly };
    // Sunday has to stay first and the week in order, since fromCalendarWeekday and the name
    // tables rely on the positions.
    enum class WeekDay { sunday, monday, tuesday, wednesday, thursday, friday, saturday };

    Frequency frequency = Frequency::daily;
    // Counted in units of the frequency: 2 with weekly means every second week.
    qint64 interval = 1;
    // Absent when the rule names no days.
    std::optional<QList<WeekDay>> byDay;
    // The rule ends after this many occurrences or at the date below; with neither it has no end.
    std::optional<qint64> count;
    std::optional<Date> until;

    // Nothing when the text names no known frequency.
    static std::optional<EventRecurrence> fromRRULE(const QString& text);
    QString toRRULE() const;
    QString description() const;

    // The localised three-letter name ("Mon").
    static QString abbreviation(WeekDay day);
    // The English full name ("Monday").
    static QString fullName(WeekDay day);
    // 1 = Sunday ... 7 = Saturday; any other number gives Sunday.
    static WeekDay fromCalendarWeekday(int weekday);

    // The order of byDay counts here, so MO,WE and WE,MO are unequal.
    bool operator==(const EventRecurrence&) const = default;

    QJsonValue toJson() const;
    static EventRecurrence fromJson(const QJsonValue& json);

    VEL_FIELDS(frequency, interval, byDay, count, until)
};

template <>
struct EnumTexts<EventRecurrence::Frequency> {
    using F = EventRecurrence::Frequency;
    static constexpr std::pair<F, const char*> cases[] = {
        {F::daily, "DAILY"}, {F::weekly, "WEEKLY"}, {F::monthly, "MONTHLY"}, {F::yearly, "YEARLY"}};
};

template <>
struct EnumTexts<EventRecurrence::WeekDay> {
    using W = EventRecurrence::WeekDay;
    static constexpr std::pair<W, const char*> cases[] = {
        {W::sunday, "SU"},   {W::monday, "MO"}, {W::tuesday, "TU"},  {W::wednesday, "WE"},
        {W::thursday, "TH"}, {W::friday, "FR"}, {W::saturday, "SA"}};
};

inline size_t qHash(EventRecurrence::Frequency value, size_t seed = 0) noexcept { return qHash(rawValue(value), seed); }
inline size_t qHash(EventRecurrence::WeekDay value, size_t seed = 0) noexcept { return qHash(rawValue(value), seed); }
