// One user's write at 50,000 tasks: an add, a check-off (and its undo), a
// title edit, and a task coming into and going out of today's list.
//
// - "Store": each write end to end through the task store, from the call on
//   the GUI thread through the store's thread and back to the shared tasks,
//   beside "Bare": the same rows written by the store's own statements in one
//   SQLite transaction on the benchmark's thread (no thread hop, no shared
//   array, no cloud). Both on a real file, a copy of one prepared store.
// - "Screens": the same writes through the task store with Today, the planner
//   (its day) and a project page shown on the offscreen platform, timed up to
//   the end of the events they post (relayout and paint included). The figure
//   that matters is the GUI thread's processor time (gui_cpu_*_ms).
//
// Each write comes after a pause of its own, as a user's does: the store's
// thread has gone to sleep and neither thread's caches are warm from the last.
//
// Each reports, over its iterations, the median, minimum and maximum of the
// clock (median_us, min_us, max_us) and, for the screens, of the GUI thread's
// processor time.
#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/Clock.h"
#include "Arch/Dependencies.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/StoreOps.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Planner/PlannerView.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Today/TodayView.h"
#include "../Support/SeedTasks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int taskCount = 50000;
constexpr int todayCount = 1000; // on today's list
constexpr int projectCount = 20;
constexpr int areaCount = 4;
const QString pageProject = QStringLiteral("project-0");

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QDate today() { return QDate::currentDate(); }

Date onDay(int offset, int hour = 12)
{
    return Date::fromQDateTime(QDateTime(today().addDays(offset), QTime(hour, 0), QTimeZone::systemTimeZone()));
}

QList<Area> makeAreas()
{
    QList<Area> areas;
    for (int i = 0; i < areaCount; ++i) {
        Area area;
        area.id = QStringLiteral("area-%1").arg(i);
        area.title = QStringLiteral("Area %1").arg(i);
        area.index = i;
        areas.append(area);
    }
    return areas;
}

QList<Project> makeProjects()
{
    QList<Project> projects;
    for (int i = 0; i < projectCount; ++i) {
        Project project;
        project.id = QStringLiteral("project-%1").arg(i);
        project.title = QStringLiteral("Project %1").arg(i);
        project.areaID = QStringLiteral("area-%1").arg(i % areaCount);
        project.index = i / areaCount;
        project.icon = QStringLiteral("folder");
        project.color = QStringLiteral("#3E95FF");
        projects.append(project);
    }
    return projects;
}

// Every fiftieth task is on today's list, a few of them at a time of day; the others lie on other days.
QList<TaskDo> makeTasks()
{
    QList<TaskDo> tasks;
    tasks.reserve(taskCount);
    const int stride = taskCount / todayCount;
    for (int i = 0; i < taskCount; ++i) {
        TaskDo task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.title = QStringLiteral("Task number %1").arg(i);
        task.notes = QStringLiteral("Notes for task %1: call back, bring the papers.").arg(i);
        task.projectID = QStringLiteral("project-%1").arg(i % projectCount);
        task.sectionID = task.projectID;
        task.index = i / projectCount;
        task.coins = 1;
        if (i % stride == stride / 2 && i / stride < 24) {
            task.startDate = onDay(0, 8 + i / stride / 2);
            task.startDateIncludesTime = true;
            task.endDate = task.startDate->addingTimeInterval(30 * 60);
            task.endDateIncludesTime = true;
        } else {
            task.startDate = onDay(i % stride == 0 ? 0 : 1 + i % 400);
        }
        task.creationDate = onDay(-10);
        tasks.append(std::move(task));
    }
    return tasks;
}

// A task on today's list, of the page's project (so all three screens show it), and one shown nowhere.
const QString shownTask = QStringLiteral("task-1000"); // 1000 % 50 == 0, project-0
const QString hiddenTask = QStringLiteral("task-1001"); // another day, project-1

// The cloud: saves that only count. A signed-out store sends nothing either; the
// figures are the local write, its thread hops and the screens.
class CountingTaskClient final : public TaskFirestoreClient {
public:
    QCoro::Task<> saveTask(TaskDo) override
    {
        ++saves;
        co_return;
    }
    QCoro::Task<> deleteTask(QString) override { co_return; }
    QCoro::Task<QList<TaskDo>> fetchTasks() override { co_return {}; }
    QCoro::Task<> syncTasks() override { co_return; }
    QCoro::Task<> addListener() override { co_return; }
    void removeListener() override {}
    int saves = 0;
};

// The check-off's pause ends at once.
class ImmediateClock final : public arch::Clock {
public:
    arch::Duration now() const override { return arch::Duration{0}; }
    QCoro::Task<bool> sleep(arch::Duration, std::shared_ptr<arch::CancelToken>) override { co_return true; }
};

void services(arch::DependencyValues& d)
{
    d.set<SwiftDataProvider>(SwiftDataProvider::previewValue());
    d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
    d.set<CalendarControlProvider>(CalendarControlProvider::previewValue());
    d.set<arch::ContinuousClockProvider>(std::make_shared<ImmediateClock>());
    static const auto cloud = std::make_shared<FirestoreClient>(std::make_shared<CountingTaskClient>());
    d.set<FirestoreClientProvider>(cloud);
}

// A closed store with the projects and tasks, made once.
const QString& preparedStore()
{
    static QString path;
    if (path.isEmpty()) {
        const QString file = folder().path() + QStringLiteral("/prepared.sqlite");
        ModelConfiguration configuration;
        configuration.path = file;
        arch::withDependencies(services, [&] {
            const DataManager manager(std::make_shared<ModelActorDatabase>(configuration));
            for (const Project& project : makeProjects())
                QCoro::waitFor(manager.database->addProject(project));
            const QList<TaskDo> tasks = makeTasks();
            seedTasks(*manager.database, tasks);
        });
        path = file;
    }
    return path;
}

QString copyOfPrepared()
{
    static int round = 0;
    const QString path = folder().path() + QStringLiteral("/copy-%1.sqlite").arg(round++);
    QFile::copy(preparedStore(), path);
    return path;
}

DataManager openStore(const QString& path)
{
    ModelConfiguration configuration;
    configuration.path = path;
    return arch::withDependencies(services, [&] { return DataManager(std::make_shared<ModelActorDatabase>(configuration)); });
}

void fillSharedArrays()
{
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>(makeAreas()));
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>(makeProjects()));
    SharedKey::allSections().set({});
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(makeTasks()));
    SharedKey::allEvents().set({});
    SharedKey::selectedTasks().set({});
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Span {
    double wall = 0;
    double cpu = 0;
};

void report(benchmark::State& state, std::vector<double> values, const char* prefix, double scale)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    state.counters[std::string(prefix) + "median"] = median * scale;
    state.counters[std::string(prefix) + "min"] = values.front() * scale;
    state.counters[std::string(prefix) + "max"] = values.back() * scale;
}

// One kind of write: `write` makes the i-th one (an undo on odd turns where the write has one).
using Write = std::function<QCoro::Task<>(TaskDatabase&, int)>;

TaskDo storedCopy(TaskDatabase& db, const QString& id)
{
    return *QCoro::waitFor(db.fetchTask(id));
}

enum class Kind { add, checkOff, titleEdit, intoToday };

// The day a write puts its task on: today for an add, in and out for a move.
// Made before the write is timed, as the screen makes it before it calls.
Date dayOf(Kind kind, int turn) { return onDay(kind == Kind::intoToday && turn % 2 ? 1 : 0); }

QCoro::Task<> writeThrough(TaskDatabase& db, Kind kind, int turn, TaskDo base, Date day)
{
    switch (kind) {
    case Kind::add: {
        TaskDo task = base;
        task.id = QStringLiteral("added-%1").arg(turn);
        task.title = QStringLiteral("Added %1").arg(turn);
        task.startDate = day;
        task.index = 0;
        co_await db.addTask(task.id, task, task.projectID, false);
        break;
    }
    case Kind::checkOff:
        co_await db.toggleTaskCompletion(base.id);
        break;
    case Kind::titleEdit:
        base.title = QStringLiteral("Edited %1").arg(turn);
        co_await db.updateTask(base);
        break;
    case Kind::intoToday:
        // In on even turns, out (to tomorrow) on odd ones.
        base.startDate = day;
        co_await db.updateTask(base);
        break;
    }
}

Kind kindOf(benchmark::State& state) { return Kind(state.range(0)); }
QString taskOf(Kind kind, bool shown)
{
    if (kind == Kind::intoToday)
        return QStringLiteral("task-1003"); // another day, project-3
    return shown ? shownTask : hiddenTask;
}

// The same rows in one bare transaction.
void writeBare(sql::Connection& c, Kind kind, int turn, TaskDo base, Date day)
{
    sql::transaction(c, [&] {
        switch (kind) {
        case Kind::add: {
            TaskDo task = base;
            task.id = QStringLiteral("added-%1").arg(turn);
            task.title = QStringLiteral("Added %1").arg(turn);
            ModelActorDatabase::insertTaskStep(task)(c);
            break;
        }
        case Kind::checkOff: {
            const TaskDo before = base;
            base.done = turn % 2 == 0;
            base.projectID = base.sectionID = base.done ? QStringLiteral("completed") : base.beforeDoneProjectID;
            (void)ModelActorDatabase::rewardStep(base, before, base.done ? 1 : -1, base.done ? 1 : -1, std::nullopt,
                                                 QString())(c);
            break;
        }
        case Kind::titleEdit:
            base.title = QStringLiteral("Edited %1").arg(turn);
            ModelActorDatabase::updateTaskStep(base)(c);
            break;
        case Kind::intoToday:
            base.startDate = day;
            ModelActorDatabase::updateTaskStep(base)(c);
            break;
        }
    });
}

void BM_WriteStore(benchmark::State& state)
{
    const Kind kind = kindOf(state);
    DataManager manager = openStore(copyOfPrepared());
    fillSharedArrays();
    TaskDatabase& db = manager.taskDB;
    const QString id = taskOf(kind, true);
    // Made once: making the services (a preview store among them) is no part of a write.
    const arch::DependencyValues values = arch::derivedDependencies(services);
    std::vector<double> wall;
    int turn = 0;
    for (auto _ : state) {
        const TaskDo base = storedCopy(db, id);
        const Date day = dayOf(kind, turn);
        // A user's write finds the store's thread idle, as it is between
        // actions: the read just made for the copy must not keep it awake.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QElapsedTimer timer;
        timer.start();
        {
            const arch::DependencyScope scope(values);
            QCoro::waitFor(writeThrough(db, kind, turn++, base, day));
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        wall.push_back(seconds);
    }
    report(state, wall, "", 1e6);
}

void BM_WriteBare(benchmark::State& state)
{
    const Kind kind = kindOf(state);
    const QString path = copyOfPrepared();
    // The store's own statements on a connection of this thread, set up as the store sets up its own.
    sql::Connection c;
    c.open(path, false);
    c.exec("PRAGMA journal_mode=WAL");
    c.exec("PRAGMA synchronous=NORMAL");
    c.exec("PRAGMA cache_size=-512");
    c.exec("PRAGMA foreign_keys=ON");
    DataManager reader = openStore(copyOfPrepared());
    TaskDo base = storedCopy(reader.taskDB, taskOf(kind, true));
    base.beforeDoneProjectID = base.beforeDoneSectionID = base.projectID;
    std::vector<double> wall;
    int turn = 0;
    for (auto _ : state) {
        const Date day = dayOf(kind, turn);
        // The same pause as the store's writes have before them.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QElapsedTimer timer;
        timer.start();
        writeBare(c, kind, turn++, base, day);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        wall.push_back(seconds);
    }
    report(state, wall, "", 1e6);
}

void showAndWait(QWidget& view)
{
    view.show();
    QElapsedTimer shown;
    shown.start();
    while ((!view.windowHandle() || !view.windowHandle()->isExposed()) && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void settle()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
}

void BM_WriteScreens(benchmark::State& state)
{
    const Kind kind = kindOf(state);
    const bool shown = state.range(1) != 0;
    // Which screens are open: 1 Today, 2 the planner, 4 the project page.
    const int screens = int(state.range(2));
    DataManager manager = openStore(copyOfPrepared());
    fillSharedArrays();
    std::unique_ptr<TodayView> today;
    std::unique_ptr<PlannerView> planner;
    std::unique_ptr<ProjectView> page;
    std::optional<arch::Store<PlannerFeature>> plannerStore;
    arch::withDependencies(services, [&] {
        SharedKey::selectedDate().set(Date::now());
        today = std::make_unique<TodayView>(arch::Store<TodayFeature>(TodayFeature::State{}, services));
        plannerStore.emplace(PlannerFeature::State(std::nullopt, 60), services);
        planner = std::make_unique<PlannerView>(*plannerStore);
        Project project = makeProjects().first();
        page = std::make_unique<ProjectView>(arch::Store<ProjectFeature>(ProjectFeature::State(project), services));
    });
    today->resize(1280, 900);
    planner->resize(1280, 820);
    page->resize(1100, 800);
    if (!(screens & 1))
        today.reset();
    if (!(screens & 2))
        planner.reset();
    if (!(screens & 4))
        page.reset();
    for (QWidget* view : {static_cast<QWidget*>(today.get()), static_cast<QWidget*>(planner.get()),
                          static_cast<QWidget*>(page.get())})
        if (view)
            showAndWait(*view);
    // Appearing may refresh the day's events from the empty system calendar; the tasks stay.
    arch::withDependencies(services, [] { arch::dependency<arch::BackgroundTasksProvider>()->drain(); });
    settle();
    if (SharedKey::allTasks().value().size() != taskCount) {
        state.SkipWithError("the screens replaced the shared tasks");
        return;
    }
    TaskDatabase& db = manager.taskDB;
    const QString id = taskOf(kind, shown);
    const arch::DependencyValues values = arch::derivedDependencies(services);
    std::vector<double> wall;
    std::vector<double> cpu;
    int turn = 0;
    for (auto _ : state) {
        const TaskDo base = storedCopy(db, id);
        const Date day = dayOf(kind, turn);
        settle();
        QElapsedTimer timer;
        const double cpuStart = threadSeconds();
        timer.start();
        {
            const arch::DependencyScope scope(values);
            QCoro::waitFor(writeThrough(db, kind, turn++, base, day));
        }
        settle();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        cpu.push_back(threadSeconds() - cpuStart);
        state.SetIterationTime(seconds);
        wall.push_back(seconds);
    }
    report(state, wall, "", 1e6);
    report(state, cpu, "gui_cpu_ms_", 1e3);
    state.counters["tasks"] = double(SharedKey::allTasks().value().size());
}

void kinds(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"write"});
    for (int k = 0; k < 4; ++k)
        b->Arg(k);
}

void screenKinds(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"write", "shown", "screens"});
    // Each write of a task shown on every screen, and a title edit of one shown on none.
    for (int k = 0; k < 4; ++k)
        b->Args({k, 1, 7});
    b->Args({int(Kind::titleEdit), 0, 7});
    // An add, a check-off and a title edit with one screen open at a time.
    for (int k : {int(Kind::add), int(Kind::checkOff), int(Kind::titleEdit)})
        for (int screen : {1, 2, 4})
            b->Args({k, 1, screen});
}

BENCHMARK(BM_WriteBare)->Apply(kinds)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteStore)->Apply(kinds)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteScreens)->Apply(screenKinds)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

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
