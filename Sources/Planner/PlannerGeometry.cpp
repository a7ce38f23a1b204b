/*
 * Converts between heights in a day column, minutes after midnight and instants in the calendar's
 * time zone. The pointer functions turn a height into a time, rounded to quarter hours except in
 * minuteAt. movedStartMinute may give minutes outside the day, a range wallTime accepts by
 * shifting the date before calling timeOnDay.
 */
#include "Planner/PlannerGeometry.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace PlannerGeometry {

int clampStart(int minutes, int duration)
{
    // A duration beyond 1440 leaves 0 as the latest start, so the bounds given to std::clamp stay
    // in order; 90 minutes gives 1350, or 22:30.
    const int latest = std::max(0, kMinutesPerDay - std::max(0, duration));
    return std::clamp(minutes, 0, latest);
}

namespace {
// Hours rounded to the nearest quarter, halves away from zero (in single
// precision, as the grid has always rounded).
double quarterHours(double hours) { return std::round(static_cast<float>(hours) * 4.0f) * 0.25; }
} // namespace

float doubleClickStart(double y, double hourHeight)
{
    if (!(hourHeight > 0) || !std::isfinite(y))
        return 0;
    // At 60 points an hour, y = 631 gives 10.25 hours; half an hour less is 585 minutes, returned
    // as 9.75.
    const double q = quarterHours((y - kTopInset) / hourHeight);
    const int minutes = clampStart(int(std::lround((q - 0.5) * 60)), 60);
    return static_cast<float>(minutes / 60.0);
}

int dropMinute(double y, double hourHeight, int duration, double labelHeight)
{
    if (!(hourHeight > 0) || !std::isfinite(y))
        return 0;
    // Read on the grid's own scale: the hour lines stand at minuteY, so the
    // time is the pointer's, not one that falls behind it as the day goes on.
    const double h = (y - minuteY(0, hourHeight, labelHeight)) / hourHeight;
    const double q = quarterHours(h);
    return clampStart(int(std::lround(q * 60)), duration);
}

double minuteAt(double y, double hourHeight, double labelHeight)
{
    if (!(hourHeight > 0) || !std::isfinite(y))
        return 0;
    return (y - minuteY(0, hourHeight, labelHeight)) / hourHeight * 60;
}

int movedStartMinute(double y, double hourHeight, double grabMinutes, double labelHeight)
{
    const double start = minuteAt(y, hourHeight, labelHeight) - (std::isfinite(grabMinutes) ? grabMinutes : 0);
    // Not clamped, so the start may fall on a neighbouring day: -20 snaps to -15.
    return int(std::lround(start / kSnap)) * kSnap;
}

Date wallTime(Date day, int minutes, const arch::CalendarValue& calendar)
{
    // Floor rather than integer division, which rounds towards zero: -15 gives day -1 and 1425
    // minutes, 23:45 the day before.
    const int days = int(std::floor(double(minutes) / kMinutesPerDay));
    const Date onDay = days == 0 ? day : addingDays(day, days, calendar);
    return timeOnDay(onDay, minutes - days * kMinutesPerDay, calendar);
}

Date timeOnDay(Date day, int minutes, const arch::CalendarValue& calendar)
{
    const QDate date = day.toQDateTime(calendar.timeZone).date();
    QDateTime at(date, QTime(0, 0), calendar.timeZone);
    // Wall-clock arithmetic: 10:00 stays 10:00 on a day of 23 or 25 hours.
    QDateTime wall(date, QTime::fromMSecsSinceStartOfDay((minutes % kMinutesPerDay) * 60000), calendar.timeZone);
    if (minutes >= kMinutesPerDay)
        wall = QDateTime(date.addDays(1), QTime(0, 0), calendar.timeZone);
    // Falls back to elapsed time from midnight: where clocks jump from 2:00 to 3:00, an invalid
    // 2:30 becomes 150 minutes after midnight, 3:30.
    if (!wall.isValid())
        wall = at.addSecs(qint64(minutes) * 60);
    return Date::fromQDateTime(wall);
}

Date startOfDay(Date date, const arch::CalendarValue& calendar)
{
    const QDate day = date.toQDateTime(calendar.timeZone).date();
    // Qt gives the day's first valid moment, which is later than 00:00 where a clock change skips
    // midnight.
    return Date::fromQDateTime(day.startOfDay(calendar.timeZone));
}

double minutesIntoDay(Date date, const arch::CalendarValue& calendar)
{
    const QTime time = date.toQDateTime(calendar.timeZone).time();
    return time.msecsSinceStartOfDay() / 60000.0;
}

bool sameDay(Date a, Date b, const arch::CalendarValue& calendar)
{
    return a.toQDateTime(calendar.timeZone).date() == b.toQDateTime(calendar.timeZone).date();
}

Date addingDays(Date date, int days, const arch::CalendarValue& calendar)
{
    return Date::fromQDateTime(date.toQDateTime(calendar.timeZone).addDays(days));
}

} // namespace PlannerGeometry
