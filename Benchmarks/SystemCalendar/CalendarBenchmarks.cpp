// A month of a calendar folder of 5,000 event files (one in ten repeating)
// read into the shared event array, cold and after one changed file, beside
// parsing the same files with libical alone.
#include "Data/Calendar/System/CalendarControl.h"
#include "../Support/RatioReporter.h"

#include <libical/ical.h>

#include <QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int eventCount = 5000;
const QTimeZone zone("Europe/Berlin");

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString root()
{
    return folder().path() + QStringLiteral("/calendars");
}

QByteArray eventFile(int i, int variant = 0)
{
    const int day = 1 + i % 31;
    const int hour = 6 + i % 14;
    QString body = QString::asprintf("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:event-%d\r\n"
                                     "SUMMARY:Event %d %d\r\nDESCRIPTION:Notes of event %d\r\nLOCATION:Room %d\r\n"
                                     "DTSTART;TZID=Europe/Berlin:202603%02dT%02d0000\r\nDTEND;TZID=Europe/Berlin:202603%02dT%02d3000\r\n",
                                     i, i, variant, i, i % 12, day, hour, day, hour);
    if (i % 10 == 0)
        body += (i % 20 == 0) ? QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\n") : QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=3;COUNT=60\r\n");
    body += QStringLiteral("ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    return body.toUtf8();
}

void makeFolder()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const QString calendar = root() + QStringLiteral("/home");
    QDir().mkpath(calendar);
    for (int i = 0; i < eventCount; ++i) {
        QFile f(calendar + QStringLiteral("/event-%1.ics").arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write(eventFile(i));
    }
}

QList<Date> march()
{
    QList<Date> days;
    for (int d = 1; d <= 31; ++d)
        days << Date::fromQDateTime(QDateTime(QDate(2026, 3, d), QTime(0, 0), zone));
    return days;
}

void clearShared()
{
    SharedKey::allEvents().withLock([](arch::IdentifiedArray<Event>& a) { a.clear(); });
}

void BM_LibicalParseAlone(benchmark::State& state)
{
    makeFolder();
    const QString calendar = root() + QStringLiteral("/home");
    for (auto _ : state) {
        int parsed = 0;
        for (const QString& name : QDir(calendar).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile f(calendar + u'/' + name);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            icalcomponent* c = icalparser_parse_string(bytes.constData());
            parsed += c != nullptr;
            icalcomponent_free(c);
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["files"] = eventCount;
}

void BM_ColdMonthIntoSharedArray(benchmark::State& state)
{
    makeFolder();
    qint64 entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearShared();
        auto store = std::make_shared<VdirCalendarStore>(root(), zone);
        CalendarControl control(store, zone, {});
        state.ResumeTiming();
        QCoro::waitFor(control.refreshEvents(march()));
        entries = SharedKey::allEvents().value().size();
    }
    state.counters["entries"] = double(entries);
}

void BM_MonthAfterOneChangedFile(benchmark::State& state)
{
    makeFolder();
    clearShared();
    auto store = std::make_shared<VdirCalendarStore>(root(), zone);
    CalendarControl control(store, zone, {});
    QCoro::waitFor(control.refreshEvents(march()));
    const QString changed = root() + QStringLiteral("/home/event-17.ics");
    int variant = 0;
    qint64 parsedPerIteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile f(changed);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(eventFile(17, ++variant));
        f.close();
        const qint64 before = store->folder()->parsedFileCount();
        state.ResumeTiming();
        QCoro::waitFor(control.refreshEvents(march()));
        parsedPerIteration = store->folder()->parsedFileCount() - before;
    }
    state.counters["files_reread"] = double(parsedPerIteration);
    state.counters["entries"] = double(SharedKey::allEvents().value().size());
}

// The store's part alone: the month's occurrences from a warm cache.
void BM_StoreMonthWarm(benchmark::State& state)
{
    makeFolder();
    VdirCalendarFolder folder(root(), zone);
    const Date start = march().first(), end = march().last().addingTimeInterval(86400);
    qint64 count = folder.events(start, end).size();
    for (auto _ : state)
        count = folder.events(start, end).size();
    state.counters["occurrences"] = double(count);
}

// The store's part alone, cold: every file parsed and the month expanded.
void BM_StoreMonthCold(benchmark::State& state)
{
    makeFolder();
    const Date start = march().first(), end = march().last().addingTimeInterval(86400);
    qint64 count = 0;
    for (auto _ : state) {
        VdirCalendarFolder folder(root(), zone);
        count = folder.events(start, end).size();
    }
    state.counters["occurrences"] = double(count);
}

BENCHMARK(BM_StoreMonthWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMonthCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibicalParseAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdMonthIntoSharedArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthAfterOneChangedFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);
    (void)storageProvidersInstalled;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"BM_StoreMonthCold", "BM_LibicalParseAlone"},
                            {"BM_ColdMonthIntoSharedArray", "BM_LibicalParseAlone"},
                            {"BM_MonthAfterOneChangedFile", "BM_LibicalParseAlone"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    arch::flushSharedFiles();
    return 0;
}
