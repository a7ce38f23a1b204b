/*
 * Checks how typed clock text and a picked time are turned into a start date. Each test runs a
 * table of cases through one function with a New York calendar, so the days on which summer time
 * begins and ends are covered along with plain ones. Text that cannot be applied must leave the
 * task's date and its time flag untouched.
 */
#include "Tasks/Editor/TaskTimeText.h"

#include "Data/Cases/Builders.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

using TaskTimeText::Outcome;

// A fixed zone for both the calendar and the expected dates keeps the results independent of the
// machine's own zone.
const QTimeZone newYork("America/New_York");
arch::CalendarValue calendar() { return {newYork, QLocale(QLocale::English, QLocale::UnitedStates), 1}; }
Date at(int y, int mo, int d, int h, int mi, int s = 0) { return Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), newYork)); }

TEST(TaskTimeText, TheDatePickersTextMovesOnlyTheTimeOfTheStartDay)
{
    struct Case {
        const char* text;
        std::optional<Date> start;
        Outcome outcome;
        std::optional<Date> expected;
    };
    const Date march3 = at(2026, 3, 3, 8, 0);
    const Case cases[] = {
        {"07:45", march3, Outcome::applied, at(2026, 3, 3, 7, 45)},
        {"7:5", march3, Outcome::applied, at(2026, 3, 3, 7, 5)},
        {"00:00", march3, Outcome::applied, at(2026, 3, 3, 0, 0)},
        {"23:59", march3, Outcome::applied, at(2026, 3, 3, 23, 59)},
        {"+7:05", march3, Outcome::applied, at(2026, 3, 3, 7, 5)},
        {"7", march3, Outcome::invalidText, march3},
        {"7:5:0", march3, Outcome::invalidText, march3},
        {"Invalid", march3, Outcome::invalidText, march3},
        {"", march3, Outcome::invalidText, march3},
        {" 7:05", march3, Outcome::invalidText, march3},
        {"7:0x5", march3, Outcome::invalidText, march3},
        {"07:45", std::nullopt, Outcome::noStartDate, std::nullopt},
        {"Invalid", std::nullopt, Outcome::noStartDate, std::nullopt},
        {"24:00", march3, Outcome::noSuchMoment, march3},
        {"-1:30", march3, Outcome::noSuchMoment, march3},
        {"12:60", march3, Outcome::noSuchMoment, march3},
        // Summer time begins at 02:00 on 8 March 2026: 02:30 does not exist.
        {"02:30", at(2026, 3, 8, 9, 0), Outcome::applied, at(2026, 3, 8, 3, 0)},
        {"03:15", at(2026, 3, 8, 9, 0), Outcome::applied, at(2026, 3, 8, 3, 15)},
        // It ends at 02:00 on 1 November: 01:30 comes twice, the first counts.
        {"01:30", at(2026, 11, 1, 9, 0), Outcome::applied, Date::fromUnix(1793511000)},
    };
    // A missing start date is reported before the text is looked at, so even "Invalid" gives
    // noStartDate. Text that reads as two numbers but lies outside the day, such as 24:00 or
    // -1:30, gives noSuchMoment rather than invalidText.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TaskDo task = Build::task("A");
        task.startDate = c.start;
        // Starts false so that the last check can tell an applied text, which sets the flag, from
        // a refused one, which leaves it.
        task.startDateIncludesTime = false;
        EXPECT_EQ(TaskTimeText::applyStartTimeText(c.text, task, calendar()), c.outcome);
        EXPECT_EQ(task.startDate, c.expected);
        EXPECT_EQ(task.startDateIncludesTime, c.outcome == Outcome::applied);
    }
}

TEST(TaskTimeText, CombiningTakesHourAndMinuteFromTheTimeAndTheRestFromTheDay)
{
    struct Case {
        const char* name;
        Date time, day;
        Date expected;
    };
    const Case cases[] = {
        {"seconds and fraction from the day", at(2026, 2, 2, 17, 45, 59), at(2026, 5, 1, 9, 10, 30).addingTimeInterval(0.5),
         at(2026, 5, 1, 17, 45, 30).addingTimeInterval(0.5)},
        {"midnight", at(2026, 2, 2, 0, 0), at(2026, 5, 1, 9, 10), at(2026, 5, 1, 0, 0)},
        {"onto the day summer time begins", at(2026, 1, 5, 2, 30), at(2026, 3, 8, 12, 0), at(2026, 3, 8, 3, 0)},
        {"from a summer time onto a winter day", at(2026, 7, 1, 18, 20), at(2026, 12, 24, 8, 0),
         at(2026, 12, 24, 18, 20)},
    };
    // With the time 17:45:59 and the day's 09:10:30.5 the result is 17:45:30.5: the 59 seconds are
    // dropped. 02:30 put onto 8 March becomes 03:00, and 18:20 in July stays 18:20 in December
    // although the offset from UTC differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskTimeText::combineTime(c.time, c.day, calendar()), c.expected);
    }
}

} // namespace
