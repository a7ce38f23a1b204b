#pragma once

#include "Arch/BuiltinDependencies.h"
#include "VelCore/Date.h"

#include <QString>

#include <optional>

// Reading and placing the times typed into the start and end fields.
namespace TimeInput {

struct HourMinute {
    int hour = 0;
    int minute = 0;
    bool operator==(const HourMinute&) const = default;
};

// "09:30", "9:30", a bare hour "9" (0 to 23) or an hour with am/pm ("9pm",
// "9 PM", "12am"); white space around the text is ignored. Nothing otherwise.
std::optional<HourMinute> readTime(const QString& text);
// "9pm" → 21, "12am" → 0, "12pm" → 12, "13am" → 13; minutes cannot be given.
std::optional<HourMinute> parseHourWithMeridiem(const QString& text);

// The time on the day of `start`.
std::optional<Date> placeStart(HourMinute time, Date start, const arch::CalendarValue& calendar);
// The time as an end after `start`: on the start's day, or the next day when
// it is not after the start's time of day. An end that already lies on a
// later day the user chose (more than a day after the start, which these
// fields never make themselves) keeps its own day.
std::optional<Date> placeEnd(HourMinute time, Date start, Date end, const arch::CalendarValue& calendar);

} // namespace TimeInput
