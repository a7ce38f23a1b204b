// Scrolling the week board: the work of painting what comes into view; laying
// out its seven columns again (the floor of an edit's layout); and the board
// shown while a task of the week is edited through the task store on a real
// SQLite file of the week's tasks among 50,000 others (its thread and back to
// the shared tasks), timed until the shared tasks hold the edit and the board
// has laid out and painted what the change posted: a timed task's title, and a
// task moved to another time of its day and back. The same edits with no board
// shown are the floor of the store's round trip. These report min, median and
// max of the clock, of the process's processor time and of the GUI thread's.

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/StoreOps.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Planner/PlannerWeek/PlannerWeekFeature.h"
#include "Planner/PlannerWeek/PlannerWeekView.h"
#include "../Support/SeedTasks.h"
#include "../Support/SilentTaskClient.h"
#include "../Support/CpuClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// 7 days × 30 events and 7 × 20 timed tasks, overlapping through the day;
// `others` more tasks outside the week (dated over the year around it, timed
// or not, a tenth undated), which the board has to pass over on every change.
void fillWeek(const QList<Date>& days, int others = 0)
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
    for (int i = 0; i < others; ++i) {
        TaskDo t;
        t.id = QStringLiteral("o-%1").arg(i);
        t.title = QStringLiteral("Other task %1").arg(i);
        t.projectID = QStringLiteral("inbox");
        if (i % 10 != 0) {
            // Whole days from 180 before the week to 180 after it, the week itself left out.
            const int offset = (i * 7919) % 360 - 180;
            const int day = offset < 0 ? offset : offset + 7;
            t.startDate = days.front().addingTimeInterval(double(day) * 86400 + (i % 3) * 3600 * 9);
            t.startDateIncludesTime = i % 3 != 0;
        }
        tasks.append(t);
    }
    // The events' calendar is listed and shown: unlisted calendars' events are not drawn.
    SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>(QList<UserCalendar>{
        UserCalendar(AccessRole::owner, QStringLiteral("#3E95FF"), QStringLiteral("work"), QStringLiteral("Work"),
                     CalendarSource::appleCalendar())}));
    SharedKey::allEvents().set(arch::IdentifiedArray<Event>(events));
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(tasks));
}

QList<Date> benchWeek()
{
    const auto calendar = arch::dependency<arch::CalendarProvider>();
    return PlannerWeekFeature::weekFrom(
        PlannerWeekFeature::startOfWeek(Date::fromQDateTime(QDateTime(QDate(2025, 3, 5), QTime(12, 0))), calendar),
        calendar);
}

struct WeekGrid {
    std::unique_ptr<DayGridSurface> grid;
    explicit WeekGrid(int others = 0)
    {
        const QList<Date> days = benchWeek();
        fillWeek(days, others);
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

// Laying out all seven columns again, as after a change of the shared events;
// the argument is the number of tasks outside the week.
void BM_WeekBoardRelayout(benchmark::State& state)
{
    WeekGrid week(int(state.range(0)));
    for (auto _ : state)
        week.grid->relayout();
    state.SetLabel("7 columns, 210 events, 140 timed tasks");
}
BENCHMARK(BM_WeekBoardRelayout)->ArgName("others")->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

// ---- the board shown, a task edited through the task store ----

void services(arch::DependencyValues& d)
{
    d.set<SwiftDataProvider>(SwiftDataProvider::previewValue());
    d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
    d.set<CalendarControlProvider>(CalendarControlProvider::previewValue());
    static const auto cloud = std::make_shared<FirestoreClient>(std::make_shared<SilentTaskClient>());
    d.set<FirestoreClientProvider>(cloud);
}

void settle()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
}

void spread(benchmark::State& state, std::vector<double> values, const std::string& prefix)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    state.counters[prefix + "min_ms"] = values.front();
    state.counters[prefix + "median_ms"] = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    state.counters[prefix + "max_ms"] = values.back();
}

enum class StoreEdit { timedTitle, moveWithinDay };

void BM_WeekBoardEditThroughStore(benchmark::State& state)
{
    const auto kind = StoreEdit(state.range(0));
    const int others = int(state.range(1));
    const bool shown = state.range(2) != 0;
    const QList<Date> days = benchWeek();
    fillWeek(days, others);
    static QTemporaryDir folder;
    static int copies = 0;
    ModelConfiguration configuration;
    configuration.path = folder.filePath(QStringLiteral("week-%1.sqlite").arg(++copies));
    std::optional<DataManager> manager;
    arch::withDependencies(services, [&] {
        manager.emplace(std::make_shared<ModelActorDatabase>(configuration));
        const QList<TaskDo> tasks = SharedKey::allTasks().value().toList();
        seedTasks(*manager->database, tasks);
    });
    TaskDatabase& db = manager->taskDB;

    std::unique_ptr<PlannerWeekView> board;
    if (shown) {
        arch::withDependencies(services, [&] {
            PlannerWeekFeature::State week;
            week.day = days[2];
            week.weekDates = days;
            board = std::make_unique<PlannerWeekView>(arch::Store<PlannerWeekFeature>(week, services));
        });
        board->resize(1280, 820);
        board->show();
        QElapsedTimer exposed;
        exposed.start();
        while ((!board->windowHandle() || !board->windowHandle()->isExposed()) && exposed.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    settle();
    // Appearing asks the calendars for the week, which hold nothing here: the board's events are put back.
    fillWeek(days, others);
    settle();

    const QString id = QStringLiteral("t-2-5");
    int turn = 0;
    bool tookEveryEdit = true;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> gui;
    // Made once: the program's services are not made again for each write.
    const arch::DependencyValues dependencies = arch::derivedDependencies(services);
    for (auto _ : state) {
        TaskDo task = *QCoro::waitFor(db.fetchTask(id));
        settle();
        const Date before = *task.startDate;
        if (kind == StoreEdit::timedTitle) {
            task.title = QStringLiteral("Edited in the store %1").arg(turn);
        } else {
            // An hour later on even turns, back on odd ones.
            const double shift = turn % 2 ? -3600 : 3600;
            task.startDate = before.addingTimeInterval(shift);
            task.endDate = task.endDate->addingTimeInterval(shift);
        }
        const TaskDo wanted = task;
        ++turn;
        auto taken = [&] {
            const TaskDo* now = SharedKey::allTasks().value().byId(id);
            return now && now->title == wanted.title && now->startDate == wanted.startDate;
        };
        QElapsedTimer timer;
        const double cpuStart = processSeconds();
        const double guiStart = threadSeconds();
        timer.start();
        {
            const arch::DependencyScope scope(dependencies);
            QCoro::waitFor(db.updateTask(task));
        }
        QElapsedTimer limit;
        limit.start();
        while (!taken() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        tookEveryEdit = tookEveryEdit && taken();
        settle();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        wall.push_back(seconds * 1e3);
        cpu.push_back((processSeconds() - cpuStart) * 1e3);
        gui.push_back((threadSeconds() - guiStart) * 1e3);
    }
    spread(state, wall, "");
    spread(state, cpu, "cpu_");
    spread(state, gui, "gui_cpu_");
    if (!tookEveryEdit)
        state.SkipWithError("the shared tasks did not take an edit made through the store");
    board.reset();
    manager.reset();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_WeekBoardEditThroughStore)
    ->ArgNames({"edit", "others", "board"})
    ->ArgsProduct({{int(StoreEdit::timedTitle), int(StoreEdit::moveWithinDay)}, {0, 50000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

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
