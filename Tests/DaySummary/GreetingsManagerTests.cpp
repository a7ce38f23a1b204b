/*
 * Checks the greeting chosen for a given New York time, and the contents of the four tables it
 * comes from. The first test goes through currentGreetings() with a fixed clock; the second reads
 * the tables directly and counts their entries. Together they tie a fallback greeting to the key
 * that is absent from a table.
 */
#include "DaySummary/Assistant/GreetingsManager.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone newYork("America/New_York");

// Asks a new manager whose clock always returns the given time, in a fixed year and zone, so the
// result depends on the arguments alone.
QStringList at(int month, int day, int hour, int minute = 0)
{
    const Date when = Date::fromQDateTime(QDateTime(QDate(2026, month, day), QTime(hour, minute), newYork));
    GreetingsManager greetings([when] { return when; },
                               arch::CalendarValue{newYork, QLocale(QLocale::English, QLocale::UnitedStates), 1});
    return greetings.currentGreetings();
}

// The cases sit on both sides of a change of table: on the 13th, 22:59 still reads the evening
// table and 23:00 the late one. A row for the exact date goes before the row for the day of the
// month, and "Hello" is used when neither exists. So 1 April at 15:00 has its own text, while 1
// March gets "Hello".
TEST(GreetingsManager, TheHourPicksTheTableAndTheDatePicksTheRow)
{
    struct Case {
        int month, day, hour, minute;
        QStringList expected;
    };
    const Case cases[] = {
        {3, 2, 4, 30, {"Rest well"}},                        // evening table before dawn
        {3, 3, 12, 59, {"Good Morning"}},                    // last minute of the morning
        {3, 3, 13, 0, {"Good Afternoon"}},
        {3, 13, 22, 59, {"Another great night"}},
        {3, 13, 23, 0, {"One more night"}},
        {3, 1, 2, 0, {"Late at night", "?"}},
        {3, 1, 15, 0, {"Hello"}},                            // the afternoon has no 1st, 4th or 5th
        {3, 4, 15, 0, {"Hello"}},
        {3, 5, 15, 0, {"Hello"}},
        {4, 1, 15, 0, {"Don't forget to prank someone today", "!"}}, // a date row wins over the missing day
        {4, 1, 20, 0, {"Did you fall on any pranks", "?"}},
        {12, 13, 8, 0, {"Let's go, anti-hero!"}},
        {12, 13, 20, 0, {"Let's go, anti-hero!"}},
        {12, 13, 23, 30, {"One more night"}},                // no 12/13 row late in the evening
        {12, 13, 15, 0, {"Another great day"}},
        {10, 31, 9, 0, {"Happy Halloween", "!"}},
        {10, 31, 14, 0, {"Trick or Treat", "!"}},
        {5, 31, 10, 0, {"End of the month"}},
        {5, 31, 1, 0, {"Last night of the month"}},
        {7, 2, 1, 0, {"Under the moonlight", "?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2 %3:%4").arg(c.month).arg(c.day).arg(c.hour).arg(c.minute).toStdString());
        EXPECT_EQ(at(c.month, c.day, c.hour, c.minute), c.expected);
    }
    // New Year's Day must read the same at each hour, whichever table that hour selects.
    for (int hour = 0; hour < 24; ++hour)
        EXPECT_EQ(at(1, 1, hour), QStringList{"Happy New Year"}) << hour;
}

TEST(GreetingsManager, TheTablesHoldTheirKeysAndAtMostOneMarkEach)
{
    // Only the tables are read here, so the clock and the locale don't matter.
    const GreetingsManager g([] { return Date(); }, arch::CalendarValue{newYork, QLocale(), 1});
    struct Expected {
        const GreetingsManager::Table* table;
        int keys, texts;
    };
    // An entry holds a text and perhaps a mark, so texts minus keys is the number of entries with
    // a mark: 44 - 40 = 4 in the morning, 53 - 39 = 14 late in the evening.
    const Expected tables[] = {
        {&g.morningGreetingDictionary, 40, 44},
        {&g.afternoonGreetingDictionary, 32, 34},
        {&g.eveningGreetingDictionary, 40, 44},
        {&g.lateEveningGreetingDictionary, 39, 53},
    };
    for (const Expected& e : tables) {
        EXPECT_EQ(e.table->size(), e.keys);
        int texts = 0;
        for (const QStringList& entry : *e.table) {
            texts += entry.size();
            ASSERT_GE(entry.size(), 1);
            ASSERT_LE(entry.size(), 2);
            if (entry.size() == 2) {
                EXPECT_TRUE(entry[1] == "!" || entry[1] == "?");
            }
        }
        EXPECT_EQ(texts, e.texts);
    }
    // Month 00 marks a row for that day in any month. These three gaps are what gives "Hello" on
    // the afternoons of 1, 4 and 5 March above.
    for (const char* missing : {"00/01", "00/04", "00/05"})
        EXPECT_FALSE(g.afternoonGreetingDictionary.contains(missing));
    EXPECT_FALSE(g.lateEveningGreetingDictionary.contains("12/13"));
}

} // namespace
