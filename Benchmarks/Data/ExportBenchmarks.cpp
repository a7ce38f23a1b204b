// The export and the import of all data, as the user waits for them (the
// page's operations, the store's thread, the file), beside a bare SQLite dump
// of the same rows into a text file and a bare load of that file in one
// transaction. Prints min / median / max, the ratios and the peak memory of
// each (the process's peak resident size, reset before each run).
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Export/GeneralSettingsDatabase.h"
#include "Models/SharedKeys.h"
#include "TaskFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Also the stride that spreads tasks over projects: task i goes to project i % 20 and hands i / 20
// to benchTask, so task 45 lands in project 5 with 2.
constexpr int kProjects = 20;

// The peak resident size since the last reset, in MB.
void resetPeak()
{
    // On Linux, writing 5 here sets VmHWM back to the current resident size, not to zero, so
    // memory already held still counts in the next peak. If the file can't be opened, the old peak
    // stands.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
// Picks the VmHWM line out of the status file, which gives kB: 204800 becomes 200. Returns 0 when
// the file can't be opened or the line isn't there.
double peakMB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

// One entry per recorded run; the same index in both lists is the same run.
struct Samples {
    std::vector<double> ms;
    std::vector<double> mb;
};
// Keyed by "kind/size", such as "export/100000"; printSummary splits the name at the slash to pair
// each operation with its bare counterpart.
std::map<std::string, Samples>& samples()
{
    static std::map<std::string, Samples> all;
    return all;
}

QString storePath(const QString& name)
{
    return folder().path() + u'/' + name + QStringLiteral(".sqlite");
}

// A store of n tasks in 20 projects, made once per size.
struct Source {
    QString path;
    std::shared_ptr<ModelActorDatabase> database;
    // Path of the exported file, empty until BM_Export or BM_Import has made one.
    QString exported;
};
// Builds the store on the first call for a size and returns the same one afterwards, so seeding
// stays outside every timed section. The map has no lock: call it from one thread.
Source& source(int n)
{
    static std::map<int, std::unique_ptr<Source>> all;
    auto& s = all[n];
    if (s)
        return *s;
    s = std::make_unique<Source>();
    s->path = storePath(QStringLiteral("source-%1").arg(n));
    ModelConfiguration configuration;
    configuration.path = s->path;
    s->database = std::make_shared<ModelActorDatabase>(configuration);
    QList<Project> projects;
    for (int p = 0; p < kProjects; ++p) {
        Project project;
        project.id = uuid();
        project.title = QStringLiteral("Project %1").arg(p);
        project.index = p;
        projects.append(project);
    }
    // Each batch is one transaction, which bounds the list held in memory: 120000 tasks go in as
    // 50000, 50000 and 20000.
    constexpr int batch = 50000;
    for (int from = 0; from < n; from += batch) {
        QList<TaskDo> tasks;
        for (int i = from; i < std::min(n, from + batch); ++i)
            tasks.append(benchTask(i, projects.at(i % kProjects).id, i / kProjects));
        // The closure holds the lists by value, a cheap shared copy in Qt. Waiting for each batch
        // keeps them from piling up and means the store is complete when source returns.
        s->database
            ->run<void>([tasks, projects, from](sql::Connection& c) {
                sql::transaction(c, [&] {
                    // Projects go in once, ahead of the first tasks and in the same transaction.
                    if (from == 0)
                        for (const Project& p : projects)
                            storeops::insert(c, SDSchemaV1::SDProject(p));
                    for (const TaskDo& t : tasks)
                        storeops::insert(c, SDSchemaV1::SDTaskDo(t));
                });
            })
            .waitForFinished();
    }
    return *s;
}

// Both lists grow together here, which keeps time and peak of a run at the same index.
void record(const std::string& name, double ms, double mb)
{
    samples()[name].ms.push_back(ms);
    samples()[name].mb.push_back(mb);
}

// --- the program's export and import

void BM_Export(benchmark::State& state)
{
    const int n = int(state.range(0));
    Source& s = source(n);
    const QString out = folder().path() + QStringLiteral("/export-%1").arg(n);
    for (auto _ : state) {
        // Reset before the clock starts, so that the work on /proc isn't timed.
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        // The temporary database object lives until the end of this full expression, so it
        // outlasts the wait.
        const ExportResult result = wait(GeneralSettingsDatabase(s.database).exportToFolder(out));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!result.path)
            state.SkipWithError(result.failure.toStdString().c_str());
        // Left empty on failure, which makes BM_Import write its own export.
        s.exported = result.path.value_or(QString());
        // Manual time is given in seconds, hence the division.
        state.SetIterationTime(ms / 1e3);
        record("export/" + std::to_string(n), ms, peakMB());
    }
}

void BM_Import(benchmark::State& state)
{
    const int n = int(state.range(0));
    Source& s = source(n);
    // Reached when a filter leaves BM_Export out; the export made here isn't timed.
    if (s.exported.isEmpty())
        s.exported = *GeneralSettingsDatabase(s.database).exportData(folder().path() + QStringLiteral("/export-%1").arg(n));
    // Static because the benchmark function is entered anew for each repetition: a plain local
    // would start at 0 again and reuse a store's name.
    static int round = 0;
    for (auto _ : state) {
        ModelConfiguration configuration;
        configuration.path = storePath(QStringLiteral("import-%1-%2").arg(n).arg(round++));
        // Each run gets a new store, made before the clock starts, so the number of added tasks
        // can be compared with n itself.
        auto target = std::make_shared<ModelActorDatabase>(configuration);
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        const ImportReport report = wait(GeneralSettingsDatabase(target).importData(s.exported));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // Read before the checks and the clean-up, so that only the import can raise it.
        const double mb = peakMB();
        if (report.tasks.added != n)
            state.SkipWithError("not every task was added");
        state.SetIterationTime(ms / 1e3);
        record("import/" + std::to_string(n), ms, mb);
        // The shared tasks the import read back, held by the program as at start-up.
        state.counters["sharedTasks"] = double(SharedKey::allTasks()->size());
        // Emptied so that the next run's peak doesn't start with this run's tasks in it.
        SharedKey::allTasks().set({});
        // This function lets go of the store before its files are deleted.
        target.reset();
        QFile::remove(configuration.path);
        QFile::remove(configuration.path + QStringLiteral("-wal"));
        QFile::remove(configuration.path + QStringLiteral("-shm"));
    }
}

// What the import's last step costs on its own: the shared tasks read again
// from the store (the array the program holds from its start anyway).
void BM_ReloadSharedTasks(benchmark::State& state)
{
    const int n = int(state.range(0));
    Source& s = source(n);
    for (auto _ : state) {
        // Drops the array left from before ahead of the reset; otherwise old and new tasks would
        // both count in the peak.
        SharedKey::allTasks().set({});
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        auto tasks = wait(s.database->fetchAllTasksIdentified());
        SharedKey::allTasks().set(std::move(tasks));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        record("reload tasks/" + std::to_string(n), ms, peakMB());
        // Later benchmarks start without this array in memory.
        SharedKey::allTasks().set({});
    }
}

// --- bare SQLite: the same rows to a text file and back

const char* const kTables[] = {"SDTaskDo", "SDProjectSection", "SDProject", "SDArea"};

// Tab separates fields and newline ends a row, so both are written as a backslash and a letter,
// and the backslash itself is doubled. Working byte by byte is fine for UTF-8, whose multibyte
// characters contain none of these three values. bareLoad undoes it.
void putEscaped(FILE* out, const unsigned char* text, int size)
{
    for (int i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (c == '\t' || c == '\n' || c == '\\') {
            std::fputc('\\', out);
            std::fputc(c == '\t' ? 't' : c == '\n' ? 'n' : '\\', out);
        } else {
            std::fputc(c, out);
        }
    }
}

// Each row one line: the table, then each column as a type letter and its value.
void bareDump(const QString& store, const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "w");
    // The stream uses this buffer until fclose, and setvbuf has to come before the first write.
    // Static storage keeps the 1 MiB off the stack.
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    // One read transaction over all the tables, so they are dumped from the same snapshot.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const char* table : kTables) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, (std::string("SELECT * FROM \"") + table + "\"").c_str(), -1, &stmt, nullptr);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::fputs(table, out);
            for (int c = 0; c < columns; ++c) {
                std::fputc('\t', out);
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    std::fprintf(out, "i%lld", static_cast<long long>(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    // Seventeen significant digits are enough to get the identical double back.
                    std::fprintf(out, "r%.17g", sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                    std::fputc('t', out);
                    putEscaped(out, sqlite3_column_text(stmt, c), sqlite3_column_bytes(stmt, c));
                    break;
                // Whatever isn't an integer, a real or a text is written as a bare n, which
                // bareLoad binds as null.
                default:
                    std::fputc('n', out);
                }
            }
            std::fputc('\n', out);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    std::fclose(out);
    sqlite3_close(db);
}

// Reads the dump into an empty store of the same schema, in one transaction.
qint64 bareLoad(const QString& dump, const QString& store)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // One prepared statement per table, reused for all its rows.
    std::map<std::string, sqlite3_stmt*> inserts;
    FILE* in = std::fopen(QFile::encodeName(dump).constData(), "r");
    static char buffer[1 << 20];
    std::setvbuf(in, buffer, _IOFBF, sizeof buffer);
    std::string line;
    std::vector<std::string> fields;
    qint64 rows = 0;
    // Starting from null and 0 lets getline allocate the buffer and grow it as needed; it is freed
    // once, after the loop.
    char* text = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    while ((length = ::getline(&text, &capacity, in)) > 0) {
        if (text[length - 1] == '\n')
            --length;
        fields.clear();
        std::string field;
        // Runs one step past the last character, so that the final field, which no tab follows, is
        // pushed too.
        for (ssize_t i = 0; i <= length; ++i) {
            if (i == length || text[i] == '\t') {
                fields.push_back(field);
                field.clear();
            } else if (text[i] == '\\' && i + 1 < length) {
                // The escape and its letter are consumed as a pair: a doubled backslash followed
                // by n gives a backslash and an n, not a newline.
                ++i;
                field += text[i] == 't' ? '\t' : text[i] == 'n' ? '\n' : text[i];
            } else {
                field += text[i];
            }
        }
        // A reference into the map, so preparing the statement below fills the table's slot.
        sqlite3_stmt*& insert = inserts[fields[0]];
        if (!insert) {
            // The table's first row sets the number of placeholders: four fields are the name and
            // three values, giving (?,?,?).
            std::string q = "INSERT INTO \"" + fields[0] + "\" VALUES (";
            for (size_t c = 1; c < fields.size(); ++c)
                q += c > 1 ? ",?" : "?";
            sqlite3_prepare_v2(db, (q + ")").c_str(), -1, &insert, nullptr);
        }
        for (size_t c = 1; c < fields.size(); ++c) {
            const std::string& f = fields[c];
            // Field 0 is the table name and SQLite counts parameters from 1, so the two indexes
            // agree.
            const int at = int(c);
            switch (f[0]) {
            case 'i':
                sqlite3_bind_int64(insert, at, std::atoll(f.c_str() + 1));
                break;
            case 'r':
                sqlite3_bind_double(insert, at, std::atof(f.c_str() + 1));
                break;
            case 't':
                // The length leaves out the type letter. SQLITE_TRANSIENT makes SQLite take its
                // own copy, as fields is overwritten by the next line.
                sqlite3_bind_text(insert, at, f.c_str() + 1, int(f.size() - 1), SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_null(insert, at);
            }
        }
        sqlite3_step(insert);
        // A stepped statement must be reset before it can be bound again. Old bindings survive a
        // reset, but each row binds all its columns.
        sqlite3_reset(insert);
        ++rows;
    }
    std::free(text);
    std::fclose(in);
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    for (auto& [table, insert] : inserts)
        sqlite3_finalize(insert);
    // Inside the function, so the timed load includes the commit.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rows;
}

// Overwrites the same file on each run and leaves it for BM_BareLoad.
void BM_BareDump(benchmark::State& state)
{
    const int n = int(state.range(0));
    Source& s = source(n);
    const QString path = folder().path() + QStringLiteral("/dump-%1.txt").arg(n);
    for (auto _ : state) {
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        bareDump(s.path, path);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        record("bare dump/" + std::to_string(n), ms, peakMB());
    }
}

void BM_BareLoad(benchmark::State& state)
{
    const int n = int(state.range(0));
    Source& s = source(n);
    const QString dump = folder().path() + QStringLiteral("/dump-%1.txt").arg(n);
    // Makes the dump, untimed, when a filter has left BM_BareDump out.
    if (!QFile::exists(dump))
        bareDump(s.path, dump);
    static int round = 0;
    for (auto _ : state) {
        // An empty store of the program's schema.
        const QString store = storePath(QStringLiteral("bare-%1-%2").arg(n).arg(round++));
        {
            // Opening the store creates the tables; the block ends its life before the clock
            // starts and bareLoad opens the file.
            ModelConfiguration configuration;
            configuration.path = store;
            ModelActorDatabase made(configuration);
        }
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        const qint64 rows = bareLoad(dump, store);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The count includes the project rows as well (100000 tasks come with 20 projects), so it
        // is compared with less-than rather than for equality.
        if (rows < n)
            state.SkipWithError("rows missing");
        state.SetIterationTime(ms / 1e3);
        record("bare load/" + std::to_string(n), ms, peakMB());
        QFile::remove(store);
        QFile::remove(store + QStringLiteral("-wal"));
        QFile::remove(store + QStringLiteral("-shm"));
    }
}

// The environment variable replaces the default sizes with a comma-separated list: "1000,5000"
// runs each benchmark at those two.
void sizes(benchmark::internal::Benchmark* b)
{
    const QByteArray env = qgetenv("VELBIN_EXPORT_SIZES");
    const QList<QByteArray> given = env.isEmpty() ? QList<QByteArray>{"100000", "1000000"} : env.split(',');
    for (const QByteArray& n : given)
        b->Arg(n.toInt());
    // One iteration repeated three times gives three samples per name, from which printSummary
    // takes min, median and max.
    b->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(false)->Unit(benchmark::kMillisecond);
}
// Benchmarks run in the order registered here, so the dump and the export leave their files for
// the load and the import.
BENCHMARK(BM_BareDump)->Apply(sizes);
BENCHMARK(BM_Export)->Apply(sizes);
BENCHMARK(BM_BareLoad)->Apply(sizes);
BENCHMARK(BM_Import)->Apply(sizes);
BENCHMARK(BM_ReloadSharedTasks)->Apply(sizes);

void printSummary()
{
    std::printf("\n%-20s %10s %10s %10s %12s\n", "", "min ms", "median ms", "max ms", "peak MB");
    std::map<std::string, double> medians;
    for (auto& [name, s] : samples()) {
        // Sorts a copy, since sorting the samples themselves would separate times from their
        // peaks.
        std::vector<double> ms = s.ms;
        std::sort(ms.begin(), ms.end());
        // The middle of three samples; with an even number, the upper of the two middle ones.
        const double median = ms[ms.size() / 2];
        medians[name] = median;
        std::printf("%-20s %10.0f %10.0f %10.0f %12.0f\n", name.c_str(), ms.front(), median, ms.back(),
                    *std::max_element(s.mb.begin(), s.mb.end()));
    }
    std::printf("\nRatios (median; aim <= 3x):\n");
    for (const auto& [name, median] : medians) {
        const auto slash = name.find('/');
        const std::string kind = name.substr(0, slash), n = name.substr(slash + 1);
        // "export/100000" is set against "bare dump/100000" and "import/100000" against "bare
        // load/100000"; other kinds get an empty name and no ratio.
        const std::string bare = kind == "export" ? "bare dump/" + n : kind == "import" ? "bare load/" + n : "";
        // A filtered run may lack the bare half; the count check skips it, and keeps operator[]
        // from inserting a zero median. With medians of 900 ms and 400 ms it prints 2.25x.
        if (!bare.empty() && medians.count(bare))
            std::printf("  %-14s / %-16s = %6.2fx\n", name.c_str(), bare.c_str(), median / medians[bare]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to follow the run, which is what fills the samples.
    printSummary();
    return 0;
}
