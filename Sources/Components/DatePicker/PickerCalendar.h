#pragma once

#include "Arch/BuiltinDependencies.h"
#include "VelCore/Date.h"

#include <QDate>
#include <QString>

#include <optional>

// Day arithmetic of the pickers in one calendar (its time zone and locale).
namespace PickerCalendar {

QDateTime local(Date date, const arch::CalendarValue& calendar);
QDate day(Date date, const arch::CalendarValue& calendar);
bool isSameDay(Date a, Date b, const arch::CalendarValue& calendar);
// Hour times 60 plus minute of the date's wall time.
int minutesSinceMidnight(Date date, const arch::CalendarValue& calendar);

// hour:minute:00 on the day. A wall time the clocks skip becomes the next time
// that exists; one they pass twice, its first occurrence. Nothing for an
// invalid day or time.
std::optional<Date> dateAt(const QDate& day, int hour, int minute, const arch::CalendarValue& calendar);
// The first instant of the day.
std::optional<Date> startOfDay(const QDate& day, const arch::CalendarValue& calendar);

// The date in a Qt date pattern, in the calendar's locale and zone.
QString format(Date date, const QString& pattern, const arch::CalendarValue& calendar);

} // namespace PickerCalendar
