#pragma once

#include "Arch/BuiltinDependencies.h"
#include "VelCore/Date.h"

#include <QPointF>
#include <QString>

// The measures of a day column, shared by the day view, the week board and
// the timed area's reducer. Vertical positions are in the column's content
// coordinates: the hour labels start 16 points below the top, and hour k's
// line lies at 16 + labelHeight / 2 + k × hourHeight.
namespace PlannerGeometry {

inline constexpr double kTopInset = 16;
inline constexpr double kLabelHeight = 13; // at a font-size factor of 1
inline constexpr double kHourLabelsWidth = 40; // from the leading edge to the column divider
inline constexpr int kMinutesPerDay = 24 * 60;
inline constexpr int kSnap = 15; // minutes, also points at 60 points an hour

// Height of the whole content: 16 + label height + 24 hours.
inline double contentHeight(double hourHeight, double labelHeight = kLabelHeight)
{
    return kTopInset + labelHeight + 24 * hourHeight;
}
// The line of hour `hour` (0...24).
inline double hourLineY(int hour, double hourHeight, double labelHeight = kLabelHeight)
{
    return kTopInset + labelHeight / 2 + hour * hourHeight;
}
// Where the time `minutes` after midnight stands (on the hour lines at whole hours).
inline double minuteY(double minutes, double hourHeight, double labelHeight = kLabelHeight)
{
    return kTopInset + labelHeight / 2 + minutes / 60.0 * hourHeight;
}

// A start (minutes after midnight) moved into the day so that an item of
// `duration` minutes ends by midnight: never before 0:00, never on the next day.
int clampStart(int minutes, int duration);

// The quarter hour a double click at `y` names, as hours after midnight
// (9.75 is 9:45), moved half an hour earlier so the new hour is centred on
// it, and kept within the day.
float doubleClickStart(double y, double hourHeight);

// The start a drop at `y` gives an item of `duration` minutes: the quarter
// hour nearest the time under the pointer, in minutes after midnight, kept
// within the day.
int dropMinute(double y, double hourHeight, int duration = 60, double labelHeight = kLabelHeight);

// Where a moved item starts, in minutes after midnight of the column's day
// (below 0 on the day before, 24 × 60 and more on the next): the pointer at
// `y` less `grabMinutes`, the time between the item's start and the point it
// was grabbed at, to the nearest quarter hour.
int movedStartMinute(double y, double hourHeight, double grabMinutes, double labelHeight = kLabelHeight);
// The time under `y`, in minutes after midnight, not snapped.
double minuteAt(double y, double hourHeight, double labelHeight = kLabelHeight);
// The wall-clock time `minutes` after midnight of the day of `day`, on an
// earlier or later day where the minutes run outside it.
Date wallTime(Date day, int minutes, const arch::CalendarValue& calendar);

// The instant of the wall-clock time `minutes` after midnight on the day of
// `day` (a time in a gap moves forward by the gap).
Date timeOnDay(Date day, int minutes, const arch::CalendarValue& calendar);
// 00:00 of the day of `date`.
Date startOfDay(Date date, const arch::CalendarValue& calendar);
// Minutes after midnight of `date` on its own day.
double minutesIntoDay(Date date, const arch::CalendarValue& calendar);
bool sameDay(Date a, Date b, const arch::CalendarValue& calendar);
// `date` moved by whole calendar days, keeping its wall-clock time.
Date addingDays(Date date, int days, const arch::CalendarValue& calendar);

} // namespace PlannerGeometry
