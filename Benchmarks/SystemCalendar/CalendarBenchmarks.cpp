// A month of a calendar folder of 5,000 event files (one in ten repeating,
// each with its VTIMEZONE as calendar programs write them) read into the
// shared event array: cold, after one file changed (through the folder's
// watch, as another program's write reaches the app), and beside parsing the
// same files with libical alone and beside khal listing the same month.
//
// Each benchmark times its iterations itself and reports min_ms, median_ms
// and max_ms; the ratios at the end are of medians.
#include "Data/Calendar/System/CalendarControl.h"

#include <libical/ical.h>

#include <QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int eventCount = 5000;
// The same zone as the TZID in the event files, so the days asked for and the events' local times
// agree.
const QTimeZone zone("Europe/Berlin");

// The switch to summer time on the last Sunday of March falls on 29 March 2026, inside the
// measured month, so repeating events are expanded across a change of offset.
const char* const berlinZone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nX-LIC-LOCATION:Europe/Berlin\r\n"
                               "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
                               "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
                               "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
                               "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
                               "END:VTIMEZONE\r\n";

// Created on first use and shared by all benchmarks of the process; the directory and what is in
// it go when the process ends.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The store is given this parent folder and finds the calendar as a subfolder of it; libical and
// khal are pointed at calendarPath() itself.
QString root()
{
    return folder().path() + QStringLiteral("/calendars");
}

QString calendarPath()
{
    return root() + QStringLiteral("/home");
}

QString eventPath(int i)
{
    return calendarPath() + QStringLiteral("/event-%1.ics").arg(i);
}

// `variant` changes the title, keeping the size (one digit).
QByteArray eventFile(int i, int variant = 0)
{
    // Days run from 1 to 31 and hours from 6 to 19, so each start is a valid March time. Event 17
    // falls on day 18 at 09:00 and ends at 09:30.
    const int day = 1 + i % 31;
    const int hour = 6 + i % 14;
    QString body = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n") + QString::fromLatin1(berlinZone);
    body += QString::asprintf("BEGIN:VEVENT\r\nUID:event-%d\r\nDTSTAMP:20260201T090000Z\r\n"
                              "SUMMARY:Event %d %d\r\nDESCRIPTION:Notes of event %d\r\nLOCATION:Room %d\r\n"
                              "DTSTART;TZID=Europe/Berlin:202603%02dT%02d0000\r\nDTEND;TZID=Europe/Berlin:202603%02dT%02d3000\r\n",
                              i, i, variant % 10, i, i % 12, day, hour, day, hour);
    // Multiples of 20 repeat weekly without end, the other multiples of 10 every third day for 60
    // times: 250 files of each kind. Event 10 starts on 11 March and so occurs seven times in the
    // month, the last on the 29th.
    if (i % 10 == 0)
        body += (i % 20 == 0) ? QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\n") : QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=3;COUNT=60\r\n");
    body += QStringLiteral("ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    return body.toUtf8();
}

// Each benchmark calls this first, so any of them can be run alone through a filter. The files are
// written once per process: what one benchmark rewrites stays rewritten for those after it.
void makeFolder()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    QDir().mkpath(calendarPath());
    for (int i = 0; i < eventCount; ++i) {
        QFile f(eventPath(i));
        if (f.open(QIODevice::WriteOnly))
            f.write(eventFile(i));
    }
}

// Midnights in the benchmark's zone, 1 to 31 March 2026. Callers that need a range take the first
// and add a day to the last.
QList<Date> march()
{
    QList<Date> days;
    for (int d = 1; d <= 31; ++d)
        days << Date::fromQDateTime(QDateTime(QDate(2026, 3, d), QTime(0, 0), zone));
    return days;
}

// The array outlives each benchmark, so without this a run would start with the entries of the one
// before.
void clearShared()
{
    SharedKey::allEvents().withLock([](arch::IdentifiedArray<Event>& a) { a.clear(); });
}

// Filled by timed() and read by printRatios(), in milliseconds whatever unit the table shows.
std::map<std::string, double>& medians()
{
    static std::map<std::string, double> m;
    return m;
}

// Runs `body` (which gives the seconds it timed) once per iteration and
// reports the spread; the median is kept for the ratios.
template <typename Body>
void timed(benchmark::State& state, const char* name, Body body)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const double seconds = body();
        // Counts only for benchmarks registered with UseManualTime; whatever the body does outside
        // its own timer stays out of the figure.
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1e3);
    }
    // The smallest, middle and largest values below are taken by position, so the order matters.
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // Nine samples give ms[4]; four would give the mean of ms[1] and ms[2]; none gives 0.
    const double median = n == 0 ? 0 : (n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2);
    state.counters["min_ms"] = n ? ms.front() : 0;
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = n ? ms.back() : 0;
    // The name is the caller's __func__, passed from outside the lambda, where it is still the
    // benchmark's name. A second run under the same name replaces the first.
    medians()[name] = median;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Returns only whether a component came back; the tree is freed at once, so no occurrences are
// expanded or kept. Reading the file is part of the cost.
bool parseWithLibical(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    icalcomponent* c = icalparser_parse_string(bytes.constData());
    const bool parsed = c != nullptr;
    icalcomponent_free(c);
    return parsed;
}

void BM_LibicalParseAlone(benchmark::State& state)
{
    makeFolder();
    timed(state, __func__, [] {
        // Listing the directory is timed too, as a reader of the folder has to find the files
        // before it can parse them.
        QElapsedTimer timer;
        timer.start();
        int parsed = 0;
        for (const QString& name : QDir(calendarPath()).entryList({QStringLiteral("*.ics")}, QDir::Files))
            parsed += parseWithLibical(calendarPath() + u'/' + name);
        // Keeps the compiler from dropping the work because its result is otherwise unused.
        benchmark::DoNotOptimize(parsed);
        return seconds(timer);
    });
    state.counters["files"] = eventCount;
}

// The baseline of a change: the changed file read and parsed with libical alone.
void BM_LibicalParseOneFile(benchmark::State& state)
{
    makeFolder();
    timed(state, __func__, [] {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(parseWithLibical(eventPath(17)));
        return seconds(timer);
    });
}

// Rewrites the file in place (same size, its modification time set back to
// what it was, as some editors leave it).
void rewriteInPlace(int i, int variant);

// The same in the conditions of a change: the file just rewritten and the
// event loop left to wait as long as the store's debounce, as before the
// change path starts, so that the caches are as cold as that path finds them.
void BM_LibicalParseOneFileAfterTheDebounce(benchmark::State& state)
{
    makeFolder();
    int variant = 0;
    timed(state, __func__, [&] {
        // A new variant each time, so the content differs from the previous iteration's. Neither
        // this write nor the wait below is timed.
        rewriteInPlace(17, ++variant);
        QElapsedTimer idle;
        idle.start();
        // Elapsed time ends the wait, not the arrival of an event, so the full debounce passes
        // even if events come early.
        while (idle.elapsed() < VdirCalendarStore::debounceMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(parseWithLibical(eventPath(17)));
        return seconds(timer);
    });
}

void BM_ColdMonthIntoSharedArray(benchmark::State& state)
{
    makeFolder();
    qint64 entries = 0;
    timed(state, __func__, [&] {
        // A cold start needs all three: an empty shared array, a new store and a new control. They
        // are made before the timer starts, so the figure is the refresh alone.
        clearShared();
        auto store = std::make_shared<VdirCalendarStore>(root(), zone);
        CalendarControl control(store, zone, {});
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(control.refreshEvents(march()));
        // Taken before the entries are counted, which keeps reading the shared array out of the
        // time.
        const double s = seconds(timer);
        entries = SharedKey::allEvents().value().size();
        return s;
    });
    state.counters["entries"] = double(entries);
}

void rewriteInPlace(int i, int variant)
{
    const QString path = eventPath(i);
    // Read before the file is opened, because truncating and writing move the modification time.
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(eventFile(i, variant));
    // Closing writes out buffered bytes, which would move the modification time again if it came
    // after utimensat.
    f.close();
    // Access time first, then modification time, as utimensat expects. With size and modification
    // time both unchanged, only the inode's change time and the content show that the file was
    // rewritten.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Another program rewrites one file of a shown month: from the store's change
// notification to the shared array holding the new title (the notification's
// debounce, a wait for more changes, is not in the figure; debounce_ms says it).
void BM_OneChangedFileThroughTheWatch(benchmark::State& state)
{
    makeFolder();
    clearShared();
    auto store = std::make_shared<VdirCalendarStore>(root(), zone);
    QElapsedTimer sinceNotice;
    // Connected before the control exists: Qt calls directly connected slots in the order of
    // connection, so the timer starts ahead of any slot the control adds to this signal.
    QObject::connect(store.get(), &VdirCalendarStore::changed, [&] { sinceNotice.start(); });
    CalendarControl control(store, zone, {});
    SharedKey::displayStartDate().set(march().first());
    // Midnight of 1 April. Adding 86400 seconds is exact here because the clocks change on the
    // 29th, not on the 31st.
    SharedKey::displayEndDate().set(march().last().addingTimeInterval(86400));
    QCoro::waitFor(control.refreshEvents(march()));
    // The count to hold on to: a new title must neither add nor remove entries, which is checked
    // after the last iteration.
    const qint64 entries = SharedKey::allEvents().value().size();
    int variant = 0;
    qint64 parsed = 0;
    bool seen = true;
    timed(state, __func__, [&] {
        ++variant;
        // Must be spelled as eventFile() writes SUMMARY, or the search below finds nothing.
        // Variant 12 gives "Event 17 2"; titles come round after ten iterations, but neighbouring
        // ones differ.
        const QString title = QStringLiteral("Event 17 %1").arg(variant % 10);
        const qint64 before = store->folder()->parsedFileCount();
        bool handled = false;
        // Connected before the file is written, so the signal cannot slip past between the two.
        const auto connection = QObject::connect(&control, &CalendarControl::storeChangeHandled, [&] {
            handled = true;
        });
        rewriteInPlace(17, variant);
        QElapsedTimer guard;
        // Gives up after ten seconds, so a notification that never comes cannot hang the run.
        guard.start();
        while (!handled && guard.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The slot writes to `handled`, which lives for this iteration only, so the connection
        // must not outlast it.
        QObject::disconnect(connection);
        // Measured from the latest change notification, not from the write; the search for the
        // title comes after and is not timed.
        const double s = seconds(sinceNotice);
        parsed = store->folder()->parsedFileCount() - before;
        const auto all = SharedKey::allEvents().value();
        // One iteration without the new title is enough to fail the whole benchmark, even if later
        // ones find it.
        seen = seen && std::any_of(all.begin(), all.end(), [&](const Event& e) { return e.title == title; });
        return s;
    });
    // The figure of the last iteration, not a sum over all of them.
    state.counters["files_reread"] = double(parsed);
    state.counters["entries"] = double(SharedKey::allEvents().value().size());
    state.counters["debounce_ms"] = VdirCalendarStore::debounceMs;
    if (!seen || SharedKey::allEvents().value().size() != entries)
        state.SkipWithError("the changed title did not reach the shared array, or entries came or went");
}

// The planner asks for the month again after one file changed.
void BM_MonthAfterOneChangedFile(benchmark::State& state)
{
    makeFolder();
    clearShared();
    auto store = std::make_shared<VdirCalendarStore>(root(), zone);
    CalendarControl control(store, zone, {});
    QCoro::waitFor(control.refreshEvents(march()));
    int variant = 0;
    qint64 parsed = 0;
    timed(state, __func__, [&] {
        // Unlike rewriteInPlace(), this lets the modification time move. The write is outside the
        // timer.
        QFile f(eventPath(18));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(eventFile(18, ++variant));
        // Puts the buffered bytes in the file before the refresh reads it.
        f.close();
        const qint64 before = store->folder()->parsedFileCount();
        QElapsedTimer timer;
        timer.start();
        // Asked for straight after the write, without waiting out the debounce first, so the
        // refresh does not rest on a finished notification.
        QCoro::waitFor(control.refreshEvents(march()));
        const double s = seconds(timer);
        parsed = store->folder()->parsedFileCount() - before;
        return s;
    });
    state.counters["files_reread"] = double(parsed);
    state.counters["entries"] = double(SharedKey::allEvents().value().size());
}

// The store's part alone: the month's occurrences from a warm cache.
void BM_StoreMonthWarm(benchmark::State& state)
{
    makeFolder();
    VdirCalendarFolder folder(root(), zone);
    const Date start = march().first(), end = march().last().addingTimeInterval(86400);
    // This first call, outside the timer, reads the files; the timed calls ask the same folder
    // object for the same range again.
    qint64 count = folder.events(start, end).size();
    timed(state, __func__, [&] {
        QElapsedTimer timer;
        timer.start();
        count = folder.events(start, end).size();
        return seconds(timer);
    });
    state.counters["occurrences"] = double(count);
}

// The store's part alone, cold: every file parsed and the month expanded.
void BM_StoreMonthCold(benchmark::State& state)
{
    makeFolder();
    const Date start = march().first(), end = march().last().addingTimeInterval(86400);
    qint64 count = 0;
    timed(state, __func__, [&] {
        QElapsedTimer timer;
        timer.start();
        // Built inside the timer, unlike the store in BM_ColdMonthIntoSharedArray, so construction
        // counts here. Its destruction does not: the return value is computed before the locals
        // go.
        VdirCalendarFolder folder(root(), zone);
        count = folder.events(start, end).size();
        return seconds(timer);
    });
    state.counters["occurrences"] = double(count);
}

// The store reading the changed file alone: a folder that holds just it, cold.
void BM_StoreOneFileCold(benchmark::State& state)
{
    makeFolder();
    // Laid out like the main folder, a parent with a `home` calendar in it, so the store reads it
    // in the same way.
    const QString single = folder().path() + QStringLiteral("/single");
    QDir().mkpath(single + QStringLiteral("/home"));
    // Copies whatever variant of event 17 is there at the time; all variants have the same size.
    QFile::copy(eventPath(17), single + QStringLiteral("/home/event-17.ics"));
    const Date start = march().first(), end = march().last().addingTimeInterval(86400);
    qint64 count = 0;
    timed(state, __func__, [&] {
        QElapsedTimer timer;
        timer.start();
        VdirCalendarFolder folder(single, zone);
        count = folder.events(start, end).size();
        return seconds(timer);
    });
    state.counters["occurrences"] = double(count);
}

// khal over the same folder: its own configuration and cache in the benchmark's folder.
QString khalConfig(bool freshCache)
{
    const QString base = folder().path();
    // Deleting the database forces khal to build its cache again; when it is kept, khal starts
    // from the cache of the run before.
    const QString db = base + QStringLiteral("/khal.db");
    if (freshCache)
        QFile::remove(db);
    const QString config = base + QStringLiteral("/khal.conf");
    // Written anew on each call with the same content. Both paths go in through one arg() call,
    // which replaces only %1 and %2 and leaves the time formats such as %H:%M alone.
    QFile f(config);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QStringLiteral("[calendars]\n[[home]]\npath = %1\ntype = calendar\n"
                               "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                               "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                               "local_timezone = Europe/Berlin\ndefault_timezone = Europe/Berlin\n"
                               "[default]\ndefault_calendar = home\n[sqlite]\npath = %2\n")
                    .arg(calendarPath(), db)
                    .toUtf8());
    return config;
}

bool runKhal(const QString& khal, const QString& config)
{
    QProcess process;
    // Starts from the caller's environment, including the data and config folders set in main, and
    // overrides only the locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(khal, {QStringLiteral("-c"), config, QStringLiteral("list"), QStringLiteral("2026-03-01"),
                         QStringLiteral("31d")});
    // False if khal cannot be started, runs longer than ten minutes or exits with a code other
    // than 0.
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

// The figure covers the whole process, from starting khal to its exit, so interpreter start-up is
// in it.
void khalMonth(benchmark::State& state, const char* name, bool cold)
{
    const QString khal = QStandardPaths::findExecutable(QStringLiteral("khal"));
    if (khal.isEmpty()) {
        state.SkipWithError("khal is not installed");
        // The loop does not run its body after SkipWithError. As timed() is not reached, no median
        // is stored and the khal pairs drop out of the ratios.
        for (auto _ : state) {
        }
        return;
    }
    makeFolder();
    // For the warm case one untimed run with a fresh database fills the cache first; the cold case
    // has nothing to prepare.
    bool ok = cold || runKhal(khal, khalConfig(true));
    timed(state, name, [&] {
        // Removing the old database and writing the configuration happen before the timer starts.
        const QString config = khalConfig(cold);
        QElapsedTimer timer;
        timer.start();
        // The run stands before `&& ok`, so khal is still started and timed after an earlier
        // failure, while the failure is remembered.
        ok = runKhal(khal, config) && ok;
        return seconds(timer);
    });
    if (!ok)
        state.SkipWithError("khal failed");
}

// Passes its own __func__, so that cold and warm medians are kept under separate names.
void BM_KhalMonthCold(benchmark::State& state)
{
    khalMonth(state, __func__, true);
}

void BM_KhalMonthWarm(benchmark::State& state)
{
    khalMonth(state, __func__, false);
}

// Each entry needs UseManualTime, as timed() reports its own seconds. The iteration counts are
// fixed and odd, so each median is a real sample rather than a mean of two. The unit affects the
// table only.
BENCHMARK(BM_LibicalParseOneFile)->UseManualTime()->Iterations(201)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibicalParseOneFileAfterTheDebounce)->UseManualTime()->Iterations(41)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreOneFileCold)->UseManualTime()->Iterations(201)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibicalParseAlone)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMonthWarm)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMonthCold)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdMonthIntoSharedArray)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneChangedFileThroughTheWatch)->UseManualTime()->Iterations(41)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonthAfterOneChangedFile)->UseManualTime()->Iterations(41)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KhalMonthWarm)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KhalMonthCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void printRatios()
{
    // The strings must equal the functions' names, under which the medians are kept. A misspelt or
    // renamed one makes its line vanish without an error.
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_StoreMonthCold", "BM_LibicalParseAlone"},
        {"BM_ColdMonthIntoSharedArray", "BM_LibicalParseAlone"},
        {"BM_OneChangedFileThroughTheWatch", "BM_LibicalParseOneFile"},
        {"BM_OneChangedFileThroughTheWatch", "BM_LibicalParseOneFileAfterTheDebounce"},
        {"BM_MonthAfterOneChangedFile", "BM_LibicalParseOneFile"},
        {"BM_LibicalParseOneFileAfterTheDebounce", "BM_LibicalParseOneFile"},
        {"BM_StoreOneFileCold", "BM_LibicalParseOneFile"},
        {"BM_OneChangedFileThroughTheWatch", "BM_StoreOneFileCold"},
        {"BM_OneChangedFileThroughTheWatch", "BM_LibicalParseAlone"},
        {"BM_KhalMonthWarm", "BM_StoreMonthWarm"},
        {"BM_KhalMonthCold", "BM_ColdMonthIntoSharedArray"},
    };
    std::printf("\nRatios of medians:\n");
    // Pairs with a benchmark that was filtered out or skipped before timing are passed over, as is
    // a zero baseline. A median of 0.6 ms over one of 0.2 ms prints as 3.00x.
    for (const auto& [measured, baseline] : pairs) {
        const auto m = medians().find(measured);
        const auto b = medians().find(baseline);
        if (m == medians().end() || b == medians().end() || b->second <= 0)
            continue;
        std::printf("  %-36s / %-28s = %8.2fx\n", measured, baseline, m->second / b->second);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first, so it is destroyed last, after the application object.
    QTemporaryDir data;
    // Set before the application and the benchmarks look up standard paths, which keeps the user's
    // own data and settings out of the run.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);
    (void)storageProvidersInstalled;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Needs the medians, so it has to follow the runs.
    printRatios();
    benchmark::Shutdown();
    // Called while the temporary data folder still exists; it is removed when main returns.
    arch::flushSharedFiles();
    return 0;
}
