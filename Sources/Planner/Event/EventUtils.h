#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Arch/IdentifiedArray.h"
#include "Models/SharedKeys.h"
#include "VelCore/Date.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The measures every timed block shares: vertical position and height at
// `hourHeight` points an hour, the minutes an item covers, the day's minute
// occupancy map and the two text colours of a block. Minutes of the day are
// wall-clock minutes (hour × 60 + minute) in the calendar's zone, for the
// map's keys and for every lookup in it alike, so a day that changes to or
// from summer time keys and finds items the same way.
namespace EventUtils {

using MinuteOccupation = QMap<int, QStringList>;

// The block's vertical centre: height / 2 + (hour + minute / 60) × hourHeight − 5.
double yPosition(Date start, double height, double hourHeight, const arch::CalendarValue& calendar);
// (end − start) in hours, single precision.
float eventHours(Date start, Date end);
// hours × hourHeight − 2.
double eventHeight(float hours, double hourHeight);
// hour + minute / 60 of the wall-clock time, single precision.
float startHourFraction(Date date, const arch::CalendarValue& calendar);
// hour × 60 + minute of the wall-clock time (0...1439).
int minutesSinceStartOfDay(Date date, const arch::CalendarValue& calendar);
// The minutes from the start's clock time up to (not including) the end's; to
// the end of the day when the end's clock time is not after the start's.
QList<int> minuteRange(Date start, Date end, const arch::CalendarValue& calendar);

// [00:00 of the day, 00:00 of the next day).
std::pair<Date, Date> dayBounds(Date day, const arch::CalendarValue& calendar);
// A timed event of a shown calendar that falls on the day, also in part (one
// across midnight shows on each of its days).
bool isShownTimedEvent(const Event& event, Date dayStart, Date dayEnd,
                       const arch::IdentifiedArray<UserCalendar>& calendars);
// The part of [start, end) that falls on the day of `day`.
std::pair<Date, Date> partOnDay(Date start, Date end, Date day, const arch::CalendarValue& calendar);
// The same within the day's bounds as `dayBounds` gives them.
std::pair<Date, Date> partWithin(Date start, Date end, Date dayStart, Date dayEnd);
// A timed task (not deleted) that starts and ends within the day.
bool isTimedTaskOfDay(const TaskDo& task, Date dayStart, Date dayEnd);
// Earlier start, then earlier end, then the smaller eventID; stable.
QList<Event> sortedEvents(QList<Event> events);

// Minute → ids of the day's shown timed events, then of its timed tasks, that cover it.
MinuteOccupation minuteOccupation(Date day, const arch::IdentifiedArray<Event>& events,
                                  const arch::IdentifiedArray<TaskDo>& tasks,
                                  const arch::IdentifiedArray<UserCalendar>& calendars,
                                  const arch::CalendarValue& calendar);

// "#RRGGBB" of the colour (the dark-mode text colour of a block).
QString hexColorString(const QColor& color);
// The same with every component halved (the light-mode text colour).
QString halfBrightnessHexColorString(const QColor& color);
// `text` moved toward white or black (whichever reads better on `fill`) until the two reach a
// contrast ratio of 4.5; a colour that already reaches it is kept.
QColor readableOn(const QColor& text, const QColor& fill);
// `fill` (with its alpha) as it shows over the opaque `ground`.
QColor over(const QColor& fill, const QColor& ground);

} // namespace EventUtils
