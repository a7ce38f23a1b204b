// Calendar files as other programs write them: Python's icalendar writes and
// reads them in the test, the examples of the iCalendar standard give their
// own dates, and where a case has no fixed answer another reader
// (recurring-ical-events) is asked. Skipped where Python lacks the modules.
#include "CalendarFixtures.h"

#include "Platform/Calendar/IcsItem.h"
#include "Support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace CalendarFixtures;

namespace {

// Feeds the calendar folder files made by Python's icalendar or written out by hand and checks the
// texts, occurrences and saves that result. Text cases go both ways: Python writes and the folder
// reads, then the folder writes and Python reads. Occurrence cases compare the folder's list with
// fixed lines and, where a case asks for it, with the lines a Python script prints for the same
// file and dates. Scripts get paths and dates as arguments, take any texts as JSON on standard
// input, and answer on standard output. Tests that save also read the file's bytes, to see what
// changed on disk and what did not.
const QTimeZone newYork("America/New_York");

// Python with the modules given, or empty.
QString pythonWith(const QStringList& modules)
{
    // The system's Python comes first, because modules installed as distribution packages belong
    // to it, while the one on PATH may be another installation without them.
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString& python : std::as_const(candidates)) {
        if (!QFile::exists(python))
            continue;
        QProcess probe;
        // One import statement names all the modules, so a single missing one makes the probe exit
        // with an error and the next candidate is tried. A crash, or no answer within 30 seconds,
        // counts as missing too.
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + modules.join(u',')});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    return {};
}

// Runs a Python script with arguments and standard input; its standard output.
QByteArray runPython(const QString& python, const char* script, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fixed zone for the script, so that local time in Python means New York whatever the
    // machine is set to.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("America/New_York"));
    process.setProcessEnvironment(environment);
    process.start(python, QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    process.write(input);
    // json.load reads to the end of the input, so without this the writer script would wait until
    // the time limit. Scripts that read no input are not affected.
    process.closeWriteChannel();
    // A failure is noted but the function goes on, so callers may get empty output and check the
    // size of what they parse from it before using it.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Writes one event with the texts of the JSON on standard input.
const char* const pythonWriter = R"(
import sys, json, datetime, icalendar
texts = json.load(sys.stdin)
cal = icalendar.Calendar()
cal.add('prodid', '-//Python icalendar//EN')
cal.add('version', '2.0')
ev = icalendar.Event()
ev.add('uid', 'py')
utc = datetime.timezone.utc
ev.add('dtstamp', datetime.datetime(2026, 3, 1, tzinfo=utc))
ev.add('dtstart', datetime.datetime(2026, 3, 2, 15, tzinfo=utc))
ev.add('dtend', datetime.datetime(2026, 3, 2, 16, tzinfo=utc))
for key, name in (('title', 'summary'), ('notes', 'description'), ('location', 'location')):
    if texts.get(key) is not None:
        ev.add(name, texts[key])
cal.add_component(ev)
open(sys.argv[1], 'wb').write(cal.to_ical())
)";

// The texts of each event of a file, as JSON.
const char* const pythonReader = R"(
import sys, json, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = []
for ev in cal.walk('VEVENT'):
    out.append({k: (str(ev[n]) if n in ev else None)
                for k, n in (('title', 'SUMMARY'), ('notes', 'DESCRIPTION'), ('location', 'LOCATION'))})
print(json.dumps(out))
)";

// One set of texts for a single event. The values are as typed, with no iCalendar escaping; C++
// escapes in the literals are resolved by the compiler, so "C:\\temp" holds one backslash.
struct TextCase {
    const char* name;
    QString title;
    QString notes;
    QString location;
};

// Each case holds something a reader or writer could lose: characters that need escaping, empty
// lines and a line break at the very end, spaces at either end, texts of nothing but blanks, and
// letters of more than one byte, which matter where long lines are folded by length.
std::vector<TextCase> textCases()
{
    return {
        {"Escapes", QStringLiteral("Lunch, then review; bring notes"), QStringLiteral("C:\\temp\\a, b; c"),
         QStringLiteral("Room 1, floor 2")},
        {"Newlines", QStringLiteral("Plan"), QStringLiteral("line one\nline two\n\nline four\n"), QStringLiteral("Hall")},
        {"CarriageReturns", QStringLiteral("Plan"), QStringLiteral("from Windows\r\nand a lone\rone"), QStringLiteral("Hall")},
        {"SpacesAtTheEnds", QStringLiteral("  padded title  "), QStringLiteral("  indented\n  text  "), QStringLiteral(" Hall ")},
        {"OnlySpaces", QStringLiteral("   "), QStringLiteral("\t"), QStringLiteral(" ")},
        {"Unicode", QStringLiteral("Café · 東京, ok"), QStringLiteral("naïve — “quoted”"), QStringLiteral("Zürich")},
    };
}

// GoogleTest finds this through the type of its argument and prints the name in its messages,
// where it would otherwise print the bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

// Gives each test a fresh calendar "home" and a Python that can import icalendar, and skips the
// test where there is none. The folder name "home" is the first part of the event identifiers used
// below.
class OtherWriters : public testing::Test {
protected:
    void SetUp() override
    {
        python = pythonWith({QStringLiteral("icalendar")});
        if (python.isEmpty())
            GTEST_SKIP() << "Python's icalendar is not installed (scripts/install-deps --test installs python3-icalendar)";
        root = TestSupport::testRoot() + QStringLiteral("/calendars");
        calendar = makeCalendar(root, QStringLiteral("home"), QStringLiteral("Home"));
    }

    // Opened without text mode, so the CR LF line ends stay visible to the comparisons. A file
    // that cannot be opened gives empty bytes.
    QByteArray fileBytes(const QString& name) const
    {
        QFile file(calendar + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // One object for each event, in the order of the file. A text the event lacks is null in the
    // JSON and becomes an empty string through toString(). If the script fails the array is empty.
    QJsonArray pythonReads(const QString& name)
    {
        return QJsonDocument::fromJson(runPython(python, pythonReader, {calendar + u'/' + name})).array();
    }

    QString python, root, calendar;
};

// Joins the fixture to a parameter, so the cases share SetUp and helpers with the plain tests on
// OtherWriters.
class TextFromOtherWriters : public OtherWriters, public testing::WithParamInterface<TextCase> {};

TEST_P(TextFromOtherWriters, ReadsBackExactlyAndWhatWeWriteTheyReadExactly)
{
    const TextCase& c = GetParam();
    const QJsonObject texts{{QStringLiteral("title"), c.title}, {QStringLiteral("notes"), c.notes},
                            {QStringLiteral("location"), c.location}};
    runPython(python, pythonWriter, {calendar + QStringLiteral("/py.ics")}, QJsonDocument(texts).toJson());
    // We read what Python reads from its file (its writer keeps no CR before a line feed).
    const QJsonArray own = pythonReads(QStringLiteral("py.ics"));
    // Stops the test before own[0] is used on an empty array.
    ASSERT_EQ(own.size(), 1);
    VdirCalendarFolder folder(root, newYork);
    // The identifier is the calendar's folder name and the UID the script wrote, "py".
    const auto theirs = folder.event(QStringLiteral("home/py"));
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(theirs->title, own[0][QStringLiteral("title")].toString());
    EXPECT_EQ(theirs->notes, own[0][QStringLiteral("notes")].toString());
    EXPECT_EQ(theirs->locationTitle, own[0][QStringLiteral("location")].toString());
    // Only the CarriageReturns case has a CR LF in its notes. Python's writer changes it, so there
    // the folder can be held to what Python reads but not to the text as typed.
    if (!c.notes.contains(QStringLiteral("\r\n"))) {
        EXPECT_EQ(theirs->title, c.title);
        EXPECT_EQ(theirs->notes, c.notes);
        EXPECT_EQ(theirs->locationTitle, c.location);
    }

    // Saved unchanged, the file stays as Python wrote it.
    const QByteArray written = fileBytes(QStringLiteral("py.ics"));
    for (int i = 0; i < 3; ++i) {
        // Read again in each round, so that a fault in reading or escaping would build up from
        // save to save and show in the bytes.
        SystemEvent same = *folder.event(QStringLiteral("home/py"));
        ASSERT_TRUE(folder.save(same, SystemEventSpan::thisEvent).ok);
    }
    EXPECT_EQ(fileBytes(QStringLiteral("py.ics")), written);

    // Our own event with the texts: Python reads what was typed, and so do we afresh.
    SystemEvent ours;
    ours.title = c.title;
    ours.notes = c.notes;
    ours.locationTitle = c.location;
    ours.startDate = utc("2026-03-03T15:00:00Z");
    ours.endDate = utc("2026-03-03T16:00:00Z");
    ASSERT_TRUE(folder.save(ours, SystemEventSpan::thisEvent).ok);
    QString calendarId, uid;
    // The save has filled in the identifier. Its UID leads to the file name, which is how Python
    // is pointed at the file just written.
    ASSERT_TRUE(VdirCalendarFolder::splitIdentifier(*ours.eventIdentifier, &calendarId, &uid));
    const QJsonArray read = pythonReads(Ics::fileNameForUid(uid));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0][QStringLiteral("title")].toString(), c.title);
    EXPECT_EQ(read[0][QStringLiteral("notes")].toString(), c.notes);
    EXPECT_EQ(read[0][QStringLiteral("location")].toString(), c.location);
    // A new folder object has nothing in memory from the save, so the event has to come from the
    // file.
    VdirCalendarFolder again(root, newYork);
    const auto back = again.event(*ours.eventIdentifier);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->title, c.title);
    EXPECT_EQ(back->notes, c.notes);
    EXPECT_EQ(back->locationTitle, c.location);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextFromOtherWriters, testing::ValuesIn(textCases()),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A change is one revision, escaped once; saving it again changes nothing.
TEST_F(OtherWriters, AChangeIsOneRevisionEscapedOnce)
{
    // In JSON the two backslashes stand for one, so the notes begin as a, backslash, b.
    runPython(python, pythonWriter, {calendar + QStringLiteral("/py.ics")},
              R"({"title": "Lunch, then review; bring notes", "notes": "a\\b"})");
    VdirCalendarFolder folder(root, newYork);
    SystemEvent event = *folder.event(QStringLiteral("home/py"));
    event.notes = QStringLiteral("a\\b, c");
    ASSERT_TRUE(folder.save(event, SystemEventSpan::thisEvent).ok);
    const QByteArray once = fileBytes(QStringLiteral("py.ics"));
    for (int i = 0; i < 3; ++i) {
        SystemEvent same = *folder.event(QStringLiteral("home/py"));
        ASSERT_TRUE(folder.save(same, SystemEventSpan::thisEvent).ok);
    }
    const QByteArray after = fileBytes(QStringLiteral("py.ics"));
    EXPECT_EQ(after, once);
    // Python wrote no SEQUENCE, which counts as 0. The one real change makes it 1; if the three
    // saves after it counted as well, it would be 4.
    EXPECT_TRUE(after.contains("SEQUENCE:1\r\n")) << after.toStdString();
    // This text was not changed, and it must keep its single escaping although another property of
    // the event was rewritten.
    EXPECT_TRUE(after.contains("SUMMARY:Lunch\\, then review\\; bring notes\r\n")) << after.toStdString();
    // The notes hold one backslash and one comma. In the file the backslash is doubled and the
    // comma gets one before it; the C++ literal doubles each of these again.
    EXPECT_TRUE(after.contains("DESCRIPTION:a\\\\b\\, c\r\n")) << after.toStdString();
    EXPECT_EQ(pythonReads(QStringLiteral("py.ics"))[0][QStringLiteral("notes")].toString(), QStringLiteral("a\\b, c"));
}

// ---- occurrences ----

// Occurrences as "start/end title" in New York time: dates alone for all-day ones.
QStringList described(const QList<SystemEvent>& events)
{
    QStringList lines;
    for (const SystemEvent& e : events) {
        // Ends are exclusive, so an all-day event on 2 March reads 2026-03-02/2026-03-03. The
        // formats have to stay equal to those of the Python script below, since its lines are
        // compared with these as text.
        const QString format = e.isAllDay ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-ddTHH:mm");
        lines << e.startDate.toQDateTime(newYork).toString(format) + u'/' + e.endDate.toQDateTime(newYork).toString(format)
                + u' ' + e.title;
    }
    return lines;
}

// The same lines from recurring-ical-events.
const char* const peerExpansion = R"(
import sys, datetime, icalendar, recurring_ical_events
from zoneinfo import ZoneInfo
ny = ZoneInfo('America/New_York')
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
def text(d):
    if isinstance(d, datetime.datetime):
        if d.tzinfo is None:
            d = d.replace(tzinfo=ny)
        return d.astimezone(ny).strftime('%Y-%m-%dT%H:%M')
    return d.isoformat()
start = tuple(int(x) for x in sys.argv[2].split('-'))
stop = tuple(int(x) for x in sys.argv[3].split('-'))
lines = []
for ev in recurring_ical_events.of(cal).between(start, stop):
    begin = ev['DTSTART'].dt
    end = ev['DTEND'].dt if 'DTEND' in ev else begin + ev['DURATION'].dt
    lines.append(text(begin) + '/' + text(end) + ' ' + str(ev.get('SUMMARY', '')))
print('\n'.join(sorted(lines)))
)";

// A file body, the dates to list, and the lines that must come out. The lines are checked for
// every case, also for those that ask the other reader as well.
struct OccurrenceCase {
    const char* name;
    const char* body;
    const char* from; // New York dates
    // The midnight that starts this day ends the window, so the day itself is not part of it.
    const char* to;
    // In the order the folder lists them. An event with neither end nor duration has no length and
    // shows its start twice, as the RFC examples do.
    QStringList expected;
    bool askPeer; // no fixed answer: recurring-ical-events must agree
};

// The all-day override names 20260303T000000Z, which in New York is 19:00 on 2 March, yet it must
// replace 3 March: the date as written counts. In TheSameOverrideTwice the higher SEQUENCE comes
// first in the file, so position does not decide. In the case of the higher sequence, the copy
// with SEQUENCE 3 has the older stamp and still wins. ThisAndFuture moves 10:00 to 12:00 and
// shortens an hour to 30 minutes, for the 4th, 5th and 6th alike. UNTIL=19971007T000000Z is 20:00
// on 6 October in New York, so Tuesday the 7th is out.
const OccurrenceCase occurrenceCases[] = {
    // Outlook's exports name an all-day occurrence by a midnight, here not the local one.
    {"AllDayOverrideWithATimeAsItsRecurrenceId",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:Daily\nDTSTART;VALUE=DATE:20260302\nDTEND;VALUE=DATE:20260303\nRRULE:FREQ=DAILY;COUNT=3\n"
     "END:VEVENT\nBEGIN:VEVENT\nUID:a\nSUMMARY:Moved\nRECURRENCE-ID:20260303T000000Z\n"
     "DTSTART;VALUE=DATE:20260306\nDTEND;VALUE=DATE:20260307\nEND:VEVENT",
     "2026-03-01", "2026-03-10", {"2026-03-02/2026-03-03 Daily", "2026-03-04/2026-03-05 Daily", "2026-03-06/2026-03-07 Moved"},
     true},
    {"TheSameOverrideTwice",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:Daily\nDTSTART;TZID=America/New_York:20260302T100000\n"
     "DTEND;TZID=America/New_York:20260302T110000\nRRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT\n"
     "BEGIN:VEVENT\nUID:a\nSUMMARY:Second\nSEQUENCE:2\nRECURRENCE-ID;TZID=America/New_York:20260303T100000\n"
     "DTSTART;TZID=America/New_York:20260303T140000\nDTEND;TZID=America/New_York:20260303T150000\nEND:VEVENT\n"
     "BEGIN:VEVENT\nUID:a\nSUMMARY:First\nSEQUENCE:1\nRECURRENCE-ID;TZID=America/New_York:20260303T100000\n"
     "DTSTART;TZID=America/New_York:20260303T120000\nDTEND;TZID=America/New_York:20260303T130000\nEND:VEVENT",
     "2026-03-01", "2026-03-10",
     {"2026-03-02T10:00/2026-03-02T11:00 Daily", "2026-03-03T14:00/2026-03-03T15:00 Second",
      "2026-03-04T10:00/2026-03-04T11:00 Daily"},
     true},
    // RFC 5545 3.8.7.4: the copy with the highest SEQUENCE, then the latest DTSTAMP.
    {"TwoCopiesTheHigherSequenceCounts",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:Older\nSEQUENCE:1\nDTSTAMP:20260301T120000Z\nDTSTART:20260302T150000Z\nDTEND:20260302T160000Z\n"
     "END:VEVENT\nBEGIN:VEVENT\nUID:a\nSUMMARY:Newer\nSEQUENCE:3\nDTSTAMP:20260201T120000Z\nDTSTART:20260303T150000Z\n"
     "DTEND:20260303T160000Z\nEND:VEVENT",
     "2026-03-01", "2026-03-10", {"2026-03-03T10:00/2026-03-03T11:00 Newer"}, false},
    {"TwoCopiesOfOneSequenceTheLaterStampCounts",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:Earlier\nSEQUENCE:2\nDTSTAMP:20260201T120000Z\nDTSTART:20260303T150000Z\nDTEND:20260303T160000Z\n"
     "END:VEVENT\nBEGIN:VEVENT\nUID:a\nSUMMARY:Later\nSEQUENCE:2\nDTSTAMP:20260301T120000Z\nDTSTART:20260302T150000Z\n"
     "DTEND:20260302T160000Z\nEND:VEVENT",
     "2026-03-01", "2026-03-10", {"2026-03-02T10:00/2026-03-02T11:00 Later"}, false},
    // RFC 5545 3.2.13: the override applies to its occurrence and every later one.
    {"ThisAndFuture",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:Daily\nDTSTART;TZID=America/New_York:20260302T100000\n"
     "DTEND;TZID=America/New_York:20260302T110000\nRRULE:FREQ=DAILY;COUNT=5\nEND:VEVENT\n"
     "BEGIN:VEVENT\nUID:a\nSUMMARY:Later\nRECURRENCE-ID;RANGE=THISANDFUTURE;TZID=America/New_York:20260304T100000\n"
     "DTSTART;TZID=America/New_York:20260304T120000\nDTEND;TZID=America/New_York:20260304T123000\nEND:VEVENT",
     "2026-03-01", "2026-03-10",
     {"2026-03-02T10:00/2026-03-02T11:00 Daily", "2026-03-03T10:00/2026-03-03T11:00 Daily",
      "2026-03-04T12:00/2026-03-04T12:30 Later", "2026-03-05T12:00/2026-03-05T12:30 Later",
      "2026-03-06T12:00/2026-03-06T12:30 Later"},
     false},
    // RFC 5545 3.8.5.2's periods: each keeps its own end or length.
    {"RDatePeriods",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:P\nDTSTART:19960402T010000Z\nDURATION:PT1H\n"
     "RDATE;VALUE=PERIOD:19960403T020000Z/19960403T040000Z,19960404T010000Z/PT3H\nEND:VEVENT",
     "1996-04-01", "1996-04-06",
     {"1996-04-01T20:00/1996-04-01T21:00 P", "1996-04-02T21:00/1996-04-02T23:00 P", "1996-04-03T20:00/1996-04-03T23:00 P"},
     false},
    // A day as the start and a time as the end: the span from that day's midnight.
    {"DateStartWithATimeAsItsEnd",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:Mixed\nDTSTART;VALUE=DATE:20260302\nDTEND;TZID=America/New_York:20260303T120000\n"
     "RRULE:FREQ=WEEKLY;COUNT=2\nEND:VEVENT",
     "2026-03-01", "2026-03-14", {"2026-03-02T00:00/2026-03-03T12:00 Mixed", "2026-03-09T00:00/2026-03-10T12:00 Mixed"},
     true},
    // RFC 5545 3.8.5.3's examples with the dates it gives.
    {"RfcDailyForTenOccurrences",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:R\nDTSTART;TZID=America/New_York:19970902T090000\nRRULE:FREQ=DAILY;COUNT=10\nEND:VEVENT",
     "1997-09-01", "1997-10-01",
     {"1997-09-02T09:00/1997-09-02T09:00 R", "1997-09-03T09:00/1997-09-03T09:00 R", "1997-09-04T09:00/1997-09-04T09:00 R",
      "1997-09-05T09:00/1997-09-05T09:00 R", "1997-09-06T09:00/1997-09-06T09:00 R", "1997-09-07T09:00/1997-09-07T09:00 R",
      "1997-09-08T09:00/1997-09-08T09:00 R", "1997-09-09T09:00/1997-09-09T09:00 R", "1997-09-10T09:00/1997-09-10T09:00 R",
      "1997-09-11T09:00/1997-09-11T09:00 R"},
     false},
    {"RfcWeeklyOnTuesdayAndThursdayForFiveWeeks",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:R\nDTSTART;TZID=America/New_York:19970902T090000\n"
     "RRULE:FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH\nEND:VEVENT",
     "1997-09-01", "1997-11-01",
     {"1997-09-02T09:00/1997-09-02T09:00 R", "1997-09-04T09:00/1997-09-04T09:00 R", "1997-09-09T09:00/1997-09-09T09:00 R",
      "1997-09-11T09:00/1997-09-11T09:00 R", "1997-09-16T09:00/1997-09-16T09:00 R", "1997-09-18T09:00/1997-09-18T09:00 R",
      "1997-09-23T09:00/1997-09-23T09:00 R", "1997-09-25T09:00/1997-09-25T09:00 R", "1997-09-30T09:00/1997-09-30T09:00 R",
      "1997-10-02T09:00/1997-10-02T09:00 R"},
     false},
    {"RfcMonthlyOnTheFirstFridayAcrossTheClockChange",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:R\nDTSTART;TZID=America/New_York:19970905T090000\nRRULE:FREQ=MONTHLY;COUNT=10;BYDAY=1FR\n"
     "END:VEVENT",
     "1997-09-01", "1998-07-01",
     {"1997-09-05T09:00/1997-09-05T09:00 R", "1997-10-03T09:00/1997-10-03T09:00 R", "1997-11-07T09:00/1997-11-07T09:00 R",
      "1997-12-05T09:00/1997-12-05T09:00 R", "1998-01-02T09:00/1998-01-02T09:00 R", "1998-02-06T09:00/1998-02-06T09:00 R",
      "1998-03-06T09:00/1998-03-06T09:00 R", "1998-04-03T09:00/1998-04-03T09:00 R", "1998-05-01T09:00/1998-05-01T09:00 R",
      "1998-06-05T09:00/1998-06-05T09:00 R"},
     false},
    {"RfcTheLastWorkDayOfTheMonth",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:R\nDTSTART;TZID=America/New_York:19970930T090000\n"
     "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1\nEND:VEVENT",
     "1997-09-01", "1998-01-01",
     {"1997-09-30T09:00/1997-09-30T09:00 R", "1997-10-31T09:00/1997-10-31T09:00 R", "1997-11-28T09:00/1997-11-28T09:00 R",
      "1997-12-31T09:00/1997-12-31T09:00 R"},
     false},
    {"RfcEveryFridayTheThirteenthButTheFirst",
     "BEGIN:VEVENT\nUID:a\nSUMMARY:R\nDTSTART;TZID=America/New_York:19970902T090000\n"
     "EXDATE;TZID=America/New_York:19970902T090000\nRRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13\nEND:VEVENT",
     "1997-09-01", "2000-12-31",
     {"1998-02-13T09:00/1998-02-13T09:00 R", "1998-03-13T09:00/1998-03-13T09:00 R", "1998-11-13T09:00/1998-11-13T09:00 R",
      "1999-08-13T09:00/1999-08-13T09:00 R", "2000-10-13T09:00/2000-10-13T09:00 R"},
     false},
};

void PrintTo(const OccurrenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class Occurrences : public testing::TestWithParam<OccurrenceCase> {};

// First the fixed lines, then a lookup of each occurrence by itself, and last the other reader, so
// a machine without its module still runs the first two checks.
TEST_P(Occurrences, AreThoseOtherReadersGive)
{
    const OccurrenceCase& c = GetParam();
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    writeFile(calendar + QStringLiteral("/a.ics"), ics(QString::fromLatin1(c.body)));
    VdirCalendarFolder folder(root, newYork);
    // The start of the day is worked out for that date's own offset: 2026-03-01 gives 05:00Z and
    // 2026-03-10 gives 04:00Z. A fixed offset would shift one edge of the window by an hour.
    auto midnight = [](const char* day) {
        return Date::fromQDateTime(QDate::fromString(QString::fromLatin1(day), Qt::ISODate).startOfDay(newYork));
    };
    const QList<SystemEvent> events = folder.events(midnight(c.from), midnight(c.to));
    QStringList ours = described(events);
    EXPECT_EQ(joined(ours), joined(c.expected));
    for (const SystemEvent& e : events) {
        // Each occurrence is found again where the list put it.
        const auto again = folder.occurrence(*e.eventIdentifier, e.occurrenceDate);
        // Needed before the value is used below. The lookup goes by identifier and occurrence
        // date, and an occurrence that was moved, such as the one now on 6 March, must be found
        // with its new start.
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->startDate, e.startDate);
    }
    if (!c.askPeer)
        return;
    const QString python = pythonWith({QStringLiteral("icalendar"), QStringLiteral("recurring_ical_events")});
    // The skip comes after the checks above, and a failure among them still makes the test fail.
    if (python.isEmpty())
        GTEST_SKIP() << "recurring-ical-events is not installed (scripts/install-deps --test installs python3-recurring-ical-events)";
    const QByteArray peer = runPython(python, peerExpansion,
                                      {calendar + QStringLiteral("/a.ics"), QString::fromLatin1(c.from), QString::fromLatin1(c.to)});
    // The script sorts its lines as text, so ours are sorted the same way before comparing. The
    // order of the folder's own list has been checked already.
    ours.sort();
    EXPECT_EQ(QString::fromUtf8(peer).trimmed().toStdString(), ours.join(u'\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Files, Occurrences, testing::ValuesIn(occurrenceCases),
                         [](const testing::TestParamInfo<OccurrenceCase>& info) { return std::string(info.param.name); });

// An all-day series whose override names a time: saving the moved occurrence
// changes that override, not a second one.
TEST(Occurrences, AnAllDayOverrideWithATimeIsTheOneSaved)
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    // Uses the table's first entry by position, so the all-day override has to stay first there.
    writeFile(calendar + QStringLiteral("/a.ics"), ics(QString::fromLatin1(occurrenceCases[0].body)));
    VdirCalendarFolder folder(root, newYork);
    const Date from = utc("2026-03-01T05:00:00Z"), to = utc("2026-03-10T05:00:00Z");
    // The list is 2, 4 and 6 March, so the moved occurrence is the third. The title check that
    // follows guards this index.
    SystemEvent moved = folder.events(from, to).at(2);
    ASSERT_EQ(moved.title, QStringLiteral("Moved"));
    moved.title = QStringLiteral("Moved again");
    ASSERT_TRUE(folder.save(moved, SystemEventSpan::thisEvent).ok);
    EXPECT_EQ(joined(described(folder.events(from, to))),
              "2026-03-02/2026-03-03 Daily 2026-03-04/2026-03-05 Daily 2026-03-06/2026-03-07 Moved again");
    QFile file(calendar + QStringLiteral("/a.ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One RECURRENCE-ID means the existing override was rewritten. Had the save taken the midnight
    // in UTC for another occurrence, a second override would stand beside it.
    EXPECT_EQ(file.readAll().count("RECURRENCE-ID"), 1);
}

// One UID in two files: the later copy counts, and a save goes to its file.
TEST_F(OtherWriters, OfOneUidInTwoFilesTheLaterCopyCountsAndIsTheOneSaved)
{
    // The two files differ in title, time and SEQUENCE, 1 here and 4 in the other, so the result
    // shows which copy was taken.
    writeFile(calendar + QStringLiteral("/a.ics"),
              ics("BEGIN:VEVENT\nUID:twice\nSUMMARY:Old\nSEQUENCE:1\nDTSTART:20260302T150000Z\nDTEND:20260302T160000Z\nEND:VEVENT"));
    writeFile(calendar + QStringLiteral("/b.ics"),
              ics("BEGIN:VEVENT\nUID:twice\nSUMMARY:New\nSEQUENCE:4\nDTSTART:20260302T170000Z\nDTEND:20260302T180000Z\nEND:VEVENT"));
    StoreLog log;
    VdirCalendarFolder folder(root, newYork);
    const Date from = utc("2026-03-01T00:00:00Z"), to = utc("2026-03-05T00:00:00Z");
    QList<SystemEvent> events = folder.events(from, to);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].title, QStringLiteral("New"));
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("same UID")));
    // Kept to show that the save leaves the losing copy alone. Both files answer to the same
    // identifier, so the save itself has to pick the right one.
    const QByteArray old = fileBytes(QStringLiteral("a.ics"));
    events[0].title = QStringLiteral("Renamed");
    ASSERT_TRUE(folder.save(events[0], SystemEventSpan::thisEvent).ok);
    EXPECT_EQ(fileBytes(QStringLiteral("a.ics")), old);
    // One revision above the 4 the file had.
    EXPECT_TRUE(fileBytes(QStringLiteral("b.ics")).contains("SEQUENCE:5"));
    // Had the new title gone to the other file, its SEQUENCE would still be below 4 and a new
    // reading would show "New" again.
    VdirCalendarFolder again(root, newYork);
    EXPECT_EQ(joined(described(again.events(from, to))), "2026-03-02T12:00/2026-03-02T13:00 Renamed");
}

// A holiday calendar or an export dropped into a calendar's folder: every
// event shows, read-only, each with an identifier that a new reading gives again.
TEST_F(OtherWriters, AFileOfManyEventsShowsThemAllReadOnly)
{
    // An event every second day from 1 January, the last on 13 November 2026, so all 159 fall in
    // the year that is read. The event with index 100 gets no UID, to see how such an event is
    // named.
    const char* const holidays = R"(
import sys, datetime, icalendar
cal = icalendar.Calendar()
cal.add('prodid', '-//Python icalendar//EN')
cal.add('version', '2.0')
for i in range(159):
    ev = icalendar.Event()
    if i != 100:
        ev.add('uid', 'holiday-%d@example.org' % i)
    day = datetime.date(2026, 1, 1) + datetime.timedelta(days=2 * i)
    ev.add('summary', 'Holiday %d, observed' % i)
    ev.add('dtstart', day)
    ev.add('dtend', day + datetime.timedelta(days=1))
    cal.add_component(ev)
open(sys.argv[1], 'wb').write(cal.to_ical())
)";
    runPython(python, holidays, {calendar + QStringLiteral("/holidays.ics")});
    writeFile(calendar + QStringLiteral("/own.ics"),
              ics("BEGIN:VEVENT\nUID:own\nSUMMARY:Own\nDTSTART:20260302T150000Z\nDTEND:20260302T160000Z\nEND:VEVENT"));
    // Taken before the folder reads anything, so the later comparison covers reading as well as
    // the refused changes.
    const QByteArray before = fileBytes(QStringLiteral("holidays.ics"));
    VdirCalendarFolder folder(root, newYork);
    const Date from = utc("2026-01-01T00:00:00Z"), to = utc("2027-01-01T00:00:00Z");
    const QList<SystemEvent> events = folder.events(from, to);
    // The 159 holidays and the one event in a file of its own.
    ASSERT_EQ(events.size(), 160);
    QStringList identifiers;
    for (const SystemEvent& e : events) {
        identifiers << *e.eventIdentifier;
        const bool own = e.eventIdentifier == QStringLiteral("home/own");
        // Only the event with a file to itself is named by calendar and UID. Those in the shared
        // file carry the file name too, and that form of the identifier is what marks them.
        EXPECT_EQ(VdirCalendarFolder::isInSharedFile(*e.eventIdentifier), !own) << e.eventIdentifier->toStdString();
        // Whether an event can be changed is told through its calendar, so events of one folder
        // can carry different answers here.
        EXPECT_EQ(e.calendar->allowsContentModifications, own) << e.eventIdentifier->toStdString();
    }
    EXPECT_TRUE(identifiers.contains(QStringLiteral("home/holidays.ics#holiday-0@example.org")));
    // Calendar, file name and UID, parted by a slash and one number sign.
    EXPECT_TRUE(identifiers.contains(QStringLiteral("home/holidays.ics##101"))); // no UID: its place in the file
    // An identifier without a UID must also lead back to its event, by counting through the file:
    // place 101 is index 100, as places count from one.
    const auto noUid = folder.event(QStringLiteral("home/holidays.ics##101"));
    ASSERT_TRUE(noUid.has_value());
    EXPECT_EQ(noUid->title, QStringLiteral("Holiday 100, observed"));

    // Neither changed nor removed: the file stays as it was.
    SystemEvent changed = events[3];
    // This is "Holiday 3" of 7 January; the event that may be changed comes only in March.
    changed.title = QStringLiteral("Mine now");
    // The save is refused by its result, with nothing thrown, and the caller has to look at ok.
    EXPECT_FALSE(folder.save(changed, SystemEventSpan::thisEvent).ok);
    EXPECT_FALSE(folder.remove(events[3], SystemEventSpan::thisEvent).ok);
    EXPECT_EQ(fileBytes(QStringLiteral("holidays.ics")), before);

    VdirCalendarFolder again(root, newYork);
    QStringList reread;
    for (const SystemEvent& e : again.events(from, to))
        reread << *e.eventIdentifier;
    // Compared in order and in full, so an identifier a caller has kept still names the same event
    // after a restart, including the one that rests on its place.
    EXPECT_EQ(reread, identifiers);
}

// One unknown zone name is used by three properties, the start, the end and the excluded date, and
// must still give a single line in the log.
TEST(ZoneNames, AZoneTheDatabaseDoesNotKnowIsLoggedOncePerFile)
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/calendars");
    const QString calendar = makeCalendar(root, QStringLiteral("home"));
    writeFile(calendar + QStringLiteral("/mars.ics"),
              ics("BEGIN:VEVENT\nUID:mars\nSUMMARY:Mars\nDTSTART;TZID=Mars/Olympus:20260302T100000\n"
                  "DTEND;TZID=Mars/Olympus:20260302T110000\nRRULE:FREQ=DAILY;COUNT=3\n"
                  "EXDATE;TZID=Mars/Olympus:20260303T100000\nEND:VEVENT"));
    StoreLog log;
    // The excluded date has to fall back to local time just as the start does, or it would match
    // no occurrence and 3 March would stay. 10:00 in New York is 15:00Z on each of these days,
    // which leaves the 2nd and the 4th.
    VdirCalendarFolder folder(root, newYork);
    // Read as local time.
    EXPECT_EQ(starts(folder.events(utc("2026-03-01T00:00:00Z"), utc("2026-03-10T00:00:00Z"))),
              "2026-03-02T15:00:00Z 2026-03-04T15:00:00Z");
    EXPECT_EQ(log.lines().filter(QStringLiteral("Mars/Olympus")).size(), 1) << log.lines().join(u'\n').toStdString();
}

} // namespace
