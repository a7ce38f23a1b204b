// The task store beside the bare store: adding tasks with observed shared
// tasks against plain inserts, and the repeating and repair passes over a
// large store against one fetch of every task.
#include "../Support/RatioReporter.h"

#include "Arch/Dependencies.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "TaskFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int addCount = 10000;
constexpr int passCount = 50000;
constexpr int observerCount = 5;
constexpr int projectCount = 20;

QStringList& projectIDs()
{
    static QStringList ids = [] {
        QStringList list;
        for (int i = 0; i < projectCount; ++i)
            list.append(uuid());
        return list;
    }();
    return ids;
}

// Open tasks spread over the projects; every hundredth repeats daily from yesterday.
QList<TaskDo> makeTasks(int count)
{
    const Date now = Date::now();
    QList<TaskDo> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString project = projectIDs().at(i % projectCount);
        TaskDo task = benchTask(i, project, i / projectCount);
        if (i % 100 == 0) {
            task.recurrence = Recurrence{RecurrenceType::daily, 1, {}};
            task.isRepeating = true;
            task.startDate.reset();
            task.lastRepeatDate = now.addingTimeInterval(-86400);
        }
        tasks.append(std::move(task));
    }
    return tasks;
}


// A manager on the file whose stores hold a notification centre that only records.
DataManager openManager(const QString& path)
{
    ModelConfiguration configuration;
    configuration.path = path;
    return arch::withDependencies(
        [](arch::DependencyValues& d) { d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue()); },
        [&] { return DataManager(std::make_shared<ModelActorDatabase>(configuration)); });
}

DataManager freshManager(const char* name)
{
    static int round = 0;
    DataManager manager = openManager(folder().path() + QStringLiteral("/%1-%2.sqlite").arg(name).arg(round++));
    for (int i = 0; i < projectCount; ++i) {
        wait(manager.database->addProject(Project(Project::Arguments{
            .areaID = QStringLiteral("noArea"), .id = projectIDs().at(i), .index = i, .title = QStringLiteral("P")})));
    }
    return manager;
}


double seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

void perTask(benchmark::State& state, int count)
{
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["per_task"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AddThroughTaskDatabaseObserved(benchmark::State& state)
{
    for (auto _ : state) {
        DataManager manager = freshManager("add");
        const QList<TaskDo> tasks = makeTasks(addCount);
        auto allTasks = SharedKey::allTasks();
        allTasks.set({});
        QObject context;
        qsizetype seen = 0;
        for (int i = 0; i < observerCount; ++i)
            allTasks.observe(&context, [&seen](const arch::IdentifiedArray<TaskDo>& all) { seen += all.size(); });
        QElapsedTimer timer;
        timer.start();
        for (const TaskDo& task : tasks)
            wait(manager.taskDB.addTask(task.id, task, task.projectID, false));
        state.SetIterationTime(seconds(timer));
        benchmark::DoNotOptimize(seen);
    }
    perTask(state, addCount);
}
BENCHMARK(BM_AddThroughTaskDatabaseObserved)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_AddBareInsert(benchmark::State& state)
{
    for (auto _ : state) {
        DataManager manager = freshManager("bare");
        const QList<TaskDo> tasks = makeTasks(addCount);
        QElapsedTimer timer;
        timer.start();
        for (const TaskDo& task : tasks)
            wait(manager.database->insertTask(task));
        state.SetIterationTime(seconds(timer));
    }
    perTask(state, addCount);
}
BENCHMARK(BM_AddBareInsert)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The store work an add does (existing-id check, project check, insert) with
// none of the task store's bookkeeping: the baseline that isolates it.
QCoro::Task<> bareAddSteps(std::shared_ptr<ModelActorDatabase> database, TaskDo task)
{
    co_await database->fetchTask(task.id);
    co_await database->fetchProject(task.projectID);
    co_await database->insertTask(std::move(task));
}

void BM_AddBareStoreSteps(benchmark::State& state)
{
    for (auto _ : state) {
        DataManager manager = freshManager("steps");
        const QList<TaskDo> tasks = makeTasks(addCount);
        QElapsedTimer timer;
        timer.start();
        for (const TaskDo& task : tasks)
            wait(bareAddSteps(manager.database, task));
        state.SetIterationTime(seconds(timer));
    }
    perTask(state, addCount);
}
BENCHMARK(BM_AddBareStoreSteps)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// A closed store of passCount tasks, copied afresh for each run of a pass.
const QString& preparedStore()
{
    static const QString path = [] {
        const QString file = folder().path() + QStringLiteral("/prepared.sqlite");
        {
            const DataManager manager = openManager(file);
            for (int i = 0; i < projectCount; ++i) {
                wait(manager.database->addProject(Project(Project::Arguments{
                    .areaID = QStringLiteral("noArea"), .id = projectIDs().at(i), .index = i,
                    .title = QStringLiteral("P")})));
            }
            const QList<TaskDo> tasks = makeTasks(passCount);
            manager.database
                ->run<void>([tasks](sql::Connection& c) {
                    sql::transaction(c, [&] {
                        for (const auto& t : tasks)
                            storeops::insert(c, SDSchemaV1::SDTaskDo(t));
                    });
                })
                .waitForFinished();
        }
        return file;
    }();
    return path;
}

DataManager copyOfPrepared()
{
    static int round = 0;
    const QString path = folder().path() + QStringLiteral("/pass-%1.sqlite").arg(round++);
    QFile::copy(preparedStore(), path);
    return openManager(path);
}

template <typename Pass>
void runPass(benchmark::State& state, Pass pass)
{
    for (auto _ : state) {
        DataManager manager = copyOfPrepared();
        SharedKey::allTasks().set({});
        QElapsedTimer timer;
        timer.start();
        pass(manager);
        state.SetIterationTime(seconds(timer));
    }
    perTask(state, passCount);
}

void BM_FetchAllTasks50k(benchmark::State& state)
{
    runPass(state, [](DataManager& m) { benchmark::DoNotOptimize(wait(m.taskDB.fetchAllTasks()).size()); });
}
BENCHMARK(BM_FetchAllTasks50k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RepeatingPass50k(benchmark::State& state)
{
    runPass(state, [](DataManager& m) { wait(m.taskDB.createDueRepeatingTasks()); });
}
BENCHMARK(BM_RepeatingPass50k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RepairPass50k(benchmark::State& state)
{
    runPass(state, [](DataManager& m) { wait(m.taskDB.repairTaskReferences()); });
}
BENCHMARK(BM_RepairPass50k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"BM_AddThroughTaskDatabaseObserved/iterations:2/manual_time", "BM_AddBareInsert/iterations:2/manual_time"},
                            {"BM_AddThroughTaskDatabaseObserved/iterations:2/manual_time", "BM_AddBareStoreSteps/iterations:2/manual_time"},
                            {"BM_RepeatingPass50k/iterations:1/manual_time", "BM_FetchAllTasks50k/iterations:3/manual_time"},
                            {"BM_RepairPass50k/iterations:1/manual_time", "BM_FetchAllTasks50k/iterations:3/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
