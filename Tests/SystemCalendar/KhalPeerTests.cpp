// khal reads and writes the same vdir layout: what it writes we read with the
// right occurrences, what we write it lists, and its rewrites reach our watcher.
// Skipped where khal is not installed.
#include "CalendarFixtures.h"

#include "Data/Calendar/System/CalendarControl.h"
#include "Platform/Calendar/VdirCalendarStore.h"
#include "Support/TestEnvironment.h"
#include "Utilities/AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace CalendarFixtures;

namespace {

// Runs the khal command line and the store's own classes over one temporary vdir folder and
// compares what each side lists. The fixture makes the folder and a private khal configuration;
// run() starts khal with it, and the import and list helpers are built on run(). Events cross only
// through files: one side writes, the other reads the folder, and the results are compared as
// lines of text. SetUp fills the paths that run() needs, and the last test points config at a
// second file. Expected times depend on New York's clock change of 8 March 2026: UTC-5 before it,
// UTC-4 after.
const QTimeZone newYork("America/New_York");

// Four daily occurrences from 2 March at 14:00 New York time, of which the 3rd is excluded and the
// 4th is moved to 16:00 by the second component with the same UID. What remains is 2 March 14:00,
// 4 March 16:00 and 5 March 14:00. Only the main component takes its title from %1. The UID is
// fixed, so importing again rewrites this series instead of adding another.
const char* const exceptionSeries =
    "BEGIN:VEVENT\nUID:exception-series\nSUMMARY:%1\nDTSTART;TZID=America/New_York:20260302T140000\n"
    "DTEND;TZID=America/New_York:20260302T150000\nRRULE:FREQ=DAILY;COUNT=4\nEXDATE;TZID=America/New_York:20260303T140000\n"
    "END:VEVENT\nBEGIN:VEVENT\nUID:exception-series\nSUMMARY:Series moved\nRECURRENCE-ID;TZID=America/New_York:20260304T140000\n"
    "DTSTART;TZID=America/New_York:20260304T160000\nDTEND;TZID=America/New_York:20260304T170000\nEND:VEVENT";

class KhalPeer : public testing::Test {
protected:
    void SetUp() override
    {
        khal = QStandardPaths::findExecutable(QStringLiteral("khal"));
        // A skip inside SetUp leaves it at once and the test body is not run, so run() never
        // starts with an empty program path.
        if (khal.isEmpty())
            GTEST_SKIP() << "khal is not installed (scripts/install-deps installs it)";
        const QString base = TestSupport::testRoot();
        root = base + QStringLiteral("/calendars");
        calendar = makeCalendar(root, QStringLiteral("home"), QStringLiteral("Home"));
        // The two paths below are filled in by one arg() call, in a single pass, so a path that
        // itself holds a percent sign and a digit is not filled again. %H, %M, %Y and the like
        // have no digit after the sign, so they reach khal unchanged.
        config = base + QStringLiteral("/khal.conf");
        // Its own configuration and cache, never the user's.
        writeFile(config, QStringLiteral("[calendars]\n[[home]]\npath = %1\ntype = calendar\n"
                                         "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                                         "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                                         "local_timezone = America/New_York\ndefault_timezone = America/New_York\n"
                                         "[default]\ndefault_calendar = home\n[sqlite]\npath = %2\n")
                              .arg(calendar, base + QStringLiteral("/khal.db"))
                              .toUtf8());
    }

    // Runs khal with our configuration; its standard output.
    QString run(QStringList arguments)
    {
        QProcess process;
        // The tests' own locale may not be installed; khal needs one that is.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL outranks LANG and the other LC_ variables, so it decides even where the caller's
        // environment sets them. UTF-8 is also what the output is decoded as below.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(environment);
        // The configuration is an option of khal itself, so it has to stand before the subcommand
        // that opens the arguments.
        process.start(khal, QStringList{QStringLiteral("-c"), config} + arguments);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value: after a
        // failure the caller still gets whatever khal printed.
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(u' ').toStdString();
        EXPECT_EQ(process.exitCode(), 0) << QString::fromUtf8(process.readAllStandardError()).toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    void importSeries(const QString& title)
    {
        const QString file = TestSupport::testRoot() + QStringLiteral("/import.ics");
        writeFile(file, ics(QString::fromLatin1(exceptionSeries).arg(title)));
        // Without --batch khal asks for confirmation, and nobody is there to answer.
        run({QStringLiteral("import"), QStringLiteral("--batch"), QStringLiteral("-a"), QStringLiteral("home"), file});
    }

    QString list(const char* from, const char* days)
    {
        // The days are a span counted from the first date, which is included: 2026-03-01 with 20d
        // ends with 20 March.
        return run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("{start} {title}"),
                    QStringLiteral("--day-format"), QString(), QString::fromLatin1(from), QString::fromLatin1(days)})
            .trimmed();
    }

    static QString described(const QList<SystemEvent>& events)
    {
        // The events keep the order they came in, so comparing these lines checks the order too.
        QStringList lines;
        for (const SystemEvent& e : events)
            lines << isoUtc(e.startDate) + u' ' + e.title;
        return lines.join(u'\n');
    }

    QString khal, root, calendar, config;
};

TEST_F(KhalPeer, WhatKhalWritesIsReadWithItsOccurrencesAndItsRewritesAreSeen)
{
    run({QStringLiteral("new"), QStringLiteral("2026-03-02"), QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral("Single")});
    run({QStringLiteral("new"), QStringLiteral("-r"), QStringLiteral("weekly"), QStringLiteral("2026-03-03"), QStringLiteral("09:00"),
         QStringLiteral("10:00"), QStringLiteral("Weekly")});
    run({QStringLiteral("new"), QStringLiteral("2026-03-05"), QStringLiteral("Allday")});
    importSeries(QStringLiteral("Series"));

    VdirCalendarStore store(root, newYork);
    VdirCalendarFolder& folder = *store.folder();
    // From midnight to midnight in New York: 05:00Z on 1 March, but 04:00Z on 11 March because the
    // clocks have changed in between.
    const Date from = utc("2026-03-01T05:00:00Z"), to = utc("2026-03-11T04:00:00Z");
    const QList<SystemEvent> events = folder.events(from, to);
    // The weekly event keeps 09:00 New York time across the clock change, so it is 14:00Z on 3
    // March and 13:00Z on 10 March. The all-day event starts at local midnight, 05:00Z.
    EXPECT_EQ(described(events).toStdString(),
              "2026-03-02T15:00:00Z Single\n"
              "2026-03-02T19:00:00Z Series\n"
              "2026-03-03T14:00:00Z Weekly\n"
              "2026-03-04T21:00:00Z Series moved\n"
              "2026-03-05T05:00:00Z Allday\n"
              "2026-03-05T19:00:00Z Series\n"
              "2026-03-10T13:00:00Z Weekly");
    for (const SystemEvent& e : events) {
        if (e.title == QStringLiteral("Allday")) {
            EXPECT_TRUE(e.isAllDay);
        }
    }

    // khal rewrites the series while our watcher runs.
    QSignalSpy changed(&store, &VdirCalendarStore::changed);
    importSeries(QStringLiteral("Series renamed"));
    // wait() runs the event loop until the signal comes, for ten seconds at most. The test stops
    // here if it does not, since the read below is meant to follow the notice.
    ASSERT_TRUE(changed.wait(10000));
    // The same folder object and window as before, so this shows that the earlier reading is not
    // simply given again.
    EXPECT_TRUE(described(folder.events(from, to)).contains(QStringLiteral("2026-03-05T19:00:00Z Series renamed")));
}

// Makes, moves and deletes events through the folder, in a calendar that already holds a series by
// khal, and lets one khal listing at the end judge all the steps together.
TEST_F(KhalPeer, WhatWeWriteMoveAndDeleteIsListedByKhal)
{
    run({QStringLiteral("new"), QStringLiteral("-r"), QStringLiteral("weekly"), QStringLiteral("2026-03-03"), QStringLiteral("09:00"),
         QStringLiteral("10:00"), QStringLiteral("Weekly")});
    VdirCalendarFolder folder(root, newYork);

    SystemEvent ours;
    ours.title = QStringLiteral("Ours");
    ours.startDate = utc("2026-03-02T15:00:00Z");
    ours.endDate = utc("2026-03-02T16:00:00Z");
    ASSERT_TRUE(folder.save(ours, SystemEventSpan::thisEvent).ok);
    ours.startDate = utc("2026-03-02T17:00:00Z"); // moved to 12:00 New York time
    ours.endDate = utc("2026-03-02T18:00:00Z");
    // The first save gave the event its identifier, so this one changes the saved event: khal must
    // list one "Ours" at 12:00 and none at 10:00.
    ASSERT_TRUE(folder.save(ours, SystemEventSpan::thisEvent).ok);

    SystemEvent gone;
    gone.title = QStringLiteral("Gone");
    gone.isAllDay = true;
    gone.startDate = utc("2026-03-04T05:00:00Z");
    // The end of an all-day event is the midnight after its last day, so this one covers 4 March
    // only.
    gone.endDate = utc("2026-03-05T05:00:00Z");
    ASSERT_TRUE(folder.save(gone, SystemEventSpan::thisEvent).ok);

    SystemEvent allDay;
    allDay.title = QStringLiteral("Whole day");
    allDay.isAllDay = true;
    allDay.startDate = utc("2026-03-06T05:00:00Z");
    allDay.endDate = utc("2026-03-07T05:00:00Z");
    ASSERT_TRUE(folder.save(allDay, SystemEventSpan::thisEvent).ok);
    // Removed only after another event was saved, and absent from khal's list below.
    ASSERT_TRUE(folder.remove(gone, SystemEventSpan::thisEvent).ok);

    // One occurrence of khal's series: the second is removed, the third moved.
    const QList<SystemEvent> weekly = folder.events(utc("2026-03-09T00:00:00Z"), utc("2026-03-20T00:00:00Z"));
    // The occurrences of 10 and 17 March; those of 3 and 24 March lie outside the window.
    ASSERT_EQ(weekly.size(), 2);
    ASSERT_TRUE(folder.remove(weekly[0], SystemEventSpan::thisEvent).ok);
    // Read before the removal above changed the series, and still has to be saved as the
    // occurrence of 17 March.
    SystemEvent third = weekly[1];
    // 09:00 becomes 11:00 New York time, with the end moved along so the length stays one hour.
    third.startDate = third.startDate.addingTimeInterval(2 * 3600);
    third.endDate = third.endDate.addingTimeInterval(2 * 3600);
    ASSERT_TRUE(folder.save(third, SystemEventSpan::thisEvent).ok);

    EXPECT_EQ(list("2026-03-01", "20d").toStdString(),
              "2026-03-02 12:00 Ours\n"
              "2026-03-03 09:00 Weekly\n"
              "2026-03-06 Whole day\n"
              "2026-03-17 11:00 Weekly");
}

// Text with the characters iCalendar escapes: what khal writes we read as
// typed, a save that changes nothing leaves its file as it was, and what we
// write khal lists as typed.
TEST_F(KhalPeer, TextWithEscapedCharactersReadsAndWritesAsTyped)
{
    const QString title = QStringLiteral("Lunch, then review; bring notes");
    const QString notes = QStringLiteral("C:\\temp, a; b");
    const QString location = QStringLiteral("Room 1, floor 2");
    // The argument of two colons parts the title from the notes.
    run({QStringLiteral("new"), QStringLiteral("-l"), location, QStringLiteral("2026-03-02"), QStringLiteral("10:00"),
         QStringLiteral("11:00"), title, QStringLiteral("::"), notes});
    VdirCalendarFolder folder(root, newYork);
    QList<SystemEvent> events = folder.events(utc("2026-03-02T05:00:00Z"), utc("2026-03-03T05:00:00Z"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].title, title);
    EXPECT_EQ(events[0].notes, notes);
    EXPECT_EQ(events[0].locationTitle, location);

    const QStringList files = QDir(calendar).entryList({QStringLiteral("*.ics")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // Opens the file anew at each call, so it gives what is on disk at that moment.
    auto bytes = [&] {
        QFile file(calendar + u'/' + files.first());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written = bytes();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(folder.save(events[0], SystemEventSpan::thisEvent).ok);
    // Byte for byte, so an unchanged save may not raise a revision number, renew a stamp or escape
    // the text a second time.
    EXPECT_EQ(bytes(), written);

    // Title and location change in one save while the notes do not; all three must still reach
    // khal as typed.
    events[0].title = title + QStringLiteral(", later");
    events[0].locationTitle = QStringLiteral("Hall; east");
    ASSERT_TRUE(folder.save(events[0], SystemEventSpan::thisEvent).ok);
    EXPECT_EQ(list("2026-03-02", "1d").toStdString(), "2026-03-02 10:00 Lunch, then review; bring notes, later");
    const QString shown = run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("{location}|{description}"),
                               QStringLiteral("--day-format"), QString(), QStringLiteral("2026-03-02"), QStringLiteral("1d")})
                              .trimmed();
    EXPECT_EQ(shown, QStringLiteral("Hall; east|") + notes);
}

// The calendar made on a folder that had none is one khal finds by itself
// (a discovered collection with its name) and writes into.
TEST_F(KhalPeer, ThePersonalCalendarMadeOnAnEmptyFolderIsDiscoveredByKhal)
{
    const QString base = TestSupport::testRoot();
    const QString fresh = base + QStringLiteral("/fresh");
    auto store = std::make_shared<VdirCalendarStore>(fresh, newYork);
    CalendarControl control(store, newYork, [](QString) -> QCoro::Task<bool> { co_return true; });
    // This request is what makes the calendar in the empty folder; the khal commands below depend
    // on it being done.
    ASSERT_TRUE(awaitTask(control.requestAccess()));

    // From here run() uses this configuration. It has its own cache and names no default calendar,
    // so the new event must say where it goes.
    config = base + QStringLiteral("/khal-discover.conf");
    writeFile(config, QStringLiteral("[calendars]\n[[local]]\npath = %1/*\ntype = discover\n"
                                     "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                                     "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                                     "local_timezone = America/New_York\ndefault_timezone = America/New_York\n"
                                     "[sqlite]\npath = %2\n")
                          .arg(fresh, base + QStringLiteral("/khal-discover.db"))
                          .toUtf8());
    // The whole output is compared, so there must be exactly one collection and it must carry this
    // name.
    EXPECT_EQ(run({QStringLiteral("printcalendars")}).trimmed().toStdString(), "Personal");
    run({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("Personal"), QStringLiteral("2026-03-02"),
         QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral("Lunch")});
    // No change signal is awaited: a plain read after khal has finished must already show the new
    // file.
    const QList<SystemEvent> events = store->folder()->events(utc("2026-03-02T00:00:00Z"), utc("2026-03-03T00:00:00Z"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().title, QStringLiteral("Lunch"));
    EXPECT_EQ(events.first().calendar->title, QStringLiteral("Personal"));
}

} // namespace
