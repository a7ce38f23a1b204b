/*
 * Converts between instants and the wall time of a calendar's zone. Reading an instant goes
 * through local; the way back goes through dateAt, which has to cope with clock changes, and
 * startOfDay is its midnight case.
 */
#include "Components/DatePicker/PickerCalendar.h"

#include <QTimeZone>

#include <algorithm>

namespace PickerCalendar {

QDateTime local(Date date, const arch::CalendarValue& calendar)
{
    return date.toQDateTime(calendar.timeZone);
}

QDate day(Date date, const arch::CalendarValue& calendar)
{
    return local(date, calendar).date();
}

bool isSameDay(Date a, Date b, const arch::CalendarValue& calendar)
{
    return day(a, calendar) == day(b, calendar);
}

int minutesSinceMidnight(Date date, const arch::CalendarValue& calendar)
{
    const QTime time = local(date, calendar).time();
    return time.hour() * 60 + time.minute();
}

std::optional<Date> dateAt(const QDate& day, int hour, int minute, const arch::CalendarValue& calendar)
{
    const QTime time(hour, minute);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QTimeZone& zone = calendar.timeZone;
    // The wall time read as if it were UTC; the zone's offsets either side of
    // it give its candidate instants.
    const qint64 wall = QDateTime(day, time, QTimeZone::utc()).toSecsSinceEpoch();
    std::optional<qint64> first;
    for (const qint64 probe : {wall - 86400, wall, wall + 86400}) {
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(probe, QTimeZone::utc()));
        const qint64 instant = wall - offset;
        const QDateTime there = QDateTime::fromSecsSinceEpoch(instant, zone);
        // An offset counts only if its instant reads back as the wanted time. When clocks go back
        // from +2 to +1, 02:30 gives 00:30 and 01:30 UTC, both read back as 02:30, and the earlier
        // wins.
        if (there.date() == day && there.time() == time)
            first = first ? std::min(*first, instant) : instant;
    }
    if (first)
        return Date::fromUnix(double(*first));
    // In a gap: the moment the clocks jump is the next wall time that exists.
    const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall + 86400, QTimeZone::utc()));
    // For 02:30 skipped by a jump from +1 to +2, the later offset gives 00:30 UTC, before the jump
    // at 01:00 UTC; starting a further day back, the search meets that jump, which reads 03:00.
    const QTimeZone::OffsetData jump =
        zone.nextTransition(QDateTime::fromSecsSinceEpoch(wall - after - 86400, QTimeZone::utc()));
    if (!jump.atUtc.isValid())
        return std::nullopt;
    return Date::fromQDateTime(jump.atUtc);
}

// Where the clocks skip midnight, this is a later time, such as 01:00.
std::optional<Date> startOfDay(const QDate& day, const arch::CalendarValue& calendar)
{
    return dateAt(day, 0, 0, calendar);
}

QString format(Date date, const QString& pattern, const arch::CalendarValue& calendar)
{
    return calendar.locale.toString(local(date, calendar), pattern);
}

} // namespace PickerCalendar
