// The Today screen over 50,000 tasks of which 1,000 fall on today: building
// the page, its first paint, and the repaint after one task's title changed
// (offscreen, timed around QWidget::grab). The tasks are already in the
// shared arrays: the fetch is not part of the figures.
#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Today/TodayTasks/DayTasksView.h"
#include "Today/TodayView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int taskCount = 50000;
constexpr int todayCount = 1000;
constexpr int projectCount = 20;
constexpr int areaCount = 4;

void fillSharedArrays()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate today = QDate::currentDate();
    QList<Area> areas;
    for (int i = 0; i < areaCount; ++i) {
        Area area;
        area.id = QStringLiteral("area-%1").arg(i);
        area.title = QStringLiteral("Area %1").arg(i);
        area.index = i;
        areas.append(area);
    }
    QList<Project> projects;
    for (int i = 0; i < projectCount; ++i) {
        Project project;
        project.id = QStringLiteral("project-%1").arg(i);
        project.title = QStringLiteral("Project %1").arg(i);
        project.areaID = areas.at(i % areaCount).id;
        project.index = i / areaCount;
        project.icon = QStringLiteral("folder");
        projects.append(project);
    }
    QList<TaskDo> tasks;
    tasks.reserve(taskCount);
    for (int i = 0; i < taskCount; ++i) {
        TaskDo task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.title = QStringLiteral("Task number %1").arg(i);
        task.projectID = projects.at(i % projectCount).id;
        task.sectionID = task.projectID;
        task.index = i;
        // Every fiftieth task is today's; the others lie on other days.
        const int offset = (i % (taskCount / todayCount) == 0) ? 0 : 1 + i % 400;
        task.startDate = Date::fromQDateTime(QDateTime(today.addDays(offset), QTime(12, 0), zone));
        task.creationDate = task.startDate;
        tasks.append(std::move(task));
    }
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>(areas));
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>(projects));
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(std::move(tasks)));
}

// Values that reach no desktop service and no file.
void previewServices(arch::DependencyValues& d)
{
    d.set<SwiftDataProvider>(SwiftDataProvider::previewValue());
    d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
    d.set<CalendarControlProvider>(CalendarControlProvider::previewValue());
}

std::unique_ptr<TodayView> makeView()
{
    return arch::withDependencies(previewServices, [] {
        auto view = std::make_unique<TodayView>(arch::Store<TodayFeature>(TodayFeature::State{}, previewServices));
        view->resize(1280, 900);
        return view;
    });
}

void BM_TodayBuild(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto view = makeView();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        view.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TodayBuild)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_TodayFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        auto view = makeView();
        QElapsedTimer timer;
        timer.start();
        const QPixmap picture = view->grab();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(picture);
        view.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TodayFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_TodayEditOneTitle(benchmark::State& state)
{
    auto view = makeView();
    (void)view->grab();
    const int before = view->tasksList()->rowsBuilt();
    int edits = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("Edited %1").arg(++edits);
        QElapsedTimer timer;
        timer.start();
        SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) {
            tasks.update(QStringLiteral("task-500"), [&](TaskDo& t) { t.title = title; });
        });
        QCoreApplication::processEvents();
        const QPixmap picture = view->grab();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(picture);
    }
    state.counters["rowsRebuiltPerEdit"] = double(view->tasksList()->rowsBuilt() - before) / edits;
    state.counters["todayRows"] = double(before);
}
BENCHMARK(BM_TodayEditOneTitle)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    arch::withDependencies(previewServices, [] { fillSharedArrays(); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
