/*
 * Pins down how recurrence rules are read from RRULE text, written back, described in English and
 * stored as JSON. Most tests are tables of input and expected result walked by one loop, so a new
 * case is one more row. The small helpers at the top build the expected values, while a seeded
 * generator feeds odd rule texts into a read, write and read again check. The tests share no
 * state, so they can run in any order.
 */
#include "JsonTestHelpers.h"

#include "Models/EventRecurrence.h"

#include <QDateTime>
#include <QTimeZone>

#include <limits>
#include <random>

namespace {

using F = EventRecurrence::Frequency;
using W = EventRecurrence::WeekDay;

// Takes the time as UTC, so the expected values do not depend on the time zone of the machine that
// runs the tests.
Date utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()));
}

// The defaults stand for an interval of 1 and no weekdays, count or end, so a row names just what
// it checks. The arguments are positional: a row that sets an end must first pass nullopt for the
// weekdays and the count.
EventRecurrence rule(F f, qint64 interval = 1, std::optional<QList<W>> byDay = std::nullopt,
                     std::optional<qint64> count = std::nullopt, std::optional<Date> until = std::nullopt)
{
    // The values go in by position, so the order here has to follow the one EventRecurrence
    // expects.
    return EventRecurrence{f, interval, byDay, count, until};
}

struct ParseCase {
    const char* text;
    // nullopt means that the whole text must be rejected, which differs from a rule whose optional
    // parts are absent.
    std::optional<EventRecurrence> expected;
};

// The prefix is matched with its case. Written as rrule: it is not removed, the first key is then
// no known one, and the text yields a rule just when a proper FREQ follows, as in the MONTHLY row.
TEST(EventRecurrenceTest, Parses)
{
    // A missing or unknown FREQ rejects the text, while a bad value under another key leaves that
    // part absent. The last of two equal keys counts even when it is bad: BYDAY=MO;BYDAY=1MO ends
    // without weekdays. COUNT beats UNTIL in either order. UNTIL needs date, time and the closing
    // Z, and 30 February is ignored. Unknown weekdays are skipped singly, but TU,TU keeps both
    // copies.
    const ParseCase cases[] = {
        {"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10", rule(F::weekly, 2, QList{W::monday, W::wednesday}, 10)},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10", rule(F::weekly, 2, QList{W::monday, W::wednesday}, 10)},
        {"RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=10;BYDAY=MO,WE", rule(F::weekly, 2, QList{W::monday, W::wednesday}, 10)},
        {"rrule:FREQ=DAILY", std::nullopt},
        {"rrule:FREQ=DAILY;FREQ=MONTHLY", rule(F::monthly)},
        {"INTERVAL=2", std::nullopt},
        {"", std::nullopt},
        {"FREQ=daily", std::nullopt},
        {"FREQ=DAILY;FREQ=HOURLY", std::nullopt},
        {"FREQ=HOURLY;FREQ=YEARLY", rule(F::yearly)},
        {"FREQ=DAILY;INTERVAL=x", rule(F::daily)},
        // An interval or count that cannot repeat anything reads as absent,
        // so that the rule means the same once written back.
        {"FREQ=DAILY;INTERVAL=0", rule(F::daily)},
        {"FREQ=DAILY;INTERVAL=-3", rule(F::daily)},
        {"FREQ=DAILY;INTERVAL=-9223372036854775808", rule(F::daily)},
        {"FREQ=DAILY;INTERVAL=9223372036854775807", rule(F::daily, 9223372036854775807)},
        {"FREQ=DAILY;COUNT=0", rule(F::daily)},
        {"FREQ=DAILY;COUNT=-2", rule(F::daily)},
        {"FREQ=DAILY;COUNT=2;UNTIL=20250301T083000Z", rule(F::daily, 1, std::nullopt, 2)},
        {"FREQ=DAILY;UNTIL=20250301T083000Z;COUNT=2", rule(F::daily, 1, std::nullopt, 2)},
        {"FREQ=DAILY;UNTIL=00010101T000000Z", rule(F::daily, 1, std::nullopt, std::nullopt, utc(1, 1, 1))},
        {"FREQ=DAILY;UNTIL=00000101T000000Z", rule(F::daily)},
        {"FREQ=DAILY;INTERVAL=+4", rule(F::daily, 4)},
        {"FREQ=DAILY;INTERVAL= 4", rule(F::daily)},
        {"FREQ=DAILY;INTERVAL=99999999999999999999", rule(F::daily)},
        {"FREQ=WEEKLY;BYDAY=1MO,mo,XX,,TU,TU", rule(F::weekly, 1, QList{W::tuesday, W::tuesday})},
        {"FREQ=WEEKLY;BYDAY=MO;BYDAY=1MO", rule(F::weekly)},
        {"FREQ=WEEKLY;BYDAY= MO", rule(F::weekly)},
        {"FREQ=DAILY;COUNT=ten", rule(F::daily)},
        {"FREQ=DAILY;COUNT=1", rule(F::daily, 1, std::nullopt, 1)},
        {"FREQ=DAILY;UNTIL=20250301T083000Z", rule(F::daily, 1, std::nullopt, std::nullopt, utc(2025, 3, 1, 8, 30))},
        {"FREQ=DAILY;UNTIL=20250301", rule(F::daily)},
        {"FREQ=DAILY;UNTIL=20250230T083000Z", rule(F::daily)},
        {"FREQ=DAILY;UNTIL=20250301T083000", rule(F::daily)},
        {"X-NAME=1;=;INTERVAL=;=COUNT;FREQ=MONTHLY;WKST=SU", rule(F::monthly)},
        {"==FREQ=YEARLY", rule(F::yearly)},
        {"FREQ=YEARLY;X=a=b", rule(F::yearly)},
        {"FREQ =DAILY", std::nullopt},
        {"FREQ=DAILY ", std::nullopt},
        {";;FREQ=DAILY;;", rule(F::daily)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = EventRecurrence::fromRRULE(c.text);
        // This has to be an ASSERT: the block below checks parsed alone and then dereferences both
        // optionals.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << arch::describeDifference(*c.expected, *parsed).toStdString();
        }
    }
}

TEST(EventRecurrenceTest, WritesInItsOrder)
{
    // The parts come out as FREQ, INTERVAL, BYDAY, COUNT, UNTIL. An interval of 1 or less is left
    // out, as is an empty weekday list. A count suppresses the end, and the 0.75 seconds in the
    // last row are cut off, not rounded up.
    const std::pair<EventRecurrence, const char*> cases[] = {
        {rule(F::weekly, 2, QList{W::monday, W::wednesday}, 10), "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10"},
        {rule(F::daily), "RRULE:FREQ=DAILY"},
        {rule(F::daily, 0), "RRULE:FREQ=DAILY"},
        {rule(F::daily, -3), "RRULE:FREQ=DAILY"},
        {rule(F::monthly, 1, QList<W>{}), "RRULE:FREQ=MONTHLY"},
        {rule(F::yearly, 1, std::nullopt, 3, utc(2030, 1, 1)), "RRULE:FREQ=YEARLY;COUNT=3"},
        {rule(F::daily, 1, std::nullopt, std::nullopt, utc(2025, 3, 1, 8, 30).addingTimeInterval(0.75)),
         "RRULE:FREQ=DAILY;UNTIL=20250301T083000Z"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.toRRULE(), text);
}

TEST(EventRecurrenceTest, WritingThenParsingKeepsTheValueUpToItsKnownLosses)
{
    const Date end = utc(2026, 12, 31, 23, 59, 59);
    // The first value is written, the second is what must come back. They differ where the text
    // cannot hold the value: half a second is dropped, an interval of 0 returns as 1, an empty
    // weekday list returns as none, and an end beside a count is lost.
    const std::pair<EventRecurrence, EventRecurrence> cases[] = {
        {rule(F::weekly, 3, QList{W::friday, W::sunday}, 4), rule(F::weekly, 3, QList{W::friday, W::sunday}, 4)},
        {rule(F::daily, 1, std::nullopt, std::nullopt, end), rule(F::daily, 1, std::nullopt, std::nullopt, end)},
        {rule(F::daily, 1, std::nullopt, std::nullopt, end.addingTimeInterval(0.5)),
         rule(F::daily, 1, std::nullopt, std::nullopt, end)},
        {rule(F::daily, 0), rule(F::daily, 1)},
        {rule(F::weekly, 1, QList<W>{}), rule(F::weekly)},
        {rule(F::yearly, 1, std::nullopt, 2, end), rule(F::yearly, 1, std::nullopt, 2)},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.toRRULE().toStdString());
        // Comparing the optional itself makes a failed parse a plain mismatch, with nothing
        // dereferenced.
        EXPECT_EQ(EventRecurrence::fromRRULE(value.toRRULE()), expected);
    }
}

// Rule texts built from the pieces a calendar or a damaged file may hold.
QString randomRule(std::mt19937& random)
{
    static const char* const keys[] = {"FREQ", "INTERVAL", "BYDAY", "COUNT", "UNTIL", "WKST", "X-NAME", ""};
    // Key and value are drawn separately, so mismatches such as COUNT=MO turn up too. The long
    // numbers are the limits of a signed 64-bit integer and one that does not fit.
    static const char* const values[] = {
        "DAILY", "WEEKLY", "MONTHLY", "YEARLY", "HOURLY", "daily", "0", "1", "2", "-1", "+7", "-0",
        "9223372036854775807", "-9223372036854775808", "99999999999999999999", "MO", "MO,TU,MO", "1MO,SU",
        "20250301T083000Z", "99991231T235959Z", "00010101T000000Z", "20250230T083000Z", "2025", "=", "", " 3"};
    QStringList pieces;
    // Gives 0 to 6 pieces. With 0 and no FREQ added below, the text is empty or just the prefix.
    const int count = int(random() % 7);
    for (int i = 0; i < count; ++i)
        pieces << QString::fromLatin1(keys[random() % std::size(keys)]) + u'=' +
                      QString::fromLatin1(values[random() % std::size(values)]);
    // About half the texts get a valid FREQ, at any place including the end. Without it a random
    // piece is a valid FREQ in just 4 of 208 pairings, and too few texts would parse for the
    // minimum the test demands.
    if (random() % 2)
        pieces.insert(qsizetype(random() % (pieces.size() + 1)), QStringLiteral("FREQ=WEEKLY"));
    return (random() % 2 ? QStringLiteral("RRULE:") : QString()) + pieces.join(u';');
}

TEST(EventRecurrenceTest, ARuleReadAndWrittenAgainMeansTheSame)
{
    // The fixed seed repeats the same texts on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(24);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        const QString text = randomRule(random);
        const auto parsed = EventRecurrence::fromRRULE(text);
        if (!parsed)
            continue;
        ++read;
        SCOPED_TRACE(text.toStdString());
        const QString written = parsed->toRRULE();
        // Both sides are optionals, so a written text that no longer parses fails here, before the
        // next line dereferences the result.
        ASSERT_EQ(EventRecurrence::fromRRULE(written), parsed) << written.toStdString();
        ASSERT_EQ(EventRecurrence::fromRRULE(written)->toRRULE(), written);
    }
    // Keeps the loop from passing merely because nearly all texts were rejected and skipped.
    EXPECT_GT(read, 5000);
}

// The UNTIL form has four digits for the year, and year 0000 is ignored on reading. An end lost
// that way would turn a limited rule into an endless one, so it is moved to the nearest moment
// that can be written.
TEST(EventRecurrenceTest, AnEndBeyondTheFourDigitYearsIsWrittenAsTheNearestOne)
{
    // A decoded value may hold any finite number of seconds.
    const std::pair<Date, const char*> cases[] = {
        {Date(1e300), "RRULE:FREQ=DAILY;UNTIL=99991231T235959Z"},
        {Date(-1e300), "RRULE:FREQ=DAILY;UNTIL=00010101T000000Z"},
        {Date(std::numeric_limits<double>::max()), "RRULE:FREQ=DAILY;UNTIL=99991231T235959Z"},
        {utc(10000, 1, 1), "RRULE:FREQ=DAILY;UNTIL=99991231T235959Z"},
        {utc(1, 1, 1).addingTimeInterval(-0.5), "RRULE:FREQ=DAILY;UNTIL=00010101T000000Z"},
        {utc(9999, 12, 31, 23, 59, 59), "RRULE:FREQ=DAILY;UNTIL=99991231T235959Z"},
    };
    for (const auto& [until, text] : cases) {
        const EventRecurrence value = rule(F::daily, 1, std::nullopt, std::nullopt, until);
        EXPECT_EQ(value.toRRULE(), text);
        ASSERT_TRUE(EventRecurrence::fromRRULE(value.toRRULE()));
        // Checks just that an end survived, since the moved end differs from the one put in.
        EXPECT_TRUE(EventRecurrence::fromRRULE(value.toRRULE())->until);
    }
}

TEST(EventRecurrenceTest, Describes)
{
    // The interval is shown as stored, so 0 and -3 appear here although toRRULE leaves them out.
    // The monthly row has a weekday that is not mentioned, and a count of 1 still reads "times".
    const std::pair<EventRecurrence, const char*> cases[] = {
        {rule(F::weekly, 2, QList{W::monday, W::wednesday}, 5), "Every 2 weeks on Mon, Wed for 5 times"},
        {rule(F::daily), "Daily"},
        {rule(F::monthly, 1, QList{W::monday}), "Monthly"},
        {rule(F::yearly, 1, std::nullopt, 1), "Yearly for 1 times"},
        {rule(F::daily, 0), "Every 0 days"},
        {rule(F::monthly, -3), "Every -3 months"},
        {rule(F::weekly, 1, QList<W>{}), "Weekly"},
        // Noon UTC is the same day in New York.
        {rule(F::daily, 1, std::nullopt, std::nullopt, utc(2025, 3, 1, 12)), "Daily until Mar 1, 2025"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.description(), text);
}

TEST(EventRecurrenceTest, WeekDays)
{
    // Calendar numbers run from 1 for Sunday to 7 for Saturday. The numbers just outside, 0 and 8,
    // fall back to Sunday.
    EXPECT_EQ(EventRecurrence::fromCalendarWeekday(1), W::sunday);
    EXPECT_EQ(EventRecurrence::fromCalendarWeekday(7), W::saturday);
    EXPECT_EQ(EventRecurrence::fromCalendarWeekday(0), W::sunday);
    EXPECT_EQ(EventRecurrence::fromCalendarWeekday(8), W::sunday);
    EXPECT_EQ(EventRecurrence::abbreviation(W::thursday), "Thu");
    EXPECT_EQ(EventRecurrence::fullName(W::thursday), "Thursday");
}

TEST(EventRecurrenceTest, Json)
{
    // Holds a count and an end together. JSON must keep both, unlike the rule text, which drops
    // the end.
    const EventRecurrence full = rule(F::weekly, 2, QList{W::monday}, 3, utc(2025, 1, 2));
    const QJsonValue json = full.toJson();
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"frequency", "interval", "byDay", "count", "until"}));
    EXPECT_EQ(json.toObject().value("frequency"), QJsonValue("WEEKLY"));
    EXPECT_EQ(json.toObject().value("byDay"), QJsonValue(QJsonArray{"MO"}));
    EXPECT_EQ(EventRecurrence::fromJson(json), full);
    checkKeyRules<EventRecurrence>(json.toObject(), {"byDay", "count", "until"});
    EXPECT_EQ(keysOf(rule(F::daily).toJson()), (std::set<std::string>{"frequency", "interval"}));

    QJsonObject badDay = json.toObject();
    // JSON is stricter than rule text: an unknown weekday fails the decoding instead of being
    // skipped.
    badDay.insert("byDay", QJsonArray{"Monday"});
    EXPECT_TRUE(decodingError<EventRecurrence>(badDay));
}

} // namespace
