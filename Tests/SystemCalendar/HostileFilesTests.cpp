// Files a calendar folder may hold that are broken or made to hurt: each is
// skipped (or cut short) with a log line, and the good files beside it are read.
#include "CalendarFixtures.h"

#include "Platform/Calendar/IcsItem.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace CalendarFixtures;

namespace {

const QTimeZone newYork("America/New_York");
const char* const good = "BEGIN:VEVENT\nUID:good\nSUMMARY:Good\nDTSTART:20260302T150000Z\nDTEND:20260302T160000Z\nEND:VEVENT";

QByteArray deepNesting()
{
    QByteArray bytes = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 20000; ++i)
        bytes += "BEGIN:X-DEEP\r\n";
    return bytes + "END:VCALENDAR\r\n";
}

struct HostileCase {
    const char* name;
    QByteArray bytes;
    const char* logged;   // part of the log line
    int occurrences;      // of the hostile file in the window
};

std::vector<HostileCase> hostileCases()
{
    return {
        {"NotCalendarData", "this is not a calendar\n", "Skipping", 0},
        {"BadDates", ics("BEGIN:VEVENT\nUID:bad\nDTSTART:20261399T250000Z\nEND:VEVENT"), "no valid DTSTART", 0},
        {"MissingStart", ics("BEGIN:VEVENT\nUID:nostart\nSUMMARY:x\nEND:VEVENT"), "no valid DTSTART", 0},
        {"InvalidUtf8", ics("BEGIN:VEVENT\nUID:utf\nSUMMARY:@\nDTSTART:20260302T150000Z\nEND:VEVENT").replace('@', "\xff\xfe"),
         "not UTF-8", 0},
        {"DeeplyNested", deepNesting(), "nested deeper", 0},
        {"LargerThanTheLimit",
         ics("BEGIN:VEVENT\nUID:large\nDTSTART:20260302T150000Z\nDESCRIPTION:" + QString(Ics::maxFileBytes, u'x')
             + "\nEND:VEVENT"),
         "larger than", 0},
        {"NulByte", ics("BEGIN:VEVENT\nUID:n@\nDTSTART:20260302T150000Z\nEND:VEVENT").replace('@', QByteArray(1, '\0')),
         "NUL byte", 0},
        {"HugeCountFromLongAgo",
         ics("BEGIN:VEVENT\nUID:huge\nDTSTART:20000101T000000Z\nRRULE:FREQ=SECONDLY;COUNT=2000000000\nEND:VEVENT"),
         "repeats too often", Ics::maxOccurrencesPerQuery},
        {"EverySecond", ics("BEGIN:VEVENT\nUID:secondly\nDTSTART:20260301T000000Z\nRRULE:FREQ=SECONDLY\nEND:VEVENT"),
         "repeats too often", Ics::maxOccurrencesPerQuery},
        {"ZoneThatRepeatsEverySecond",
         ics("BEGIN:VTIMEZONE\nTZID:Hostile Zone\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:+0100\n"
             "TZOFFSETTO:+0200\nRRULE:FREQ=SECONDLY\nEND:STANDARD\nEND:VTIMEZONE\n"
             "BEGIN:VEVENT\nUID:zone\nDTSTART;TZID=Hostile Zone:20260302T100000\nEND:VEVENT"),
         nullptr, 1},
        {"TwoMastersOneUid",
         ics("BEGIN:VEVENT\nUID:twice\nDTSTART:20260302T100000Z\nEND:VEVENT\nBEGIN:VEVENT\nUID:twice\n"
             "DTSTART:20260303T100000Z\nEND:VEVENT"),
         "two events with one UID", 1},
    };
}

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, IsSkippedWithALogLineAndTheRestIsRead)
{
    const HostileCase& c = GetParam();
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    writeFile(calendar + QStringLiteral("/good.ics"), ics(QString::fromLatin1(good)));
    writeFile(calendar + QStringLiteral("/hostile.ics"), c.bytes);
    StoreLog log;
    VdirCalendarFolder folder(root, newYork);
    const QList<SystemEvent> events = folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-31T00:00:00Z"));
    const qsizetype goodOnes = std::count_if(events.begin(), events.end(), [](const SystemEvent& e) {
        return e.eventIdentifier == QStringLiteral("home/good");
    });
    EXPECT_EQ(goodOnes, 1);
    EXPECT_EQ(events.size() - goodOnes, c.occurrences);
    if (c.logged) {
        const QString lines = log.lines().join(u'\n');
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.logged))) << lines.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(HostileFile, ASecondFileWithTheSameUidIsSkipped)
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    writeFile(calendar + QStringLiteral("/a.ics"), ics(QString::fromLatin1(good)));
    writeFile(calendar + QStringLiteral("/b.ics"), ics(QString::fromLatin1(good)));
    StoreLog log;
    VdirCalendarFolder folder(root, newYork);
    EXPECT_EQ(folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-31T00:00:00Z")).size(), 1);
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("same UID")));
}

TEST(HostileFile, APathLikeUidNeverNamesAFile)
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    writeFile(calendar + QStringLiteral("/odd.ics"),
              ics("BEGIN:VEVENT\nUID:../../escaped/evil\nDTSTART:20260302T150000Z\nDTEND:20260302T160000Z\n"
                  "RRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT"));
    VdirCalendarFolder folder(root, newYork);
    const QList<SystemEvent> events = folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-31T00:00:00Z"));
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].eventIdentifier, QStringLiteral("home/../../escaped/evil"));
    // Changes go to the event's own file; a split-off series gets a name of its own.
    SystemEvent second = events[1];
    second.startDate = second.startDate.addingTimeInterval(3600);
    second.endDate = second.endDate.addingTimeInterval(3600);
    ASSERT_TRUE(folder.save(second, SystemEventSpan::futureEvents).ok);
    ASSERT_TRUE(folder.remove(events[0], SystemEventSpan::thisEvent).ok);
    EXPECT_FALSE(QDir(TestSupport::testRoot() + QStringLiteral("/escaped")).exists());
    const QStringList files = QDir(calendar).entryList({QStringLiteral("*.ics")}, QDir::Files);
    EXPECT_EQ(files.size(), 2);
    EXPECT_TRUE(files.contains(QStringLiteral("odd.ics")));
    EXPECT_EQ(starts(folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-31T00:00:00Z"))),
              "2026-03-03T16:00:00Z 2026-03-04T16:00:00Z");
}

TEST(HostileFile, OnlyPlainUidsNameTheirFiles)
{
    struct Case {
        const char* uid;
        bool plain;
    };
    const Case cases[] = {
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", true}, {"event@example.com", true}, {"a.b_c+d=e", true},
        {"../x", false}, {"a/b", false}, {"a\\b", false}, {"..", false}, {".hidden", false}, {"a..b", false},
        {"", false}, {"space here", false}, {"ünï", false},
    };
    for (const Case& c : cases) {
        const QString uid = QString::fromUtf8(c.uid);
        EXPECT_EQ(Ics::uidIsSafeFileName(uid), c.plain) << c.uid;
        const QString name = Ics::fileNameForUid(uid);
        EXPECT_FALSE(name.contains(u'/')) << c.uid;
        EXPECT_FALSE(name.startsWith(u'.')) << c.uid;
        EXPECT_TRUE(name.endsWith(QStringLiteral(".ics")));
        if (c.plain) {
            EXPECT_EQ(name, uid + QStringLiteral(".ics"));
        }
    }
    EXPECT_EQ(Ics::fileNameForUid(QString(300, u'a')).size(), 44); // too long: hashed
}

} // namespace
