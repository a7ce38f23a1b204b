// Repetition rules made to cost: each is read in bounded work (a rule whose
// instances never come is refused and the series said to be cut short, once
// per file and read), and a series that covers the window shows its
// occurrences there however long ago it began.
#include "CalendarFixtures.h"

#include "Platform/Calendar/IcsItem.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace CalendarFixtures;

namespace {

const QTimeZone newYork("America/New_York");

struct RuleCase {
    const char* name;
    const char* start; // DTSTART, UTC
    const char* rule;
    int occurrences;   // in March 2026
    bool cutShort;     // the log says the series is cut short
};

const RuleCase ruleCases[] = {
    // Instances that never come: libical would search centuries for them.
    {"FiftyFirstFridayOfAMonth", "20260306T150000Z", "FREQ=MONTHLY;BYDAY=51FR", 1, true},
    {"NumberedWeekdayOfADailyRule", "20260306T150000Z", "FREQ=DAILY;BYDAY=51FR", 1, true},
    {"ThirtiethOfFebruary", "20260302T150000Z", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", 1, true},
    {"HourlyOnTheThirtiethOfFebruary", "20260302T150000Z", "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30", 1, true},
    {"LastDayOfALeapYearInJanuary", "20260302T150000Z", "FREQ=YEARLY;BYYEARDAY=366;BYMONTH=1", 1, true},
    {"FiftyThirdMondayOfJanuary", "20260302T150000Z", "FREQ=YEARLY;BYDAY=-53MO;BYMONTH=1", 1, true},
    {"EverySecondOfMarchOnly", "20260302T150000Z", "FREQ=SECONDLY;BYMONTH=3", 1, true},
    // Counted series with fixed steps that began long before the window.
    {"HalfHoursCountedSince2010", "20100101T000000Z", "FREQ=MINUTELY;INTERVAL=30;COUNT=10000000", 30 * 48, false},
    {"HoursCountedSince2000", "20000101T000000Z", "FREQ=HOURLY;COUNT=500000", 30 * 24, false},
    {"SecondsCountedSince2000", "20000101T000000Z", "FREQ=SECONDLY;COUNT=2000000000", Ics::maxOccurrencesPerQuery, true},
    {"MinutesSince2000", "20000101T000000Z", "FREQ=MINUTELY", Ics::maxOccurrencesPerQuery, true},
    {"CountedSeriesEndedBeforeTheWindow", "20000101T000000Z", "FREQ=MINUTELY;COUNT=1000000", 0, false},
    // A counted rule with BY parts must be walked from its start: the walk is bounded.
    {"CountedHalfMinutesSince2000", "20000101T000000Z", "FREQ=MINUTELY;BYSECOND=0,30;COUNT=100000000", 0, true},
    // Ordinary rules stay as they were.
    {"SecondFridayEachMonth", "20250314T150000Z", "FREQ=MONTHLY;BYDAY=2FR", 1, false},
    {"WeekdaysAtNine", "20260302T140000Z", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=10", 10, false},
};

void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileRule : public testing::TestWithParam<RuleCase> {};

TEST_P(HostileRule, IsReadInBoundedWorkAndShowsWhatFallsInTheWindow)
{
    const RuleCase& c = GetParam();
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    writeFile(calendar + QStringLiteral("/rule.ics"),
              ics(QStringLiteral("BEGIN:VEVENT\nUID:rule\nSUMMARY:Rule\nDTSTART:%1\nRRULE:%2\nEND:VEVENT")
                      .arg(QString::fromLatin1(c.start), QString::fromLatin1(c.rule))));
    StoreLog log;
    VdirCalendarFolder folder(root, newYork);
    const QList<SystemEvent> events = folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-31T00:00:00Z"));
    EXPECT_EQ(events.size(), c.occurrences);
    for (const SystemEvent& e : events)
        EXPECT_GE(e.startDate, utc("2026-03-01T00:00:00Z"));
    const QStringList cut = log.lines().filter(QStringLiteral("Showing only part of the series"));
    EXPECT_EQ(cut.size(), c.cutShort ? 1 : 0) << joined(log.lines());
    if (c.cutShort && !cut.isEmpty()) {
        EXPECT_TRUE(cut.first().contains(QStringLiteral("rule.ics"))) << cut.first().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, HostileRule, testing::ValuesIn(ruleCases),
                         [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(HostileRule, InstancesBeforeADateOfAFixedStepSeriesAreCountedNotWalked)
{
    const struct {
        const char* rule;
        const char* before;
        qint64 instances;
    } cases[] = {
        {"FREQ=DAILY;COUNT=10", "2000-01-05T12:00:00Z", 5},
        {"FREQ=DAILY;COUNT=10", "2001-01-01T00:00:00Z", 10},
        // 9556 days from 2000-01-01 to 2026-03-01.
        {"FREQ=MINUTELY;COUNT=2000000000", "2026-03-01T00:00:00Z", qint64(9556) * 24 * 60},
        {"FREQ=SECONDLY;INTERVAL=10", "2000-01-01T00:01:01Z", 7},
        {"FREQ=WEEKLY;COUNT=3", "1999-01-01T00:00:00Z", 0},
    };
    for (const auto& c : cases) {
        const auto item = Ics::Item::parse(
            ics(QStringLiteral("BEGIN:VEVENT\nUID:count\nDTSTART:20000101T000000Z\nRRULE:%1\nEND:VEVENT").arg(QString::fromLatin1(c.rule))),
            newYork);
        ASSERT_TRUE(item) << c.rule;
        EXPECT_EQ(item->instancesBefore(utc(c.before)), c.instances) << c.rule << " before " << c.before;
    }
}

} // namespace
