// The local store beside bare SQLite: fetching every task as values, adding
// tasks one by one and in one import, and the memory the fetched values hold.
// With --fetch-ratios it prints only the fetch ratios at 50,000 and 200,000 tasks:
// warm re-fetches in one process, and the first fetch of a fresh process (what
// start-up makes) beside the first bare scan of another.
#include "Arch/Dependencies.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Notifications/NotificationManager.h"
#include "TaskFixtures.h"
#include "../Support/SeedTasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <array>
#include <map>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr int fetchCount = 50000;
constexpr int addCount = 10000;

QList<TaskDo> makeTasks(int count)
{
    QStringList projects;
    for (int i = 0; i < 20; ++i)
        projects.append(uuid());
    QList<TaskDo> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString project = projects.at(i % projects.size());
        tasks.append(benchTask(i, project, i % 40));
    }
    return tasks;
}


struct FetchStore {
    QString path;
    std::unique_ptr<ModelActorDatabase> database;
    explicit FetchStore(int count) : path(folder().path() + QStringLiteral("/fetch-%1.sqlite").arg(count))
    {
        ModelConfiguration configuration;
        configuration.path = path;
        database = std::make_unique<ModelActorDatabase>(configuration);
        const QList<TaskDo> tasks = makeTasks(count);
        seedTasks(*database, tasks);
    }
};

FetchStore& fetchStore(int count = fetchCount)
{
    static std::map<int, std::unique_ptr<FetchStore>> stores;
    auto& store = stores[count];
    if (!store)
        store = std::make_unique<FetchStore>(count);
    return *store;
}

// Every column of every remaining row read with the C API, texts as bytes.
size_t sumRows(sqlite3_stmt* stmt)
{
    size_t sum = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_TEXT:
                sum += static_cast<size_t>(sqlite3_column_bytes(stmt, c)) + *sqlite3_column_text(stmt, c);
                break;
            case SQLITE_INTEGER:
                sum += static_cast<size_t>(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                sum += static_cast<size_t>(sqlite3_column_double(stmt, c));
                break;
            default:
                break;
            }
        }
    }
    return sum;
}

// The connection of the bare scan, opened once, and its statement over the
// columns the store reads.
struct BareScanner {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    explicit BareScanner(const QString& path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray text = "SELECT " + stored::columnList<SDSchemaV1::SDTaskDo>() + " FROM \"SDTaskDo\"";
        sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr);
    }
    ~BareScanner()
    {
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    // Every column of every row read with the C API, texts as bytes.
    size_t scan()
    {
        const size_t sum = sumRows(stmt);
        sqlite3_reset(stmt);
        return sum;
    }
};

// Every task the way the app reads them: the task store's fetch (actor,
// conversion, index order, identified array).
TaskDatabase::Tasks fetchAsTheAppDoes(ModelActorDatabase& database)
{
    // The store is borrowed, not owned: the manager must not close it.
    std::shared_ptr<ModelActorDatabase> borrowed(&database, [](ModelActorDatabase*) {});
    DataManager manager(borrowed);
    TaskDatabase::Tasks tasks;
    arch::withDependencies(
        [&](arch::DependencyValues& d) {
            d.set<SwiftDataProvider>(manager);
            d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
        },
        [&] { tasks = wait(manager.taskDB.fetchAllTasks()); });
    return tasks;
}

TaskDatabase::Tasks fetchAsTheAppDoes(FetchStore& store)
{
    return fetchAsTheAppDoes(*store.database);
}

// Every column of every row read with the C API, texts as bytes.
size_t bareScan(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM SDTaskDo", -1, &stmt, nullptr);
    const size_t sum = sumRows(stmt);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return sum;
}

void BM_FetchAllTasksThroughActor(benchmark::State& state)
{
    auto& store = fetchStore();
    for (auto _ : state) {
        auto tasks = wait(store.database->fetchAllTasks());
        benchmark::DoNotOptimize(tasks.size());
    }
    state.SetItemsProcessed(state.iterations() * fetchCount);
}
BENCHMARK(BM_FetchAllTasksThroughActor)->Unit(benchmark::kMillisecond);

void BM_BareSqliteScan(benchmark::State& state)
{
    auto& store = fetchStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareScan(store.path));
    state.SetItemsProcessed(state.iterations() * fetchCount);
}
BENCHMARK(BM_BareSqliteScan)->Unit(benchmark::kMillisecond);

void BM_FetchAllTasksAsTheApp(benchmark::State& state)
{
    auto& store = fetchStore(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchAsTheAppDoes(store).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchAllTasksAsTheApp)->Arg(fetchCount)->Arg(4 * fetchCount)->Unit(benchmark::kMillisecond);

double addOneByOne()
{
    static int round = 0;
    ModelConfiguration configuration;
    configuration.path = folder().path() + QStringLiteral("/add-%1.sqlite").arg(round++);
    ModelActorDatabase database(configuration);
    const QList<TaskDo> tasks = makeTasks(addCount);
    QElapsedTimer timer;
    timer.start();
    for (const TaskDo& task : tasks)
        wait(database.insertTask(task));
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double importAll()
{
    static int round = 0;
    ModelConfiguration configuration;
    configuration.path = folder().path() + QStringLiteral("/import-%1.sqlite").arg(round++);
    auto database = std::make_shared<ModelActorDatabase>(configuration);
    DataManager manager(database);
    ExportedDataV1 file;
    for (const TaskDo& task : makeTasks(addCount)) {
        TaskDo inInbox = task;
        inInbox.projectID = inInbox.sectionID = QStringLiteral("inbox");
        file.tasks.append(SDSchemaV1::SDTaskDo(inInbox));
    }
    const QString path = folder().path() + QStringLiteral("/AppData-%1.json").arg(round);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(file.toJson());
    out.close();
    QElapsedTimer timer;
    timer.start();
    const ImportReport report = wait(manager.settingsDB.importData(path));
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (report.tasks.added != addCount)
        std::fprintf(stderr, "import added %d tasks\n", report.tasks.added);
    return ms;
}

void BM_AddTasksOneByOne(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(addOneByOne() / 1e3);
    state.SetItemsProcessed(state.iterations() * addCount);
}
BENCHMARK(BM_AddTasksOneByOne)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ImportTasksAtOnce(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(importAll() / 1e3);
    state.SetItemsProcessed(state.iterations() * addCount);
}
BENCHMARK(BM_ImportTasksAtOnce)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

template <typename F>
double medianMs(F&& f, int runs = 5)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        times.append(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(runs / 2);
}

size_t textBytes(const TaskDo& t)
{
    size_t n = 0;
    for (const QString* s : {&t.beforeDoneProjectID, &t.beforeDoneSectionID, &t.userID, &t.id, &t.notes,
                             &t.projectID, &t.sectionID, &t.title})
        n += static_cast<size_t>(s->toUtf8().size());
    return n;
}

void printFetchRatio(int count)
{
    auto& store = fetchStore(count);
    BareScanner scanner(store.path);
    scanner.scan();
    const double app = medianMs([&] { benchmark::DoNotOptimize(fetchAsTheAppDoes(store).size()); });
    const double bare = medianMs([&] { benchmark::DoNotOptimize(scanner.scan()); });
    std::printf("fetch all %d tasks as the app does: %.1f ms (%.2f us a task), bare sqlite3 scan of the same columns "
                "(opened once): %.1f ms, ratio %.2f (aim <= 2.5)\n",
                count, app, app * 1e3 / count, bare, app / bare);
}

// ---- the first fetch in a process, as start-up makes it ----

// Processor time of all this process's threads so far.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Minor page faults of this process so far.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A child's one measured step: the store opened as the program opens it and
// every task read once (`--first-fetch`), or the file opened with the C API
// and every column of every row read once (`--first-scan`). Prints the
// milliseconds from before the open to the values in hand, the page faults
// taken meanwhile, and the processor time of all the process's threads.
int firstInProcess(std::string_view mode, const QString& path)
{
    const long faults = minorFaults();
    const double cpuStart = processCpuMs();
    QElapsedTimer timer;
    timer.start();
    size_t result = 0;
    if (mode == "--first-fetch") {
        ModelConfiguration configuration;
        configuration.path = path;
        ModelActorDatabase database(configuration);
        result = size_t(fetchAsTheAppDoes(database).size());
    } else {
        result = BareScanner(path).scan();
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(result);
    std::printf("%.3f %ld %.3f\n", ms, minorFaults() - faults, processCpuMs() - cpuStart);
    return 0;
}

struct FirstRun {
    double ms = 0;
    long faults = 0;
    double cpuMs = 0;
};

std::optional<FirstRun> runFirst(const char* self, const char* mode, const QString& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), {QString::fromLatin1(mode), path});
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    return FirstRun{fields.at(0).toDouble(), fields.at(1).toLong(), fields.at(2).toDouble()};
}

// The first fetch of a fresh process beside the first bare scan of another,
// run by run (interleaved), each in a process of its own.
void printFirstFetchRatio(const char* self, int count, int runs = 7)
{
    const QString path = fetchStore(count).path;
    // One unmeasured pair fills the file cache for both.
    runFirst(self, "--first-fetch", path);
    runFirst(self, "--first-scan", path);
    std::vector<double> app, bare, ratios, appCpu, bareCpu, cpuRatios;
    std::vector<long> appFaults, bareFaults;
    for (int i = 0; i < runs; ++i) {
        const auto a = runFirst(self, "--first-fetch", path);
        const auto b = runFirst(self, "--first-scan", path);
        if (!a || !b) {
            std::fprintf(stderr, "the first-fetch child failed\n");
            return;
        }
        app.push_back(a->ms);
        bare.push_back(b->ms);
        ratios.push_back(a->ms / b->ms);
        appCpu.push_back(a->cpuMs);
        bareCpu.push_back(b->cpuMs);
        cpuRatios.push_back(a->cpuMs / b->cpuMs);
        appFaults.push_back(a->faults);
        bareFaults.push_back(b->faults);
    }
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::array<double, 3>{v.front(), v[v.size() / 2], v.back()};
    };
    const auto a = spread(app);
    const auto b = spread(bare);
    const auto r = spread(ratios);
    std::sort(appFaults.begin(), appFaults.end());
    std::sort(bareFaults.begin(), bareFaults.end());
    std::printf("first fetch in a process of %d tasks as the app does (store opened, every task read into the "
                "identified array): %.1f / %.1f / %.1f ms (min / median / max, %ld page faults), first bare sqlite3 "
                "scan in a process (opened, every column read): %.1f / %.1f / %.1f ms (%ld page faults), ratio run by "
                "run %.2f / %.2f / %.2f (aim <= 2.5)\n",
                count, a[0], a[1], a[2], appFaults[appFaults.size() / 2], b[0], b[1], b[2],
                bareFaults[bareFaults.size() / 2], r[0], r[1], r[2]);
    // The program reads with several threads, the bare scan with one: the clock alone flatters the program.
    const auto ac = spread(appCpu);
    const auto bc = spread(bareCpu);
    const auto rc = spread(cpuRatios);
    std::printf("  by processor time (all threads): first fetch %.1f / %.1f / %.1f ms, bare scan %.1f / %.1f / %.1f ms, "
                "ratio run by run %.2f / %.2f / %.2f (aim <= 2.5)\n",
                ac[0], ac[1], ac[2], bc[0], bc[1], bc[2], rc[0], rc[1], rc[2]);
}

void printRatios(const char* self)
{
    auto& store = fetchStore();
    const double actor = medianMs([&] { benchmark::DoNotOptimize(wait(store.database->fetchAllTasks()).size()); });
    const double bare = medianMs([&] { benchmark::DoNotOptimize(bareScan(store.path)); });

    malloc_trim(0);
    // Small blocks and mapped large ones (the list itself) together.
    auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    // What the tasks cost as the program holds them (the identified array
    // with its id index): the memory in use while they are held, less what
    // remains once they are released.
    TaskDatabase::Tasks held = fetchAsTheAppDoes(store);
    const size_t holding = inUse();
    size_t text = 0;
    for (const TaskDo& t : held)
        text += textBytes(t);
    held = TaskDatabase::Tasks();
    // The awaited future's watcher, which shares the list, goes on deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    const size_t heldBytes = holding - inUse();

    const double oneByOne = addOneByOne();
    const double imported = importAll();
    std::printf("\nfetch all %d tasks through the actor: %.1f ms, bare sqlite3 scan: %.1f ms, ratio %.2f (aim <= 2.5)\n",
                fetchCount, actor, bare, actor / bare);
    std::printf("memory of the %d tasks in the identified array with its index: %.1f MB (%.0f bytes a task), "
                "UTF-8 bytes of their text: %.1f MB, ratio %.2f (aim <= 3)\n",
                fetchCount, heldBytes / 1e6, double(heldBytes) / fetchCount, text / 1e6, double(heldBytes) / double(text));
    std::printf("memory of one TaskDo: %zu bytes\n", sizeof(TaskDo));
    printFetchRatio(fetchCount);
    printFetchRatio(4 * fetchCount);
    printFirstFetchRatio(self, fetchCount);
    printFirstFetchRatio(self, 4 * fetchCount);
    std::printf("add %d tasks one by one (each committed): %.0f ms, in one import: %.0f ms, ratio %.1f\n", addCount,
                oneByOne, imported, oneByOne / imported);
}

} // namespace

int main(int argc, char** argv)
{
    // A first-fetch child runs with the allocator as the program has it.
    if (argc == 3 && (argv[1] == std::string_view("--first-fetch") || argv[1] == std::string_view("--first-scan"))) {
        QCoreApplication app(argc, argv);
        return firstInProcess(argv[1], QString::fromLocal8Bit(argv[2]));
    }
    // One arena, so that the allocation counters see the worker thread's memory too.
    mallopt(M_ARENA_MAX, 1);
    QCoreApplication app(argc, argv);
    const bool filtered = argc > 1;
    const bool fetchRatios = std::find(argv, argv + argc, std::string_view("--fetch-ratios")) != argv + argc;
    if (fetchRatios) {
        printFetchRatio(fetchCount);
        printFetchRatio(4 * fetchCount);
        printFirstFetchRatio(argv[0], fetchCount);
        printFirstFetchRatio(argv[0], 4 * fetchCount);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratios need every step; a filtered run is for looking at one.
    if (!filtered)
        printRatios(argv[0]);
    return 0;
}
