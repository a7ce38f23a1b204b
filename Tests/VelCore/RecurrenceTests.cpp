/*
 * Pins down how a recurrence rule is read, written, shown, compared and hashed. The text form has
 * three parts split by bars: type, periodicity and days, with a starred type and a JSON array for
 * days that the plain form would lose. Fixed tables cover the accepted and refused spellings, and
 * a random run at the end checks that whatever toString() writes, fromString() reads back as an
 * equal rule. Saved rules depend on these exact texts, so a changed expectation means a changed
 * format. The JSON object form is separate and strict about its keys.
 */
#include "VelCore/Models/Recurrence.h"

#include "ModelTestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Shortens the tables; leaving out the days gives a rule with an empty list.
Recurrence rule(RecurrenceType type, qint64 periodicity, QStringList days = {})
{
    return Recurrence(type, periodicity, std::move(days));
}

constexpr auto daily = RecurrenceType::daily;
constexpr auto weekly = RecurrenceType::weekly;
constexpr auto monthly = RecurrenceType::monthly;
constexpr auto yearly = RecurrenceType::yearly;

} // namespace

TEST(Recurrence, ParsesTheTextForm)
{
    struct Case {
        std::optional<QString> text;
        std::optional<Recurrence> expected;
    };
    // The rows fix the splitting rules. Empty parts before the type and the periodicity are
    // skipped, so "|daily|1" and "daily||1" both read as daily, 1. After the periodicity one bar
    // is taken and the rest belongs to the days as it stands: "daily|1||x" leaves "|x". Commas
    // then split the days, empty ones are dropped and spaces are kept.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("daily"), std::nullopt},
        {QStringLiteral("|"), std::nullopt},
        {QStringLiteral("||"), std::nullopt},
        {QStringLiteral("daily|1"), rule(daily, 1)},
        {QStringLiteral("daily|1|"), rule(daily, 1)},
        {QStringLiteral("daily||1"), rule(daily, 1)},
        {QStringLiteral("|daily|1"), rule(daily, 1)},
        {QStringLiteral("weekly|1|Monday"), rule(weekly, 1, {"Monday"})},
        {QStringLiteral("weekly|2|Monday|Friday"), rule(weekly, 2, {"Monday|Friday"})},
        {QStringLiteral("daily|1||x"), rule(daily, 1, {"|x"})},
        {QStringLiteral("weekly|1|,Monday,,Friday,"), rule(weekly, 1, {"Monday", "Friday"})},
        {QStringLiteral("weekly|1| Monday"), rule(weekly, 1, {" Monday"})},
        {QStringLiteral("daily|+3|"), rule(daily, 3)},
        {QStringLiteral("daily|-1|"), rule(daily, -1)},
        {QStringLiteral("daily|9223372036854775807|"), rule(daily, 9223372036854775807LL)},
        {QStringLiteral("daily|-9223372036854775808|"), rule(daily, std::numeric_limits<qint64>::min())},
        {QStringLiteral("daily|9223372036854775808|"), std::nullopt},
        {QStringLiteral("daily| 1|"), std::nullopt},
        {QStringLiteral("daily|1.5|"), std::nullopt},
        {QStringLiteral("daily|x|"), std::nullopt},
        {QStringLiteral("daily|+|"), std::nullopt},
        {QStringLiteral("daily|-|"), std::nullopt},
        {QStringLiteral("Daily|1|"), std::nullopt},
        {QStringLiteral("fortnightly|1|x"), std::nullopt},
        {QStringLiteral("daily|1|x"), rule(daily, 1, {"x"})},
        {QStringLiteral("monthly|1|1,15"), rule(monthly, 1, {"1", "15"})},
        {QStringLiteral("yearly|1|03-15"), rule(yearly, 1, {"03-15"})},
        // Rules without days read back as such (they are what toString() writes for them).
        {QStringLiteral("weekly|1|"), rule(weekly, 1)},
        {QStringLiteral("monthly|2"), rule(monthly, 2)},
        {QStringLiteral("yearly|1|"), rule(yearly, 1)},
        // The escaped form is only for days the plain form cannot carry.
        {QStringLiteral("weekly*|1|"), std::nullopt},
        {QStringLiteral("weekly*|1|not json"), std::nullopt},
        {QStringLiteral("weekly*|1|[1]"), std::nullopt},
        {QStringLiteral("weekly*|1|[\"\",\"a,b\"]"), rule(weekly, 1, {"", "a,b"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).toStdString());
        const auto parsed = Recurrence::fromString(c.text);
        // This must stop the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_TRUE(*parsed == *c.expected) << parsed->toString();
        }
    }
}

TEST(Recurrence, TextFormRoundTripsEveryRule)
{
    struct Case {
        Recurrence value;
        QString text;
    };
    // The writer always puts the second bar, even without days. A bar inside a day needs no
    // escape, because the reader stops splitting after the periodicity. A comma would split the
    // day and an empty day would be dropped, so just these two switch to the starred form.
    const Case cases[] = {
        {rule(daily, 2), QStringLiteral("daily|2|")},
        {rule(daily, -1), QStringLiteral("daily|-1|")},
        {rule(weekly, 1, {"Monday", "Friday"}), QStringLiteral("weekly|1|Monday,Friday")},
        {rule(monthly, 1, {"15"}), QStringLiteral("monthly|1|15")},
        {rule(monthly, 1, {"1", "15"}), QStringLiteral("monthly|1|1,15")},
        {rule(yearly, 1, {"03-15"}), QStringLiteral("yearly|1|03-15")},
        {rule(weekly, 1), QStringLiteral("weekly|1|")},
        {rule(monthly, 0), QStringLiteral("monthly|0|")},
        {rule(yearly, 3), QStringLiteral("yearly|3|")},
        {rule(weekly, 1, {"Mon|day"}), QStringLiteral("weekly|1|Mon|day")},
        {rule(daily, 1, {"|x"}), QStringLiteral("daily|1||x")},
        {rule(weekly, 1, {" Monday", "Friday "}), QStringLiteral("weekly|1| Monday,Friday ")},
        // Days with a comma or empty days need the escaped form.
        {rule(weekly, 1, {"a,b"}), QStringLiteral("weekly*|1|[\"a,b\"]")},
        {rule(monthly, 2, {""}), QStringLiteral("monthly*|2|[\"\"]")},
        {rule(yearly, 1, {"01-01", "", "x|\"y\""}), QStringLiteral("yearly*|1|[\"01-01\",\"\",\"x|\\\"y\\\"\"]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.value.toString(), c.text);
        // Equal text alone would not show that the reader agrees with the writer, so each rule is
        // also read back and compared.
        const auto back = Recurrence::fromString(c.value.toString());
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == c.value);
    }
}

TEST(Recurrence, Titles)
{
    struct Case {
        RecurrenceType type;
        qint64 periodicity;
        const char* title;
    };
    // Only a periodicity of exactly 1 drops the number and the plural; 0 and -1 take the plural
    // form like 3 does.
    const Case cases[] = {
        {daily, 1, "Every day"},     {daily, 0, "Every 0 days"},      {weekly, 1, "Every week"},
        {weekly, 3, "Every 3 weeks"}, {monthly, 1, "Every month"},    {monthly, 2, "Every 2 months"},
        {yearly, 1, "Every year"},    {yearly, -1, "Every -1 years"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rule(c.type, c.periodicity).title(), QString::fromUtf8(c.title));
}

TEST(Recurrence, Descriptions)
{
    struct Case {
        Recurrence value;
        std::optional<QString> description;
    };
    // Daily rules have no description even when they carry days, and the other types have none
    // without days. Monthly days that parse as whole numbers are rewritten with an ordinal ending:
    // "05" becomes 5th and "+3" 3rd, while 11, 13 and 112 take th. Negative numbers always take
    // th. Text that is no number, such as "abc" or " 4", stays as it is, which gives the two
    // spaces before the last 4.
    const Case cases[] = {
        {rule(daily, 1, {"x"}), std::nullopt},
        {rule(weekly, 1), std::nullopt},
        {rule(monthly, 1), std::nullopt},
        {rule(weekly, 1, {"Monday", "Friday"}), QStringLiteral("on Monday, Friday")},
        {rule(yearly, 1, {"12-25"}), QStringLiteral("on 12-25")},
        {rule(monthly, 1, {"1", "22", "13"}), QStringLiteral("on the 1st, 22nd, 13th")},
        {rule(monthly, 1, {"2", "3", "11", "112", "abc"}), QStringLiteral("on the 2nd, 3rd, 11th, 112th, abc")},
        {rule(monthly, 1, {"05", "+3", "12", "21", "-1", "-22", "101", " 4"}),
         QStringLiteral("on the 5th, 3rd, 12th, 21st, -1th, -22th, 101st,  4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(c.value.description(), c.description);
    }
}

TEST(Recurrence, DaysFromStartDate)
{
    // Wednesday 5 March 2025, 23:30 in New York: already Thursday in UTC.
    const QDateTime local(QDate(2025, 3, 5), QTime(23, 30), QTimeZone("America/New_York"));
    // New York is five hours behind UTC on this day, so the instant is 04:30 UTC on 6 March. The
    // calls without a zone expect 5 March, so the default zone of the test run must still be on
    // that day at this instant.
    const Date start = Date::fromQDateTime(local);
    EXPECT_EQ(Recurrence::fromStartDate(weekly, start, 1).days, QStringList{"Wednesday"});
    EXPECT_EQ(Recurrence::fromStartDate(monthly, start, 1).days, QStringList{"5"});
    // A yearly day is written month first with leading zeros, unlike the bare "5" of the monthly
    // rule.
    EXPECT_EQ(Recurrence::fromStartDate(yearly, start, 1).days, QStringList{"03-05"});
    EXPECT_TRUE(Recurrence::fromStartDate(daily, start, 4).days.isEmpty());
    EXPECT_EQ(Recurrence::fromStartDate(daily, start, 4).periodicity, 4);
    // The same instant read in UTC falls on the next day, which shows that the zone argument
    // decides the weekday.
    EXPECT_EQ(Recurrence::fromStartDate(weekly, start, 1, QTimeZone::utc()).days, QStringList{"Thursday"});
}

TEST(Recurrence, WeeklyFromWeekdaysKeepsOrderAndDuplicates)
{
    // Friday is given twice and before Monday: the list is neither sorted nor reduced, since the
    // order and the repeats are part of the rule's value.
    const auto r = Recurrence::weekly({Weekday::friday, Weekday::monday, Weekday::friday}, 2);
    EXPECT_EQ(r.type, weekly);
    EXPECT_EQ(r.periodicity, 2);
    EXPECT_EQ(r.days, (QStringList{"Friday", "Monday", "Friday"}));
    EXPECT_TRUE(Recurrence::weekly({}, 1).days.isEmpty());
}

TEST(Recurrence, RawValuesAreExact)
{
    EXPECT_EQ(RecurrenceTypes::fromRawValue(u"weekly"), weekly);
    // Case and surrounding spaces count, so near misses are refused rather than corrected.
    for (const auto raw : {u"Daily", u" daily", u"", u"DAILY"})
        EXPECT_FALSE(RecurrenceTypes::fromRawValue(raw).has_value());
    EXPECT_EQ(Weekdays::fromRawValue(u"Sunday"), Weekday::sunday);
    EXPECT_FALSE(Weekdays::fromRawValue(u"monday").has_value());
    const char* abbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // The loop index ties the order of allCases to this list, which starts with Sunday; moving an
    // enum case breaks the pairing.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Weekdays::abbreviation(Weekdays::allCases[i]), QString::fromLatin1(abbreviations[i]));
    // The enum hashes like its raw text, so the two give the same hash for the same word.
    EXPECT_EQ(qHash(weekly), qHash(QStringLiteral("weekly")));
}

TEST(Recurrence, EqualityAndHashingCoverEveryField)
{
    const Recurrence base = rule(weekly, 1, {"Monday", "Friday"});
    // Each rule differs from the base in one respect: type, periodicity, the order of the days, or
    // their number.
    const Recurrence others[] = {rule(monthly, 1, {"Monday", "Friday"}), rule(weekly, 2, {"Monday", "Friday"}),
                                 rule(weekly, 1, {"Friday", "Monday"}), rule(weekly, 1, {"Monday"})};
    for (const auto& other : others) {
        EXPECT_FALSE(base == other);
        EXPECT_NE(qHash(base), qHash(other));
    }
    EXPECT_EQ(qHash(base), qHash(rule(weekly, 1, {"Monday", "Friday"})));
    // The std::hash specialisation must give the same number as qHash, so both kinds of container
    // see one hash.
    EXPECT_EQ(std::hash<Recurrence>{}(base), qHash(base));
}

TEST(Recurrence, Json)
{
    const Recurrence value = rule(yearly, 2, {"03-15", "12-25"});
    const QJsonValue json = value.toJson();
    EXPECT_EQ(VelCoreTest::keysOf(json), (QSet<QString>{"type", "periodicity", "days"}));
    EXPECT_EQ(json[QStringLiteral("type")].toString(), QStringLiteral("yearly"));
    EXPECT_TRUE(Recurrence::fromJson(VelCoreTest::throughText(json)) == value);
    // The empty set says that no key is optional, not even days for a rule that has none.
    VelCoreTest::expectStrictKeys<Recurrence>(json.toObject(), {});

    // One fault per text: days missing, an unknown type, a fractional periodicity, a day that is
    // no string.
    const char* failures[] = {
        R"({"type": "weekly", "periodicity": 1})",
        R"({"type": "hourly", "periodicity": 1, "days": []})",
        R"({"type": "weekly", "periodicity": 1.5, "days": []})",
        R"({"type": "weekly", "periodicity": 1, "days": [1]})",
    };
    for (const char* text : failures)
        EXPECT_THROW(Recurrence::fromJson(QJsonDocument::fromJson(text).object()), DecodingError) << text;
    // Unknown keys are ignored, so an object with additional fields still reads.
    EXPECT_NO_THROW(Recurrence::fromJson(QJsonDocument::fromJson(R"({"type":"daily","periodicity":1,"days":[],"x":0})").object()));
}

TEST(Recurrence, TextFormRoundTripsRandomRules)
{
    // Day texts built from the characters that matter to the text form.
    const QString pieces[] = {"", ",", "|", "*", " ", "Monday", "1", "[", "\"", "\\", "é"};
    // A fixed seed makes the sequence the same on each run, so a failing rule can be met again.
    quint32 state = 12345;
    const auto next = [&state](quint32 bound) {
        // The generator relies on unsigned arithmetic wrapping at 2^32. Its low bits repeat after
        // short periods, so the lowest eight are shifted away before the remainder is taken. The
        // bound must not be zero.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int round = 0; round < 2000; ++round) {
        QStringList days;
        const quint32 dayCount = next(4);
        for (quint32 d = 0; d < dayCount; ++d) {
            QString day;
            // Joins zero to three pieces. Zero pieces, or only empty ones, give an empty day,
            // which forces the escaped form.
            for (quint32 k = next(4); k > 0; --k)
                day += pieces[next(std::size(pieces))];
            days << day;
        }
        // next(4) picks one of the four types, and next(7) - 3 gives a periodicity from -3 to 3,
        // so negative and zero values are covered too.
        const Recurrence value(RecurrenceTypes::allCases[next(4)], qint64(next(7)) - 3, days);
        const auto back = Recurrence::fromString(value.toString());
        ASSERT_TRUE(back.has_value()) << value.toString();
        // Prints what was written and what was read, since the loop's inputs are not visible in
        // any table.
        ASSERT_TRUE(*back == value) << value.toString() << " -> " << back->toString();
    }
}
