// Occurrences read from fixture files, and the edits of one occurrence or of
// this and the following ones, checked against the starts they leave.
#include "CalendarFixtures.h"

#include "Platform/Calendar/IcsItem.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace CalendarFixtures;

namespace {

// Runs VdirCalendarFolder over real .ics files in a temporary calendar directory and compares
// occurrence starts as UTC text, so order and count matter as well as times. Two tables drive most
// of it: one only reads a window, the other edits one occurrence and then reads the result twice,
// through the same folder and through a new one. Every folder is given New York as its local zone,
// which fixes what all-day and floating times mean: midnight on 2 March 2026 is 05:00Z, and from
// the change on 8 March it is 04:00Z.
const QTimeZone newYork("America/New_York");

// One file body, the window to read it through, and the starts that must come back. Window bounds
// and expected starts are UTC, whatever zone the body uses.
struct ExpansionCase {
    const char* name;
    // Null only for FileZoneOutOfSummerTime, whose text has to be joined with the zone block at
    // run time; the test supplies that body itself.
    const char* body;
    const char* windowStart;
    const char* windowEnd;
    // Listed in the order the folder must return them, since the comparison is on one joined
    // string.
    QStringList expected;
};

// Gives the file its own rules for Berlin: +02:00 from the last Sunday in March, +01:00 from the
// last Sunday in October. In 2026 the latter is 25 October, so 09:00 is 07:00Z on the 24th and
// 08:00Z on the 25th.
const char* const berlinZone = R"(BEGIN:VTIMEZONE
TZID:Europe/Berlin
BEGIN:DAYLIGHT
TZOFFSETFROM:+0100
TZOFFSETTO:+0200
TZNAME:CEST
DTSTART:19700329T020000
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU
END:DAYLIGHT
BEGIN:STANDARD
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
TZNAME:CET
DTSTART:19701025T030000
RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU
END:STANDARD
END:VTIMEZONE
)";

// The zone block already ends in a line break, so the body's BEGIN line starts a line of its own.
QString withZone(const char* body)
{
    return QString::fromLatin1(berlinZone) + QString::fromLatin1(body);
}

// Several rows fix a rule that is easy to break. Months without a 31st are skipped and don't use
// up COUNT, so three occurrences from January end in May. COUNT runs from DTSTART and not from the
// window: day 9558 after 1 January 2000, counting that day, is 2 March 2026, which leaves just two
// in the window. An override replaces its original time, so the one moved to 10 March vanishes
// from a window ending on the 6th. An event begun before the window but reaching into it keeps its
// true start.
const ExpansionCase expansionCases[] = {
    {"DailyCount", "BEGIN:VEVENT\nUID:a\nDTSTART:20260302T150000Z\nDTEND:20260302T160000Z\nRRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-10T00:00:00Z",
     {"2026-03-02T15:00:00Z", "2026-03-03T15:00:00Z", "2026-03-04T15:00:00Z"}},
    {"WeeklyByDayUntilAcrossSummerTime",
     "BEGIN:VEVENT\nUID:a\nDTSTART;TZID=America/New_York:20260302T090000\nDTEND;TZID=America/New_York:20260302T100000\n"
     "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20260311T235959Z\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-20T00:00:00Z",
     {"2026-03-02T14:00:00Z", "2026-03-04T14:00:00Z", "2026-03-09T13:00:00Z", "2026-03-11T13:00:00Z"}},
    {"EveryOtherWeekFromLongAgo",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20250107T120000Z\nDTEND:20250107T130000Z\nRRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-04-01T00:00:00Z",
     {"2026-03-03T12:00:00Z", "2026-03-17T12:00:00Z", "2026-03-31T12:00:00Z"}},
    {"MonthlyByDaySkipsShortMonths",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20260131T100000Z\nDTEND:20260131T110000Z\nRRULE:FREQ=MONTHLY;BYMONTHDAY=31;COUNT=3\nEND:VEVENT",
     "2026-01-01T00:00:00Z", "2026-07-01T00:00:00Z",
     {"2026-01-31T10:00:00Z", "2026-03-31T10:00:00Z", "2026-05-31T10:00:00Z"}},
    {"MonthlySecondTuesday",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20260113T160000Z\nDTEND:20260113T170000Z\nRRULE:FREQ=MONTHLY;BYDAY=2TU\nEND:VEVENT",
     "2026-02-01T00:00:00Z", "2026-03-31T00:00:00Z", {"2026-02-10T16:00:00Z", "2026-03-10T16:00:00Z"}},
    {"MonthlyLastFriday",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20260130T160000Z\nDTEND:20260130T170000Z\nRRULE:FREQ=MONTHLY;BYDAY=-1FR\nEND:VEVENT",
     "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", {"2026-02-27T16:00:00Z", "2026-03-27T16:00:00Z"}},
    {"Yearly", "BEGIN:VEVENT\nUID:a\nDTSTART:20200615T120000Z\nDTEND:20200615T130000Z\nRRULE:FREQ=YEARLY\nEND:VEVENT",
     "2026-01-01T00:00:00Z", "2027-01-01T00:00:00Z", {"2026-06-15T12:00:00Z"}},
    {"YearlyLeapDayAllDay", "BEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:20240229\nRRULE:FREQ=YEARLY\nEND:VEVENT",
     "2025-01-01T00:00:00Z", "2029-01-01T00:00:00Z", {"2028-02-29T05:00:00Z"}},
    {"ExDate",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20260302T150000Z\nDTEND:20260302T160000Z\nRRULE:FREQ=DAILY;COUNT=4\n"
     "EXDATE:20260303T150000Z\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-10T00:00:00Z",
     {"2026-03-02T15:00:00Z", "2026-03-04T15:00:00Z", "2026-03-05T15:00:00Z"}},
    {"OverridesMovedWithinAndOut",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20260302T150000Z\nDTEND:20260302T160000Z\nRRULE:FREQ=DAILY;COUNT=4\nEND:VEVENT\n"
     "BEGIN:VEVENT\nUID:a\nRECURRENCE-ID:20260303T150000Z\nDTSTART:20260303T180000Z\nDTEND:20260303T190000Z\nSUMMARY:moved\nEND:VEVENT\n"
     "BEGIN:VEVENT\nUID:a\nRECURRENCE-ID:20260305T150000Z\nDTSTART:20260310T150000Z\nDTEND:20260310T160000Z\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-06T00:00:00Z",
     {"2026-03-02T15:00:00Z", "2026-03-03T18:00:00Z", "2026-03-04T15:00:00Z"}},
    {"AllDayWeeklyAtLocalMidnight",
     "BEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:20260302\nDTEND;VALUE=DATE:20260303\nRRULE:FREQ=WEEKLY;COUNT=3\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-04-01T00:00:00Z",
     {"2026-03-02T05:00:00Z", "2026-03-09T04:00:00Z", "2026-03-16T04:00:00Z"}},
    {"SystemZoneIntoSummerTime",
     "BEGIN:VEVENT\nUID:a\nDTSTART;TZID=Europe/Berlin:20260327T090000\nDTEND;TZID=Europe/Berlin:20260327T100000\n"
     "RRULE:FREQ=DAILY;COUNT=4\nEND:VEVENT",
     "2026-03-20T00:00:00Z", "2026-04-10T00:00:00Z",
     {"2026-03-27T08:00:00Z", "2026-03-28T08:00:00Z", "2026-03-29T07:00:00Z", "2026-03-30T07:00:00Z"}},
    {"FileZoneOutOfSummerTime", nullptr, "2026-10-20T00:00:00Z", "2026-11-01T00:00:00Z",
     {"2026-10-24T07:00:00Z", "2026-10-25T08:00:00Z", "2026-10-26T08:00:00Z"}},
    {"ZoneOnlyTheFileKnows",
     "BEGIN:VTIMEZONE\nTZID:Velbin Test Zone\nBEGIN:STANDARD\nTZOFFSETFROM:+0300\nTZOFFSETTO:+0300\nDTSTART:19700101T000000\n"
     "END:STANDARD\nEND:VTIMEZONE\nBEGIN:VEVENT\nUID:a\nDTSTART;TZID=Velbin Test Zone:20260302T120000\nDURATION:PT1H\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-10T00:00:00Z", {"2026-03-02T09:00:00Z"}},
    {"WindowsZoneName",
     "BEGIN:VEVENT\nUID:a\nDTSTART;TZID=W. Europe Standard Time:20260302T100000\nDURATION:PT1H\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-10T00:00:00Z", {"2026-03-02T09:00:00Z"}},
    {"FloatingTimesInLocalZone",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20260307T090000\nDTEND:20260307T100000\nRRULE:FREQ=DAILY;COUNT=2\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-10T00:00:00Z", {"2026-03-07T14:00:00Z", "2026-03-08T13:00:00Z"}},
    {"RDates",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20260302T150000Z\nDTEND:20260302T160000Z\nRDATE:20260305T170000Z,20260307T150000Z\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-10T00:00:00Z",
     {"2026-03-02T15:00:00Z", "2026-03-05T17:00:00Z", "2026-03-07T15:00:00Z"}},
    {"EventFromBeforeTheWindowOverlaps",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20260228T120000Z\nDTEND:20260302T120000Z\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-02T00:00:00Z", {"2026-02-28T12:00:00Z"}},
    {"LongCountFromLongAgo",
     "BEGIN:VEVENT\nUID:a\nDTSTART:20000101T080000Z\nDTEND:20000101T090000Z\nRRULE:FREQ=DAILY;COUNT=9558\nEND:VEVENT",
     "2026-03-01T00:00:00Z", "2026-03-31T00:00:00Z", {"2026-03-01T08:00:00Z", "2026-03-02T08:00:00Z"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would show the struct's raw bytes.
void PrintTo(const ExpansionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Expansion : public testing::TestWithParam<ExpansionCase> {};

// Each case writes a single file, a.ics, in the calendar "home", then asks the folder for the
// window. The UID is "a" as well, so the identifier "home/a" holds for every row, and a new row
// must keep that UID.
TEST_P(Expansion, GivesEachOccurrenceInTheWindow)
{
    const ExpansionCase& c = GetParam();
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    const QString body = c.body ? QString::fromLatin1(c.body)
                                : withZone("BEGIN:VEVENT\nUID:a\nDTSTART;TZID=Europe/Berlin:20261024T090000\n"
                                           "DTEND;TZID=Europe/Berlin:20261024T100000\nRRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT");
    writeFile(calendar + QStringLiteral("/a.ics"), ics(body));
    VdirCalendarFolder folder(root, newYork);
    const QList<SystemEvent> events = folder.events(utc(c.windowStart), utc(c.windowEnd));
    // Comparing whole strings catches a missing, extra or misplaced occurrence at once, and it
    // also covers an empty result, for which the loop below would check nothing.
    EXPECT_EQ(starts(events), joined(c.expected));
    for (const SystemEvent& e : events) {
        EXPECT_EQ(e.eventIdentifier, QStringLiteral("home/a"));
        // Equality is allowed, so an event of zero length would pass; the check only rules out an
        // end before the start.
        EXPECT_GE(e.endDate, e.startDate);
    }
}

// The row's name becomes the last part of the test name, so it must be unique in the table and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, Expansion, testing::ValuesIn(expansionCases),
                         [](const testing::TestParamInfo<ExpansionCase>& info) { return std::string(info.param.name); });

// Registered as plain "Expansion", while the table's tests run under "Fixtures/Expansion", so the
// two can share a name without mixing fixture classes in one suite.
TEST(Expansion, OccurrencesCarryTheirOwnFieldsAndTheSeriesIdentity)
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"), QStringLiteral("Home"));
    writeFile(calendar + QStringLiteral("/color"), "#FF8000\n");
    // Both VEVENTs share a UID, and the second replaces the occurrence named by its RECURRENCE-ID.
    // It has a title and times of its own, which lets the checks below tell override fields from
    // series fields.
    writeFile(calendar + QStringLiteral("/s.ics"),
              ics("BEGIN:VEVENT\nUID:s\nSUMMARY:Stand-up\nLOCATION:Room 1\nDTSTART:20260302T150000Z\nDTEND:20260302T153000Z\n"
                  "RRULE:FREQ=DAILY;COUNT=2\n"
                  "ORGANIZER;CN=Ann:mailto:ann@example.com\n"
                  "ATTENDEE;CN=Bob;PARTSTAT=ACCEPTED:mailto:bob@example.com\n"
                  "ATTENDEE;PARTSTAT=TENTATIVE:mailto:cy@example.com\nEND:VEVENT\n"
                  "BEGIN:VEVENT\nUID:s\nSUMMARY:Stand-up (late)\nRECURRENCE-ID:20260303T150000Z\nDTSTART:20260303T160000Z\n"
                  "DTEND:20260303T163000Z\nEND:VEVENT"));
    VdirCalendarFolder folder(root, newYork);
    const QList<SystemEvent> events = folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-05T00:00:00Z"));
    // Stops the test here on a wrong count, because the following lines index into the list.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].title, QStringLiteral("Stand-up"));
    EXPECT_EQ(events[0].locationTitle, QStringLiteral("Room 1"));
    EXPECT_EQ(events[0].occurrenceDate, utc("2026-03-02T15:00:00Z"));
    EXPECT_TRUE(events[0].hasRecurrenceRules);
    ASSERT_TRUE(events[0].recurrenceRules.has_value());
    EXPECT_EQ(events[0].recurrenceRules->first().recurrenceEnd->occurrenceCount, 2);
    ASSERT_TRUE(events[0].attendees.has_value());
    // The organizer is not counted as an attendee: only the two ATTENDEE lines are, in file order.
    ASSERT_EQ(events[0].attendees->size(), 2);
    EXPECT_EQ(events[0].attendees->at(0).name, QStringLiteral("Bob"));
    EXPECT_EQ(events[0].attendees->at(0).participantStatus, SystemParticipantStatus::accepted);
    EXPECT_EQ(events[0].attendees->at(1).participantStatus, SystemParticipantStatus::tentative);
    EXPECT_EQ(events[0].organizer->name, QStringLiteral("Ann"));
    EXPECT_EQ(events[1].title, QStringLiteral("Stand-up (late)"));
    // The override starts at 16:00 but still reports 15:00, its place in the series. That original
    // time, together with the identifier, is what finds an occurrence again after it has been
    // moved.
    EXPECT_EQ(events[1].occurrenceDate, utc("2026-03-03T15:00:00Z"));
    EXPECT_EQ(events[1].eventIdentifier, events[0].eventIdentifier);
    ASSERT_TRUE(events[0].calendar.has_value());
    EXPECT_EQ(events[0].calendar->title, QStringLiteral("Home"));
    ASSERT_EQ(events[0].calendar->color.components.size(), 4);
    // The tolerance is finer than one step of an 8-bit channel, about 0.0039, so a colour value
    // off by one would fail.
    EXPECT_NEAR(events[0].calendar->color.components[0], 1.0, 1e-3);
    EXPECT_NEAR(events[0].calendar->color.components[1], 128 / 255.0, 1e-3);
    EXPECT_NEAR(events[0].calendar->color.components[2], 0.0, 1e-3);
    EXPECT_EQ(events[0].calendar->sourceKind, SystemCalendarSourceKind::local);
}

// ---- edits of a series ----

enum class Edit { save, remove };

// One edit of the weekly series below, with the starts and the number of files it must leave.
struct SpanCase {
    const char* name;
    // Replaces %1 just before END:VEVENT, so it must be empty or end in a line break.
    const char* extraLines; // added to the series' VEVENT
    Edit edit;
    SystemEventSpan span;
    // An index into the occurrences read before the edit, so an EXDATE earlier than the chosen one
    // would shift it. In the rows here the excluded dates come after the chosen occurrence.
    int occurrence;    // which one is edited (0 = the first)
    // Added to start and end alike, so the length stays one hour. Removals don't read it.
    int shiftMinutes;  // for saves
    QStringList expected;
    // Saving from the middle onwards splits the series in two files, saving from the first
    // rewrites the one, and removing from the first leaves none.
    int files;         // .ics files afterwards
};

// Mondays at 09:00 New York time, five of them (summer time starts 8 March).
const char* const weeklySeries = "BEGIN:VEVENT\nUID:series\nSUMMARY:Weekly\nDTSTART;TZID=America/New_York:20260302T090000\n"
                                 "DTEND;TZID=America/New_York:20260302T100000\nRRULE:FREQ=WEEKLY;COUNT=5\n%1END:VEVENT";

// The chosen index 2 is 16 March, 09:00 in New York or 13:00Z, so a shift of 60 minutes gives
// 14:00Z. The split must share out the count: two stay in the old series and three go to the new
// one, ending on 30 March. Exceptions must move along with the times. If the EXDATE of 23 March
// stayed at 09:00 while the new series ran at 10:00, it would match nothing and that Monday would
// come back at 14:00Z.
const SpanCase spanCases[] = {
    {"SaveOneOccurrence", "", Edit::save, SystemEventSpan::thisEvent, 2, 60,
     {"2026-03-02T14:00:00Z", "2026-03-09T13:00:00Z", "2026-03-16T14:00:00Z", "2026-03-23T13:00:00Z", "2026-03-30T13:00:00Z"}, 1},
    {"SaveThisAndFollowing", "", Edit::save, SystemEventSpan::futureEvents, 2, 60,
     {"2026-03-02T14:00:00Z", "2026-03-09T13:00:00Z", "2026-03-16T14:00:00Z", "2026-03-23T14:00:00Z", "2026-03-30T14:00:00Z"}, 2},
    {"SaveThisAndFollowingKeepsLaterExceptions", "EXDATE;TZID=America/New_York:20260323T090000\n", Edit::save,
     SystemEventSpan::futureEvents, 2, 60,
     {"2026-03-02T14:00:00Z", "2026-03-09T13:00:00Z", "2026-03-16T14:00:00Z", "2026-03-30T14:00:00Z"}, 2},
    {"SaveFromTheFirstMovesTheSeries", "EXDATE;TZID=America/New_York:20260316T090000\n", Edit::save,
     SystemEventSpan::futureEvents, 0, 60,
     {"2026-03-02T15:00:00Z", "2026-03-09T14:00:00Z", "2026-03-23T14:00:00Z", "2026-03-30T14:00:00Z"}, 1},
    {"RemoveOneOccurrence", "", Edit::remove, SystemEventSpan::thisEvent, 2, 0,
     {"2026-03-02T14:00:00Z", "2026-03-09T13:00:00Z", "2026-03-23T13:00:00Z", "2026-03-30T13:00:00Z"}, 1},
    {"RemoveThisAndFollowing", "", Edit::remove, SystemEventSpan::futureEvents, 2, 0,
     {"2026-03-02T14:00:00Z", "2026-03-09T13:00:00Z"}, 1},
    {"RemoveFromTheFirstRemovesTheFile", "", Edit::remove, SystemEventSpan::futureEvents, 0, 0, {}, 0},
};

void PrintTo(const SpanCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpanEdit : public testing::TestWithParam<SpanCase> {};

// Reads the series, picks an occurrence, edits it, then checks the starts and the files on disk.
TEST_P(SpanEdit, LeavesTheExpectedOccurrences)
{
    const SpanCase& c = GetParam();
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    writeFile(calendar + QStringLiteral("/series.ics"), ics(QString::fromLatin1(weeklySeries).arg(QString::fromLatin1(c.extraLines))));
    VdirCalendarFolder folder(root, newYork);
    // The end lies beyond 6 April, where a sixth Monday would fall, so a split that gets the
    // remaining count wrong shows up as an extra start.
    const Date from = utc("2026-03-01T00:00:00Z"), to = utc("2026-04-15T00:00:00Z");
    const QList<SystemEvent> before = folder.events(from, to);
    // Guards the indexing on the next line.
    ASSERT_GT(before.size(), c.occurrence);
    // Looked up by identifier and original date instead of taken from the list, so this lookup is
    // exercised before the edit too.
    SystemEvent chosen = *folder.occurrence(*before[c.occurrence].eventIdentifier, before[c.occurrence].occurrenceDate);
    if (c.edit == Edit::save) {
        chosen.startDate = chosen.startDate.addingTimeInterval(c.shiftMinutes * 60.0);
        chosen.endDate = chosen.endDate.addingTimeInterval(c.shiftMinutes * 60.0);
        // The check after this uses the identifier and date held in chosen once the save is done,
        // not those in before, since a split can place the occurrence in another file.
        const SystemStoreResult result = folder.save(chosen, c.span);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        // The saved occurrence reads back where it was put.
        const auto reread = folder.occurrence(*chosen.eventIdentifier, chosen.occurrenceDate);
        ASSERT_TRUE(reread.has_value());
        EXPECT_EQ(reread->startDate, chosen.startDate);
    } else {
        const SystemStoreResult result = folder.remove(chosen, c.span);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
    }
    // Asks the folder that made the edit, so anything it still holds from the first read must
    // already reflect the change.
    EXPECT_EQ(starts(folder.events(from, to)), joined(c.expected));
    // Catches a file left behind by a removal or a split that never wrote its second part, neither
    // of which the starts alone would reveal.
    EXPECT_EQ(QDir(calendar).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), c.files);
    // A fresh reader of the files sees the same.
    VdirCalendarFolder again(root, newYork);
    EXPECT_EQ(starts(again.events(from, to)), joined(c.expected));
}

INSTANTIATE_TEST_SUITE_P(WeeklySeries, SpanEdit, testing::ValuesIn(spanCases),
                         [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

TEST(SpanEdit, ThisAndFollowingOfAnAllDaySeriesEndsTheDayBefore)
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    writeFile(calendar + QStringLiteral("/d.ics"),
              ics("BEGIN:VEVENT\nUID:d\nDTSTART;VALUE=DATE:20260302\nDTEND;VALUE=DATE:20260303\nRRULE:FREQ=DAILY\nEND:VEVENT"));
    VdirCalendarFolder folder(root, newYork);
    const Date from = utc("2026-03-01T00:00:00Z"), to = utc("2026-03-08T00:00:00Z");
    const QList<SystemEvent> before = folder.events(from, to);
    // The rule has no end, so the window sets the count: 2 to 7 March. The 8th begins at 05:00Z,
    // after the window closes at 00:00Z.
    ASSERT_EQ(before.size(), 6);
    // Index 2 is 4 March, which makes the 3rd the last day kept.
    ASSERT_TRUE(folder.remove(before[2], SystemEventSpan::futureEvents).ok);
    EXPECT_EQ(starts(folder.events(from, to)), "2026-03-02T05:00:00Z 2026-03-03T05:00:00Z");
    QFile file(calendar + QStringLiteral("/d.ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // UNTIL is inclusive, so it must name the last day kept and not the day removed; 20260304
    // would leave a third occurrence.
    EXPECT_TRUE(file.readAll().contains("UNTIL=20260303"));
}

// Follows one event through two saves: the first creates it without a calendar or identifier, the
// second moves it by changing its calendar.
TEST(SpanEdit, ANewEventGetsItsIdentifierAndMovesBetweenCalendars)
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    makeCalendar(root, QStringLiteral("a-home"));
    const QString work = makeCalendar(root, QStringLiteral("b-work"));
    VdirCalendarFolder folder(root, newYork);
    SystemEvent event;
    event.title = QStringLiteral("Lunch");
    event.startDate = utc("2026-03-02T17:00:00Z");
    event.endDate = utc("2026-03-02T18:00:00Z");
    // Save writes the new identifier back into the event passed in. The later save depends on it
    // to recognise the event as an existing one.
    ASSERT_TRUE(folder.save(event, SystemEventSpan::thisEvent).ok);
    ASSERT_TRUE(event.eventIdentifier.has_value());
    EXPECT_TRUE(event.eventIdentifier->startsWith(QStringLiteral("a-home/")));
    // Index 1 is b-work; the prefixes of the directory names put the two calendars in a known
    // order.
    event.calendar = folder.calendars().at(1);
    event.startDate = utc("2026-03-03T17:00:00Z");
    event.endDate = utc("2026-03-03T18:00:00Z");
    ASSERT_TRUE(folder.save(event, SystemEventSpan::thisEvent).ok);
    EXPECT_TRUE(event.eventIdentifier->startsWith(QStringLiteral("b-work/")));
    const QList<SystemEvent> events = folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-05T00:00:00Z"));
    // The window covers both 2 and 3 March, so a copy left in the first calendar would make this
    // two.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].title, QStringLiteral("Lunch"));
    EXPECT_EQ(events[0].startDate, utc("2026-03-03T17:00:00Z"));
    EXPECT_EQ(QDir(work).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), 1);
}

TEST(SpanEdit, AReadOnlyCalendarRefusesChanges)
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("holidays"));
    // The file's presence is what marks the calendar read-only; it has no content.
    writeFile(calendar + QStringLiteral("/readonly"), "");
    writeFile(calendar + QStringLiteral("/h.ics"), ics("BEGIN:VEVENT\nUID:h\nDTSTART;VALUE=DATE:20260302\nEND:VEVENT"));
    VdirCalendarFolder folder(root, newYork);
    EXPECT_FALSE(folder.calendars().first().allowsContentModifications);
    EXPECT_FALSE(folder.defaultCalendarForNewEvents().has_value());
    // Reading still works in such a calendar; only the change that follows is refused.
    SystemEvent event = *folder.event(QStringLiteral("holidays/h"));
    EXPECT_FALSE(folder.remove(event, SystemEventSpan::thisEvent).ok);
    SystemEvent fresh;
    fresh.startDate = fresh.endDate = utc("2026-03-02T17:00:00Z");
    // The new event names no calendar and the sole one can't be the default, so the save fails for
    // want of a target. The exact text tells this failure apart from others.
    EXPECT_EQ(folder.save(fresh, SystemEventSpan::thisEvent).error, QStringLiteral("No calendar for new events"));
}

} // namespace
