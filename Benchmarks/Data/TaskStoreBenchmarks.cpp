// The task store beside the bare store: adding tasks to a store of 50,000
// with observed shared tasks against plain SQLite inserts on the same file (and
// the store's own insert), and the repeating and repair passes over a large
// store against one fetch of every task.
#include "../Support/RatioReporter.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "TaskFixtures.h"
#include "../Support/SeedTasks.h"
#include "Data/LocalStore/Schema/SDSchemaV1.h"
#include "Data/LocalStore/Schema/StoredModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include <sqlite3.h>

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


// Counts the task saves that reach the cloud: one per task write of the task store.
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
    std::atomic<qint64> saves = 0;
};

// A manager on the file whose stores hold a notification centre that only
// records and, when given, a cloud client that counts.
DataManager openManager(const QString& path, std::shared_ptr<CountingTaskClient> cloud = {})
{
    ModelConfiguration configuration;
    configuration.path = path;
    return arch::withDependencies(
        [&](arch::DependencyValues& d) {
            d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
            if (cloud)
                d.set<FirestoreClientProvider>(std::make_shared<FirestoreClient>(cloud));
        },
        [&] { return DataManager(std::make_shared<ModelActorDatabase>(configuration)); });
}

double seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

void perTask(benchmark::State& state, int count)
{
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["per_task"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every hundredth task (offset from the repeating ones) made wrong in a way
// the repair mends with one write and without moving the task: a repeating
// task that still carries its start date (half of them also an end date).
constexpr int brokenCount = passCount / 100;

QList<TaskDo> makeBrokenTasks(int count)
{
    QList<TaskDo> tasks = makeTasks(count);
    for (int i = 50; i < count; i += 100) {
        TaskDo& task = tasks[i];
        task.recurrence = Recurrence{RecurrenceType::daily, 1, {}};
        task.isRepeating = true;
        task.lastRepeatDate = Date::now().addingTimeInterval(86400);
        if ((i / 100) % 2 == 0)
            task.endDate = task.startDate->addingTimeInterval(3600);
    }
    return tasks;
}

// A closed store of passCount tasks, copied afresh for each run of a pass.
const QString& preparedStore(bool broken = false)
{
    static QString paths[2];
    QString& path = paths[broken ? 1 : 0];
    if (path.isEmpty()) {
        const QString file = folder().path() + (broken ? QStringLiteral("/broken.sqlite") : QStringLiteral("/prepared.sqlite"));
        {
            const DataManager manager = openManager(file);
            for (int i = 0; i < projectCount; ++i) {
                wait(manager.database->addProject(Project(Project::Arguments{
                    .areaID = QStringLiteral("noArea"), .id = projectIDs().at(i), .index = i,
                    .title = QStringLiteral("P")})));
            }
            const QList<TaskDo> tasks = broken ? makeBrokenTasks(passCount) : makeTasks(passCount);
            seedTasks(*manager.database, tasks);
        }
        path = file;
    }
    return path;
}

DataManager copyOfPrepared(bool broken, std::shared_ptr<CountingTaskClient> cloud)
{
    static int round = 0;
    const QString path = folder().path() + QStringLiteral("/pass-%1.sqlite").arg(round++);
    QFile::copy(preparedStore(broken), path);
    return openManager(path, std::move(cloud));
}

// The adds go into a store that already holds passCount tasks, all of them
// in the shared array, as after the start-up load.
DataManager loadedCopy(const char* name)
{
    static int round = 0;
    const QString path = folder().path() + QStringLiteral("/%1-%2.sqlite").arg(name).arg(round++);
    QFile::copy(preparedStore(), path);
    DataManager manager = openManager(path);
    SharedKey::allTasks().set(wait(manager.taskDB.fetchAllTasks()));
    return manager;
}

void BM_AddThroughTaskDatabaseObserved(benchmark::State& state)
{
    for (auto _ : state) {
        DataManager manager = loadedCopy("add");
        const QList<TaskDo> tasks = makeTasks(addCount);
        auto allTasks = SharedKey::allTasks();
        QObject context;
        qsizetype seen = 0;
        // Each observer finds what the write brought, as a list does: the task and its text.
        const QString* added = nullptr;
        for (int i = 0; i < observerCount; ++i)
            allTasks.observe(&context, [&seen, &added](const arch::IdentifiedArray<TaskDo>& all) {
                if (const TaskDo* task = added ? all.byId(*added) : nullptr)
                    seen += task->title.size() + task->notes.size();
            });
        QElapsedTimer timer;
        timer.start();
        for (const TaskDo& task : tasks) {
            added = &task.id;
            wait(manager.taskDB.addTask(task.id, task, task.projectID, false));
        }
        state.SetIterationTime(seconds(timer));
        if (seen == 0)
            state.SkipWithError("the observers never saw an added task");
        benchmark::DoNotOptimize(seen);
    }
    perTask(state, addCount);
}
BENCHMARK(BM_AddThroughTaskDatabaseObserved)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_AddBareInsert(benchmark::State& state)
{
    for (auto _ : state) {
        DataManager manager = loadedCopy("bare");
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
// none of the task store's bookkeeping: what that bookkeeping adds.
QCoro::Task<> bareAddSteps(std::shared_ptr<ModelActorDatabase> database, TaskDo task)
{
    co_await database->fetchTask(task.id);
    co_await database->fetchProject(task.projectID);
    co_await database->insertTask(std::move(task));
}

void BM_AddBareStoreSteps(benchmark::State& state)
{
    for (auto _ : state) {
        DataManager manager = loadedCopy("steps");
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

// The floor outside our code: one plain INSERT of a task row per transaction,
// through SQLite's C API on a copy of the same file with the store's settings.
// The row's values are an existing task's with a new id, bound as they are.
void BM_AddBareSqlite(benchmark::State& state)
{
    static int round = 0;
    for (auto _ : state) {
        const QString path = folder().path() + QStringLiteral("/sqlite-%1.sqlite").arg(round++);
        QFile::copy(preparedStore(), path);
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", nullptr, nullptr,
                     nullptr);
        const QByteArray columns = stored::columnList<SDSchemaV1::SDTaskDo>();
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, ("SELECT " + columns + " FROM \"SDTaskDo\" LIMIT 1").constData(), -1, &read, nullptr);
        const bool hasRow = sqlite3_step(read) == SQLITE_ROW;
        const int count = sqlite3_column_count(read);
        int idColumn = -1;
        for (int i = 0; i < count; ++i)
            if (qstrcmp(sqlite3_column_name(read, i), "id") == 0)
                idColumn = i;
        QByteArray marks;
        for (int i = 0; i < count; ++i)
            marks += i ? ",?" : "?";
        sqlite3_stmt* insert = nullptr;
        const int prepared = sqlite3_prepare_v2(
            db, ("INSERT INTO \"SDTaskDo\" (" + columns + ") VALUES (" + marks + ")").constData(), -1, &insert, nullptr);
        if (!hasRow || idColumn < 0 || prepared != SQLITE_OK) {
            state.SkipWithError(("the bare insert could not be prepared: " + QByteArray(sqlite3_errmsg(db))).constData());
            sqlite3_finalize(read);
            sqlite3_close(db);
            return;
        }
        std::vector<QByteArray> ids;
        ids.reserve(addCount);
        for (int i = 0; i < addCount; ++i)
            ids.push_back(uuid().toUtf8());
        QElapsedTimer timer;
        timer.start();
        bool ok = true;
        for (const QByteArray& id : ids) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (int i = 0; i < count; ++i) {
                if (i == idColumn)
                    sqlite3_bind_text(insert, i + 1, id.constData(), int(id.size()), SQLITE_STATIC);
                else
                    sqlite3_bind_value(insert, i + 1, sqlite3_column_value(read, i));
            }
            ok = sqlite3_step(insert) == SQLITE_DONE && ok;
            sqlite3_reset(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        state.SetIterationTime(seconds(timer));
        sqlite3_finalize(insert);
        sqlite3_finalize(read);
        sqlite3_close(db);
        if (!ok)
            state.SkipWithError("a bare insert failed");
    }
    perTask(state, addCount);
}
BENCHMARK(BM_AddBareSqlite)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Runs the pass over a fresh copy of the store; the counter "writes" is the
// number of task writes it made.
template <typename Pass>
void runPass(benchmark::State& state, Pass pass, bool broken = false)
{
    qint64 writes = 0;
    for (auto _ : state) {
        const auto cloud = std::make_shared<CountingTaskClient>();
        DataManager manager = copyOfPrepared(broken, cloud);
        SharedKey::allTasks().set({});
        QElapsedTimer timer;
        timer.start();
        pass(manager);
        state.SetIterationTime(seconds(timer));
        writes = cloud->saves;
    }
    state.counters["writes"] = static_cast<double>(writes);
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

// Healthy data: the repair writes nothing.
void BM_RepairPass50k(benchmark::State& state)
{
    runPass(state, [](DataManager& m) { wait(m.taskDB.repairTaskReferences()); });
    if (state.counters["writes"] != 0)
        state.SetLabel("WRONG: a healthy store must get no writes");
}
BENCHMARK(BM_RepairPass50k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 1% broken: the repair writes exactly those tasks.
void BM_RepairPass50kOnePercentBroken(benchmark::State& state)
{
    runPass(state, [](DataManager& m) { wait(m.taskDB.repairTaskReferences()); }, true);
    if (state.counters["writes"] != brokenCount)
        state.SetLabel("WRONG: the writes must be exactly the broken tasks");
}
BENCHMARK(BM_RepairPass50kOnePercentBroken)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"BM_AddThroughTaskDatabaseObserved/iterations:2/manual_time", "BM_AddBareSqlite/iterations:2/manual_time"},
                            {"BM_AddThroughTaskDatabaseObserved/iterations:2/manual_time", "BM_AddBareInsert/iterations:2/manual_time"},
                            {"BM_AddThroughTaskDatabaseObserved/iterations:2/manual_time", "BM_AddBareStoreSteps/iterations:2/manual_time"},
                            {"BM_RepeatingPass50k/iterations:1/manual_time", "BM_FetchAllTasks50k/iterations:3/manual_time"},
                            {"BM_RepairPass50k/iterations:1/manual_time", "BM_FetchAllTasks50k/iterations:3/manual_time"},
                            {"BM_RepairPass50kOnePercentBroken/iterations:1/manual_time", "BM_FetchAllTasks50k/iterations:3/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
