// Scrolling the week board: the work of painting what comes into view.

#include "Models/SharedKeys.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Planner/PlannerWeek/PlannerWeekFeature.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

// 7 days × 30 events and 7 × 20 timed tasks, overlapping through the day.
void fillWeek(const QList<Date>& days)
{
    QList<Event> events;
    QList<TaskDo> tasks;
    for (int d = 0; d < days.size(); ++d) {
        for (int i = 0; i < 30; ++i) {
            Event e;
            e.id = QStringLiteral("e-%1-%2").arg(d).arg(i);
            e.eventID = e.id;
            e.title = QStringLiteral("Meeting %1").arg(i);
            e.startDate = days[d].addingTimeInterval(6 * 3600 + i * 25 * 60);
            e.endDate = e.startDate.addingTimeInterval(45 * 60);
            e.color = i % 2 ? QStringLiteral("#3E95FF") : QStringLiteral("#FE3131");
            e.source = CalendarSource::appleCalendar();
            e.calendarID = QStringLiteral("work");
            events.append(e);
        }
        for (int i = 0; i < 20; ++i) {
            TaskDo t;
            t.id = QStringLiteral("t-%1-%2").arg(d).arg(i);
            t.title = QStringLiteral("Task %1").arg(i);
            t.startDate = days[d].addingTimeInterval(7 * 3600 + i * 40 * 60);
            t.startDateIncludesTime = true;
            t.endDate = t.startDate->addingTimeInterval(30 * 60);
            t.endDateIncludesTime = true;
            t.projectID = QStringLiteral("inbox");
            tasks.append(t);
        }
    }
    // The events' calendar is listed and shown: unlisted calendars' events are not drawn.
    SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>(QList<UserCalendar>{
        UserCalendar(AccessRole::owner, QStringLiteral("#3E95FF"), QStringLiteral("work"), QStringLiteral("Work"),
                     CalendarSource::appleCalendar())}));
    SharedKey::allEvents().set(arch::IdentifiedArray<Event>(events));
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(tasks));
}

struct WeekGrid {
    std::unique_ptr<DayGridSurface> grid;
    WeekGrid()
    {
        const auto calendar = arch::dependency<arch::CalendarProvider>();
        const QList<Date> days = PlannerWeekFeature::weekFrom(
            PlannerWeekFeature::startOfWeek(Date::fromQDateTime(QDateTime(QDate(2025, 3, 5), QTime(12, 0))), calendar),
            calendar);
        fillWeek(days);
        grid = std::make_unique<DayGridSurface>(60, DayGridSurface::TimeLine::acrossColumns);
        QList<std::pair<Date, arch::Store<PlannerDayEventsFeature>>> columns;
        for (Date day : days)
            columns.append({day, arch::Store<PlannerDayEventsFeature>(PlannerDayEventsFeature::State::forWeekColumn(day))});
        grid->resize(1000, grid->sizeHint().height());
        grid->setColumns(columns);
    }
};

// One frame of a scroll: the whole 1000 × 700 visible area at the next
// offset, painted offscreen (the surface is opaque, so nothing clears the
// frame first). The argument is the device pixel ratio.
void BM_WeekBoardScrollFrame(benchmark::State& state)
{
    WeekGrid week;
    const int ratio = int(state.range(0));
    QImage frame(1000 * ratio, 700 * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    const int range = week.grid->height() - 700;
    int offset = 0;
    for (auto _ : state) {
        offset = (offset + 7) % range;
        week.grid->render(&frame, QPoint(), QRegion(0, offset, 1000, 700));
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("7 columns, 210 events, 140 timed tasks");
}
BENCHMARK(BM_WeekBoardScrollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Laying out all seven columns again, as after a change of the shared events.
void BM_WeekBoardRelayout(benchmark::State& state)
{
    WeekGrid week;
    for (auto _ : state)
        week.grid->relayout();
}
BENCHMARK(BM_WeekBoardRelayout)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen, with the data folders in a temporary place: nothing of the user's is read or written.
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
