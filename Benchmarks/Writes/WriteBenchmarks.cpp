// One user's write: an add, a check-off (and its undo), a title edit, and a
// task coming into and going out of today's list.
//
// - "Store": each write end to end through the task store, from the call on
//   the GUI thread through the store's thread and back to the shared tasks,
//   in stores of 5,000, 50,000 and 200,000 tasks, beside "Bare": the same
//   rows written plainly through SQLite's C API in one transaction on the
//   benchmark's thread (an insert of the row, an update of the columns the
//   write changes, statements prepared once), on a copy of the same file with
//   the store's settings. No thread hop, no shared array, no cloud.
// - "Screens": the same writes through the task store at 50,000 tasks with
//   Today, the planner (its day) and a project page shown on the offscreen
//   platform, timed up to the end of the events they post (relayout and paint
//   included). The figure that matters is the GUI thread's processor time
//   (gui_cpu_*_ms).
//
// Each write comes after a pause of its own, as a user's does: the store's
// thread has gone to sleep and neither thread's caches are warm from the last.
//
// Each reports, over its iterations, the median, minimum and maximum of the
// clock (median_us, min_us, max_us) and of the process's processor time (all
// threads: cpu_median_us, ...), for the screens of the GUI thread's; after
// the table, the store's medians over the bare ones per write and size.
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
#include "Data/LocalStore/Schema/SDSchemaV1.h"
#include "Data/LocalStore/Schema/StoredModel.h"
#include "../Support/SeedTasks.h"
#include "../Support/CpuClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int taskCount = 50000; // with the screens
constexpr int stride = 50; // every stride-th task is on today's list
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
QList<TaskDo> makeTasks(int count)
{
    QList<TaskDo> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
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

// A closed store with the projects and `count` tasks, made once for each count.
const QString& preparedStore(int count)
{
    static std::map<int, QString> paths;
    QString& path = paths[count];
    if (path.isEmpty()) {
        const QString file = folder().path() + QStringLiteral("/prepared-%1.sqlite").arg(count);
        ModelConfiguration configuration;
        configuration.path = file;
        arch::withDependencies(services, [&] {
            const DataManager manager(std::make_shared<ModelActorDatabase>(configuration));
            for (const Project& project : makeProjects())
                QCoro::waitFor(manager.database->addProject(project));
            // The pet store a check-off pays its coin into.
            QCoro::waitFor(manager.database->addPetStore(PetStore::starting()));
            const QList<TaskDo> tasks = makeTasks(count);
            seedTasks(*manager.database, tasks);
        });
        path = file;
    }
    return path;
}

QString copyOfPrepared(int count)
{
    static int round = 0;
    const QString path = folder().path() + QStringLiteral("/copy-%1.sqlite").arg(round++);
    QFile::copy(preparedStore(count), path);
    return path;
}

DataManager openStore(const QString& path)
{
    ModelConfiguration configuration;
    configuration.path = path;
    return arch::withDependencies(services, [&] { return DataManager(std::make_shared<ModelActorDatabase>(configuration)); });
}

void fillSharedArrays(int count)
{
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>(makeAreas()));
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>(makeProjects()));
    SharedKey::allSections().set({});
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(makeTasks(count)));
    SharedKey::allEvents().set({});
    SharedKey::selectedTasks().set({});
}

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

// The same write made plainly through SQLite's C API, as a program with no
// store of its own would: statements prepared once, each write one
// transaction on the benchmark's thread.
class BareWriter {
public:
    BareWriter(const QString& path, const TaskDo& base) : m_base(base)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(m_db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-512; "
                     "PRAGMA foreign_keys=ON",
                     nullptr, nullptr, nullptr);
        // The new row's values are the base task's row with a new id and title, bound as they are.
        const QByteArray columns = stored::columnList<SDSchemaV1::SDTaskDo>();
        prepare(&m_row, "SELECT " + columns + " FROM \"SDTaskDo\" WHERE \"id\" = ?");
        const QByteArray id = base.id.toUtf8();
        sqlite3_bind_text(m_row, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        m_ok = m_ok && sqlite3_step(m_row) == SQLITE_ROW;
        m_columns = sqlite3_column_count(m_row);
        QByteArray marks;
        for (int i = 0; i < m_columns; ++i) {
            marks += i ? ",?" : "?";
            if (qstrcmp(sqlite3_column_name(m_row, i), "id") == 0)
                m_idColumn = i;
            if (qstrcmp(sqlite3_column_name(m_row, i), "title") == 0)
                m_titleColumn = i;
        }
        prepare(&m_insert, "INSERT INTO \"SDTaskDo\" (" + columns + ") VALUES (" + marks + ")");
        prepare(&m_title, "UPDATE \"SDTaskDo\" SET \"title\" = ?, \"hadChanges\" = 0 WHERE \"id\" = ?");
        prepare(&m_start, "UPDATE \"SDTaskDo\" SET \"startDate\" = ?, \"hadChanges\" = 0 WHERE \"id\" = ?");
        prepare(&m_done, "UPDATE \"SDTaskDo\" SET \"done\" = ?, \"completionDate\" = ?, \"projectID\" = ?, "
                         "\"sectionID\" = ?, \"beforeDoneProjectID\" = ?, \"beforeDoneSectionID\" = ?, "
                         "\"hadChanges\" = 0 WHERE \"id\" = ?");
        // The coin the check-off pays goes to the one pet store, in the same transaction.
        prepare(&m_coins, "UPDATE \"SDPetStore\" SET \"userCoins\" = max(0, \"userCoins\" + ?), \"hadChanges\" = 1");
        prepare(&m_begin, "BEGIN IMMEDIATE");
        prepare(&m_commit, "COMMIT");
        m_ok = m_ok && m_idColumn >= 0 && m_titleColumn >= 0;
    }
    ~BareWriter()
    {
        for (sqlite3_stmt* statement : {m_row, m_insert, m_title, m_start, m_done, m_coins, m_begin, m_commit})
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    BareWriter(const BareWriter&) = delete;
    BareWriter& operator=(const BareWriter&) = delete;

    bool ok() const { return m_ok; }
    QByteArray error() const { return sqlite3_errmsg(m_db); }

    // `id` and `text` are made before the clock starts, as the store's caller makes its values.
    void write(Kind kind, int turn, const QByteArray& id, const QByteArray& text, double day)
    {
        step(m_begin);
        switch (kind) {
        case Kind::add:
            for (int i = 0; i < m_columns; ++i) {
                if (i == m_idColumn)
                    sqlite3_bind_text(m_insert, i + 1, id.constData(), int(id.size()), SQLITE_STATIC);
                else if (i == m_titleColumn)
                    sqlite3_bind_text(m_insert, i + 1, text.constData(), int(text.size()), SQLITE_STATIC);
                else
                    sqlite3_bind_value(m_insert, i + 1, sqlite3_column_value(m_row, i));
            }
            step(m_insert);
            break;
        case Kind::checkOff: {
            const bool done = turn % 2 == 0;
            const QByteArray place = done ? QByteArrayLiteral("completed") : m_project;
            sqlite3_bind_int(m_done, 1, done);
            if (done)
                sqlite3_bind_double(m_done, 2, day);
            else
                sqlite3_bind_null(m_done, 2);
            sqlite3_bind_text(m_done, 3, place.constData(), int(place.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(m_done, 4, place.constData(), int(place.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(m_done, 5, m_project.constData(), int(m_project.size()), SQLITE_STATIC);
            sqlite3_bind_text(m_done, 6, m_project.constData(), int(m_project.size()), SQLITE_STATIC);
            sqlite3_bind_text(m_done, 7, m_id.constData(), int(m_id.size()), SQLITE_STATIC);
            step(m_done);
            sqlite3_bind_int(m_coins, 1, done ? 1 : -1);
            step(m_coins);
            break;
        }
        case Kind::titleEdit:
            sqlite3_bind_text(m_title, 1, text.constData(), int(text.size()), SQLITE_STATIC);
            sqlite3_bind_text(m_title, 2, m_id.constData(), int(m_id.size()), SQLITE_STATIC);
            step(m_title);
            break;
        case Kind::intoToday:
            sqlite3_bind_double(m_start, 1, day);
            sqlite3_bind_text(m_start, 2, m_id.constData(), int(m_id.size()), SQLITE_STATIC);
            step(m_start);
            break;
        }
        step(m_commit);
    }

private:
    void prepare(sqlite3_stmt** statement, const QByteArray& text)
    {
        m_ok = m_ok && sqlite3_prepare_v2(m_db, text.constData(), -1, statement, nullptr) == SQLITE_OK;
    }
    void step(sqlite3_stmt* statement)
    {
        m_ok = m_ok && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
    }

    TaskDo m_base;
    QByteArray m_id = m_base.id.toUtf8();
    QByteArray m_project = m_base.projectID.toUtf8();
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_row = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_title = nullptr;
    sqlite3_stmt* m_start = nullptr;
    sqlite3_stmt* m_done = nullptr;
    sqlite3_stmt* m_coins = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    int m_columns = 0;
    int m_idColumn = -1;
    int m_titleColumn = -1;
    bool m_ok = true;
};

void reportTimes(benchmark::State& state, const std::vector<double>& wall, const std::vector<double>& cpu)
{
    report(state, wall, "", 1e6);
    report(state, cpu, "cpu_", 1e6);
}

void BM_WriteStore(benchmark::State& state)
{
    const Kind kind = kindOf(state);
    const int count = int(state.range(1));
    DataManager manager = openStore(copyOfPrepared(count));
    fillSharedArrays(count);
    TaskDatabase& db = manager.taskDB;
    const QString id = taskOf(kind, true);
    // Made once: making the services (a preview store among them) is no part of a write.
    const arch::DependencyValues values = arch::derivedDependencies(services);
    std::vector<double> wall;
    std::vector<double> cpu;
    int turn = 0;
    for (auto _ : state) {
        const TaskDo base = storedCopy(db, id);
        const Date day = dayOf(kind, turn);
        // A user's write finds the store's thread idle, as it is between
        // actions: the read just made for the copy must not keep it awake.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QElapsedTimer timer;
        const double cpuStart = processSeconds();
        timer.start();
        {
            const arch::DependencyScope scope(values);
            QCoro::waitFor(writeThrough(db, kind, turn++, base, day));
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        cpu.push_back(processSeconds() - cpuStart);
        state.SetIterationTime(seconds);
        wall.push_back(seconds);
    }
    reportTimes(state, wall, cpu);
}

void BM_WriteBare(benchmark::State& state)
{
    const Kind kind = kindOf(state);
    const int count = int(state.range(1));
    const QString path = copyOfPrepared(count);
    TaskDo base;
    {
        DataManager reader = openStore(path);
        base = storedCopy(reader.taskDB, taskOf(kind, true));
    }
    BareWriter bare(path, base);
    if (!bare.ok()) {
        state.SkipWithError(("the bare statements could not be prepared: " + bare.error()).constData());
        return;
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    int turn = 0;
    for (auto _ : state) {
        const double day = dayOf(kind, turn).timeIntervalSinceReferenceDate();
        const QByteArray newID = QStringLiteral("added-%1").arg(turn).toUtf8();
        const QByteArray text = (kind == Kind::add ? QStringLiteral("Added %1") : QStringLiteral("Edited %1")).arg(turn).toUtf8();
        // The same pause as the store's writes have before them.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QElapsedTimer timer;
        const double cpuStart = processSeconds();
        timer.start();
        bare.write(kind, turn++, newID, text, day);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        cpu.push_back(processSeconds() - cpuStart);
        state.SetIterationTime(seconds);
        wall.push_back(seconds);
    }
    if (!bare.ok())
        state.SkipWithError(("a bare write failed: " + bare.error()).constData());
    reportTimes(state, wall, cpu);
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
    DataManager manager = openStore(copyOfPrepared(taskCount));
    fillSharedArrays(taskCount);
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
    b->ArgNames({"write", "tasks"});
    for (int count : {5000, 50000, 200000})
        for (int k = 0; k < 4; ++k)
            b->Args({k, count});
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

// After the table: each store write's median over the bare one's of the same
// write and size, by the clock and by processor time.
class StoreOverBare : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto wall = run.counters.find("median");
            const auto cpu = run.counters.find("cpu_median");
            if (wall != run.counters.end() && cpu != run.counters.end())
                m_medians[run.benchmark_name()] = {wall->second.value, cpu->second.value};
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nStore over bare SQLite (medians, wall / process CPU):\n");
        const std::string store = "BM_WriteStore";
        for (const auto& [name, medians] : m_medians) {
            if (name.rfind(store, 0) != 0)
                continue;
            const auto bare = m_medians.find("BM_WriteBare" + name.substr(store.size()));
            if (bare == m_medians.end() || bare->second.first <= 0 || bare->second.second <= 0)
                continue;
            std::printf("  %-58s %8.1f us / %8.1f us = %5.2fx wall %5.2fx cpu\n", name.c_str(), medians.first,
                        bare->second.first, medians.first / bare->second.first, medians.second / bare->second.second);
        }
    }

private:
    std::map<std::string, std::pair<double, double>> m_medians;
};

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
    StoreOverBare reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
