/*
 * Places an hour and minute on a calendar day in a given time zone. applyStartTimeText reads them
 * from text, combineTime from another moment; both rely on atTimeOfDay for range checks and clock
 * changes.
 */
#include "Tasks/Editor/TaskTimeText.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <cstdio>

namespace TaskTimeText {
namespace {

// A sign passes: "-1" is read here and refused later by QTime. Digits too large for int give none.
std::optional<int> integerReading(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void print(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

std::optional<Date> atTimeOfDay(QDate day, int hour, int minute, int second, const QTimeZone& zone)
{
    const QTime time(hour, minute, second);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime wanted(day, time, zone);
    // Date and time are read back because QDateTime may shift a skipped time instead of reporting
    // it invalid.
    if (wanted.isValid() && wanted.date() == day && wanted.time() == time) {
        // A time shown twice (summer time ends): the first of the two.
        const int back = zone.offsetFromUtc(wanted.addSecs(-3 * 3600)) - zone.offsetFromUtc(wanted);
        if (back > 0) {
            // If clocks fall from UTC+2 to UTC+1, back is 3600: the second 02:30 becomes the
            // first. For 04:00 the same step gives 03:00, so the check below rejects it.
            const QDateTime earlier = wanted.addSecs(-back).toTimeZone(zone);
            if (earlier.date() == day && earlier.time() == time)
                return Date::fromQDateTime(earlier);
        }
        return Date::fromQDateTime(wanted);
    }
    // Skipped by a change to summer time: the first moment after the skip.
    const QTimeZone::OffsetData skip = zone.nextTransition(day.startOfDay(zone).addSecs(-1));
    // The search began a second before the day, so a skip at midnight counts too. With 02:00
    // jumping to 03:00, 02:30 gives 03:00.
    if (skip.atUtc.isValid() && skip.atUtc.toTimeZone(zone).date() == day)
        return Date::fromQDateTime(skip.atUtc);
    return std::nullopt;
}

Outcome applyStartTimeText(const QString& text, TaskDo& task, const arch::CalendarValue& calendar)
{
    if (!task.startDate)
        return Outcome::noStartDate;
    const QStringList parts = text.split(QLatin1Char(':'));
    const std::optional<int> hour = parts.size() == 2 ? integerReading(parts[0]) : std::nullopt;
    const std::optional<int> minute = parts.size() == 2 ? integerReading(parts[1]) : std::nullopt;
    if (!hour || !minute) {
        print("Invalid time string format.");
        return Outcome::invalidText;
    }
    const QDate day = task.startDate->toQDateTime(calendar.timeZone).date();
    const std::optional<Date> moment = atTimeOfDay(day, *hour, *minute, 0, calendar.timeZone);
    if (!moment) {
        print("Failed to update the date.");
        return Outcome::noSuchMoment;
    }
    // Written only after every check has passed, so a refused text leaves the task untouched.
    task.startDate = *moment;
    task.startDateIncludesTime = true;
    return Outcome::applied;
}

std::optional<Date> combineTime(Date time, Date day, const arch::CalendarValue& calendar)
{
    const QDateTime clock = time.toQDateTime(calendar.timeZone);
    const QDateTime date = day.toQDateTime(calendar.timeZone);
    // Seconds and their fraction as the day's moment has them.
    const double wholeSeconds = std::floor(day.timeIntervalSinceReferenceDate());
    // Rounding down keeps this from going negative before the reference date: -0.25 splits into -1
    // and 0.75.
    const double fraction = day.timeIntervalSinceReferenceDate() - wholeSeconds;
    const std::optional<Date> moment = atTimeOfDay(date.date(), clock.time().hour(), clock.time().minute(),
                                                   date.time().second(), calendar.timeZone);
    if (!moment)
        return std::nullopt;
    return moment->addingTimeInterval(fraction);
}

} // namespace TaskTimeText
