#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// Day labels and date tests shared by the screens. `now` defaults to the
// current moment; dates are judged in the local time zone and current locale
// unless a time zone is given.
namespace DateHelpers {

// First instant of the week containing `date`; `firstWeekday` counts 1 = Sunday.
QDateTime startOfWeek(const QDateTime& date, int firstWeekday, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The same with the locale's first day of the week.
QDateTime startOfWeek(const QDateTime& date, const QLocale& locale = QLocale());

// "Today", "Yesterday", "Tomorrow", the short weekday for 2..7 days either side, else "dd/MM".
QString relativeDayLabel(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// "Today", "Tomorrow", the short weekday within the current week, else "dd/MM"; never "Yesterday".
QString shortDayLabel(const QDateTime& date, bool relative, const QDateTime& now = QDateTime::currentDateTime());
// Day of the month as an ordinal ("22nd" in English).
QString dayOrdinalText(const QDateTime& date, const QLocale& locale = QLocale());
bool isAtLeastOneYearAgo(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
bool isWithinLast(const QDateTime& date, int minutes, const QDateTime& now = QDateTime::currentDateTime());

// The shared formats of the planner's day header: short weekday and two-digit day.
QString shortWeekday(const QDateTime& date);
QString dayNumber(const QDateTime& date);

} // namespace DateHelpers
