#pragma once

#include "Arch/BuiltinDependencies.h"
#include "VelCore/Date.h"
#include "VelCore/Models/TaskDo.h"

#include <QString>

#include <optional>

// How the task editor puts a time of day onto a task.
namespace TaskTimeText {

enum class Outcome { applied, noStartDate, invalidText, noSuchMoment };

// Applies the date picker's "HH:mm" text to the time of day of the task's
// start date (the day stays) and marks the start as including a time. A text
// that is not two whole numbers around one colon prints "Invalid time string
// format."; an hour or minute the day cannot hold prints "Failed to update
// the date."; either leaves the task as it was, as does a task without start.
Outcome applyStartTimeText(const QString& text, TaskDo& task, const arch::CalendarValue& calendar);

// The hour and minute of `time` on the day of `day`, keeping `day`'s seconds
// and their fraction. A time the day skips (summer time) becomes the first
// moment after the skip; a repeated one the first of the two.
std::optional<Date> combineTime(Date time, Date day, const arch::CalendarValue& calendar);

// The moment of the day at hour:minute:00 with the same rules; none when the
// numbers are out of range.
std::optional<Date> atTimeOfDay(QDate day, int hour, int minute, int second, const QTimeZone& zone);

} // namespace TaskTimeText
