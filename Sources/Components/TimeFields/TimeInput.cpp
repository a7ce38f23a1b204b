/*
 * Reads a typed text into an hour and minute, then places that time on a calendar day. readTime
 * tries the clock form, a bare hour and am/pm in that order, and the place functions hand the
 * chosen day to PickerCalendar::dateAt. A text that fits no form gives an empty optional.
 */
#include "Components/TimeFields/TimeInput.h"

#include "Components/DatePicker/PickerCalendar.h"
#include "Models/RecurrenceText.h"

#include <QRegularExpression>

namespace TimeInput {

namespace {
std::optional<HourMinute> hourOnly(qint64 hour)
{
    // The range is checked on the 64-bit value, before the cast to int could cut a huge number
    // down.
    if (hour < 0 || hour > 23)
        return std::nullopt;
    return HourMinute{int(hour), 0};
}
} // namespace

std::optional<HourMinute> parseHourWithMeridiem(const QString& text)
{
    QString lowered = text.toLower();
    if (!lowered.contains(QLatin1String("am")) && !lowered.contains(QLatin1String("pm")))
        return std::nullopt;
    lowered.remove(u' ');
    const bool afternoon = lowered.contains(QLatin1String("pm"));
    lowered.remove(QLatin1String("am"));
    lowered.remove(QLatin1String("pm"));
    const std::optional<qint64> number = RecurrenceText::parseInteger(lowered);
    // A negative hour is no hour of the clock, with or without the shift.
    if (!number || *number < 0 || *number > 23)
        return std::nullopt;
    // Noon and midnight are the special cases: "12pm" stays 12 and "12am" becomes 0. "9pm" becomes
    // 21, while "13pm" becomes 25 and is refused by hourOnly.
    qint64 hour = *number;
    if (afternoon)
        hour = hour == 12 ? 12 : hour + 12;
    else if (hour == 12)
        hour = 0;
    return hourOnly(hour);
}

std::optional<HourMinute> readTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    // "HH:mm" and "H:mm": the whole text, hours 0 to 23, minutes 0 to 59.
    static const QRegularExpression clock(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    if (const QRegularExpressionMatch match = clock.match(trimmed); match.hasMatch()) {
        const int hour = match.captured(1).toInt();
        const int minute = match.captured(2).toInt();
        // A text such as "24:00" has the right shape but fails this range, so it goes on to the
        // later readings.
        if (hour <= 23 && minute <= 59)
            return HourMinute{hour, minute};
    }
    if (const std::optional<qint64> number = RecurrenceText::parseInteger(trimmed))
        if (const std::optional<HourMinute> hour = hourOnly(*number))
            return hour;
    return parseHourWithMeridiem(trimmed);
}

std::optional<Date> placeStart(HourMinute time, Date start, const arch::CalendarValue& calendar)
{
    return PickerCalendar::dateAt(PickerCalendar::day(start, calendar), time.hour, time.minute, calendar);
}

std::optional<Date> placeEnd(HourMinute time, Date start, Date end, const arch::CalendarValue& calendar)
{
    // With a start on Monday 22:00 and an end on Wednesday 10:00, 36 hours apart, typing 11:00
    // gives Wednesday 11:00. A gap of exactly 24 hours takes the path below.
    if (end.timeIntervalSince(start) > 24 * 3600)
        return PickerCalendar::dateAt(PickerCalendar::day(end, calendar), time.hour, time.minute, calendar);
    QDate day = PickerCalendar::day(start, calendar);
    // With a start at 22:00 (minute 1320), 22:30 (1350) stays on the same day and 01:30 (90) moves
    // to the next. 22:00 itself also moves on, so the end never coincides with the start.
    if (time.hour * 60 + time.minute <= PickerCalendar::minutesSinceMidnight(start, calendar))
        day = day.addDays(1);
    return PickerCalendar::dateAt(day, time.hour, time.minute, calendar);
}

} // namespace TimeInput
