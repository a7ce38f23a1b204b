/*
 * Pins down week starts, day labels, ordinals, age limits and the conversion between colours and
 * hex text, mostly through tables of input and expected result. Where a result depends on the
 * present, the tests pass the fixed kNow in place of the clock, so they do not change with the day
 * they run. The expected texts do rely on the local time zone and on an English locale whose week
 * starts on Sunday.
 */
#include "Style/Helpers/ColorHelpers.h"
#include "Utilities/DateHelpers.h"
#include "Style/Theme/Theme.h"

#include <gtest/gtest.h>

namespace {

// Local time. The default of noon keeps a date well away from both of its midnights.
QDateTime at(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Wednesday 2026-05-13, noon, local time (America/New_York in tests).
const QDateTime kNow = at(2026, 5, 13);

// Weekdays count from Sunday as 1, so 2 is Monday, unlike QDate, where Monday is 1. The result is
// the midnight that opens the week.
TEST(DateHelpers, StartOfWeekFollowsTheFirstWeekday)
{
    const QDateTime wednesday = at(2026, 5, 13, 15, 30);
    EXPECT_EQ(DateHelpers::startOfWeek(wednesday, 2), at(2026, 5, 11, 0, 0)); // Monday
    EXPECT_EQ(DateHelpers::startOfWeek(wednesday, 1), at(2026, 5, 10, 0, 0)); // Sunday
    // The first moment of a week is its own start, not that of the week before.
    EXPECT_EQ(DateHelpers::startOfWeek(at(2026, 5, 10, 0, 0), 1), at(2026, 5, 10, 0, 0));
    EXPECT_EQ(DateHelpers::startOfWeek(wednesday), at(2026, 5, 10, 0, 0)); // en_US weeks start on Sunday
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    // Midnight must be taken in the zone passed in: midnight in New York on that day is 04:00 UTC,
    // a different instant.
    EXPECT_EQ(DateHelpers::startOfWeek(QDateTime(QDate(2026, 5, 13), QTime(1, 0), utc), 2, utc),
              QDateTime(QDate(2026, 5, 11), QTime(0, 0), utc));
}

struct LabelCase {
    QDateTime date;
    const char* relativeLabel;
    const char* shortRelative;
};

// relativeDayLabel names the weekday up to seven days either way, then gives day and month.
// shortDayLabel does so only inside the current week, here 10 to 16 May: the 6th is "Wed" in the
// first and "06/05" in the second. Tomorrow keeps its word in both, yesterday only in the first.
TEST(DateHelpers, DayLabels)
{
    const LabelCase cases[] = {
        {at(2026, 5, 13, 0, 0), "Today", "Today"},
        {at(2026, 5, 13, 23, 59), "Today", "Today"},
        {at(2026, 5, 12), "Yesterday", "Tue"},       // in the current week
        {at(2026, 5, 14), "Tomorrow", "Tomorrow"},
        {at(2026, 5, 11), "Mon", "Mon"},             // two days ago
        {at(2026, 5, 6), "Wed", "06/05"},            // seven days ago
        {at(2026, 5, 5), "05/05", "05/05"},          // eight days ago
        {at(2026, 5, 20), "Wed", "20/05"},           // seven days ahead
        {at(2026, 5, 21), "21/05", "21/05"},
        {at(2026, 5, 16), "Sat", "Sat"},
        {at(2026, 5, 17), "Sun", "17/05"},           // next week
        {at(2026, 5, 3), "03/05", "03/05"},
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(DateHelpers::relativeDayLabel(c.date, kNow), QLatin1String(c.relativeLabel)) << c.date.toString().toStdString();
        EXPECT_EQ(DateHelpers::shortDayLabel(c.date, true, kNow), QLatin1String(c.shortRelative)) << c.date.toString().toStdString();
    }
    // With the flag off, even today is written as a date.
    EXPECT_EQ(DateHelpers::shortDayLabel(kNow, false, kNow), QStringLiteral("13/05"));
    // Yesterday outside the current week: Sunday's yesterday is last Saturday.
    EXPECT_EQ(DateHelpers::shortDayLabel(at(2026, 5, 9), true, at(2026, 5, 10)), QStringLiteral("09/05"));
    EXPECT_EQ(DateHelpers::shortWeekday(kNow), QStringLiteral("Wed"));
    EXPECT_EQ(DateHelpers::dayNumber(at(2026, 5, 3)), QStringLiteral("03"));
}

TEST(DateHelpers, OrdinalDays)
{
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3; 21, 22 and 23 follow their last
    // digit.
    const std::pair<int, const char*> cases[] = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"},
                                                 {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"},
                                                 {23, "23rd"}, {30, "30th"}, {31, "31st"}};
    for (const auto& [day, text] : cases)
        EXPECT_EQ(DateHelpers::dayOrdinalText(at(2026, 1, day)), QLatin1String(text));
    // A language other than English gets the bare number.
    EXPECT_EQ(DateHelpers::dayOrdinalText(at(2026, 1, 22), QLocale(QLocale::German)), QStringLiteral("22"));
    // A system without a language set (LANG=C) shows the program's English texts, ordinals included.
    EXPECT_EQ(DateHelpers::dayOrdinalText(at(2026, 1, 22), QLocale::c()), QStringLiteral("22nd"));
}

TEST(DateHelpers, AgeTests)
{
    // The limit itself counts: exactly one year ago is old enough, one minute less is not.
    const QDateTime yearAgo = kNow.addYears(-1);
    EXPECT_TRUE(DateHelpers::isAtLeastOneYearAgo(yearAgo.addSecs(-60), kNow));
    EXPECT_TRUE(DateHelpers::isAtLeastOneYearAgo(yearAgo, kNow));
    EXPECT_FALSE(DateHelpers::isAtLeastOneYearAgo(yearAgo.addSecs(60), kNow));

    // The window is in minutes and includes both ends, five minutes ago and now. A moment in the
    // future is outside it.
    EXPECT_TRUE(DateHelpers::isWithinLast(kNow.addSecs(-4 * 60), 5, kNow));
    EXPECT_TRUE(DateHelpers::isWithinLast(kNow.addSecs(-5 * 60), 5, kNow));
    EXPECT_TRUE(DateHelpers::isWithinLast(kNow, 5, kNow));
    EXPECT_FALSE(DateHelpers::isWithinLast(kNow.addSecs(-6 * 60), 5, kNow));
    EXPECT_FALSE(DateHelpers::isWithinLast(kNow.addSecs(60), 5, kNow));
}

TEST(ColorHelpers, HexStringConvertsThroughSrgb)
{
    // Channels are cut, not rounded: 0.5 x 255 = 127.5 becomes 7F.
    const std::pair<QColor, const char*> cases[] = {
        {QColor::fromRgbF(1.0f, 0.5f, 0.0f), "#FF7F00"},
        {QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.3f), "#000000"}, // alpha ignored
        {QColor(0x3E, 0x95, 0xFF), "#3E95FF"},
        // Greys (and other colour models) read as their sRGB value, not "Invalid color".
        {QColor::fromHsvF(0.0f, 0.0f, 0.5f), "#7F7F7F"},
        {QColor::fromCmykF(0.0f, 0.0f, 0.0f, 1.0f), "#000000"},
        {QColor(Qt::white), "#FFFFFF"},
        {QColor(), "Invalid color"},
    };
    for (const auto& [color, text] : cases)
        EXPECT_EQ(ColorHelpers::hexString(color), QLatin1String(text));
}

TEST(Theme, HexTextToColour)
{
    struct Case { const char* text; QColor expected; };
    // Spaces around the text, a leading # and lower case are accepted. Eight digits put alpha
    // first, so 80FF0000 is red at alpha 0x80; three digits are doubled, F0A to FF00AA. Other
    // lengths give the nearly transparent QColor(1, 1, 0, 1), which is still a valid colour.
    const Case cases[] = {
        {"3E95FF", QColor(0x3E, 0x95, 0xFF, 255)},
        {"#3E95FF", QColor(0x3E, 0x95, 0xFF, 255)},
        {"  #3e95ff\n", QColor(0x3E, 0x95, 0xFF, 255)},
        {"80FF0000", QColor(0xFF, 0, 0, 0x80)},
        {"F0A", QColor(0xFF, 0, 0xAA, 255)},
        {"12345", QColor(1, 1, 0, 1)},
        {"", QColor(1, 1, 0, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Theme::colorFromHex(QLatin1String(c.text)), c.expected) << c.text;
    // Alpha is dropped and no # is written. An invalid colour gives an empty text here, not the
    // words ColorHelpers uses.
    EXPECT_EQ(Theme::toHexString(QColor(0x3E, 0x95, 0xFF, 10)), QStringLiteral("3E95FF"));
    EXPECT_EQ(Theme::toHexString(QColor()), QString());
}

} // namespace
