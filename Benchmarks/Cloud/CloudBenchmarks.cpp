// The live task client against the emulator on loopback, the emulator running
// as its own program (velbin-cloud-emulator), beside the emulator's own
// handling time of the same requests: saving 1,000 tasks through the task
// store, pulling them into an empty store, and one listener poll over 10,000
// unchanged documents (which must write nothing locally). The emulator's time
// is what its server spent on the requests, the replies' gzip included (a
// front end's work, not the client's), as the program reports it; the routes'
// share alone is shown beside it. Each figure is given as min, median and max
// over the iterations.

#include "CloudBenchSupport.h"
#include "cloud-emulator/CloudEmulator.h"
#include "cloud-emulator/DocumentRoutes.h"

#include "Arch/Dependencies.h"
#include "Data/Cloud/CloudAccount.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/Cloud/LiveTaskFirestoreClient.h"
#include "Data/Cloud/TaskDocument.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Outbox/LocalOutbox.h"
#include "Models/SharedKeys.h"
#include "Platform/Cloud/DocumentStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using cloudbench::EmulatorProcess;
using cloudbench::run;
using cloudbench::runUntil;

// Measures how long the task client takes to save, pull and poll, and how much of that the
// emulator accounts for. Each benchmark starts an emulator process, connects an App with a
// database file of its own, times the client's work with its own timer, and reads the emulator's
// running totals before and after to get the difference. The figures collect in a Spread, which
// turns them into counters once the loop is over. The helpers depend on g_dir, which main sets
// before it runs the benchmarks.
QTemporaryDir* g_dir = nullptr;
// Emulator and app files draw on the same counter, so no two share a number. One save-and-pull
// iteration from the start uses emulator1, app2 and app3, and the next begins with emulator4.
int g_serial = 0;

// The emulator comes back not yet started, with its seeding transaction open. The caller seeds
// documents, if it needs any, and then calls start().
std::unique_ptr<EmulatorProcess> makeEmulator()
{
    return std::make_unique<EmulatorProcess>(QStringLiteral(VELBIN_CLOUD_EMULATOR_PROGRAM),
                                             g_dir->filePath(QStringLiteral("emulator%1.sqlite").arg(++g_serial)));
}

// Min, median and max of each named figure over the iterations, as counters.
class Spread {
public:
    void add(const std::string& name, double value) { m_values[name].push_back(value); }
    void report(benchmark::State& state) const
    {
        // The binding copies the map entry, so sorting leaves the stored order alone and the
        // method can be const. A name enters the map together with its first value, so front() and
        // back() have something to return.
        for (auto [name, values] : m_values) {
            std::sort(values.begin(), values.end());
            const size_t n = values.size();
            state.counters[name + "_min"] = values.front();
            // With five values this is the one at position 2; with four it is the mean of those at
            // positions 1 and 2.
            state.counters[name + "_median"] = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
            state.counters[name + "_max"] = values.back();
        }
    }

private:
    std::map<std::string, std::vector<double>> m_values;
};

// One device: a local database, the document store that talks to the emulator, the live task
// client, and the task database that uses this client. Two of them in one process stand for two
// devices, since each has its own file.
struct App {
    std::shared_ptr<ModelActorDatabase> database;
    std::shared_ptr<cloud::DocumentStore> store;
    std::shared_ptr<LiveTaskFirestoreClient> tasks;
    // The client needs the task database and the task database needs the client. This holder
    // settles the circle: the client's callback keeps a pointer to it while it is still empty, and
    // the constructor fills it last.
    std::shared_ptr<std::optional<TaskDatabase>> held = std::make_shared<std::optional<TaskDatabase>>();

    App(const EmulatorProcess& emulator, const QString& token)
    {
        ModelConfiguration configuration;
        configuration.path = g_dir->filePath(QStringLiteral("app%1.sqlite").arg(++g_serial));
        database = std::make_shared<ModelActorDatabase>(configuration);
        cloud::CloudConfig config;
        config.baseUrl = emulator.baseUrl();
        config.projectID = emulator.projectId();
        // Long enough that no poll by timer falls into a measured stretch.
        config.pollInterval = std::chrono::hours(1);
        CloudAccount account;
        // Hands out the same token whatever its argument. The user id has to equal the emulator's
        // default owner, for whom the token was signed.
        account.credentials = [token](bool) -> QCoro::Task<cloud::CloudCredentials> {
            co_return cloud::CloudCredentials{QStringLiteral("bench"), token};
        };
        account.recoveryCode = []() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(QStringLiteral("benchmark recovery code"));
        };
        const auto outbox = std::make_shared<LocalOutbox>(database);
        store = cloud::DocumentStore::make(config, account.credentials, outbox);
        const auto holder = held;
        // The holder is read when the callback is called, not here, so it must not be called
        // before the constructor's last statement has filled it.
        tasks = std::make_shared<LiveTaskFirestoreClient>(store, account, [holder] { return (**holder).services().database; },
                                                          outbox);
        const auto client = std::make_shared<FirestoreClient>(tasks);
        *held = arch::withDependencies([client](arch::DependencyValues& d) { d.set<FirestoreClientProvider>(client); },
                                       [&] { return TaskDatabase(TaskDatabase::Services::current(database)); });
    }
    ~App()
    {
        // The listener goes first, while the task database it may reach through the callback still
        // exists. Emptying the holder then releases that database, which the client's callback
        // would otherwise keep alive for as long as the client lives.
        tasks->removeListener();
        held->reset();
    }
    TaskDatabase& taskDB() { return **held; }
    // SQLite's total_changes() counts the rows inserted, updated or deleted since the connection
    // opened. A single reading says little, so callers take the difference of two readings from
    // the same App.
    qint64 localChanges()
    {
        return run(ModelActorDatabase::awaited(
            database->run<qint64>([](sql::Connection& c) { return c.scalar("SELECT total_changes()"); })));
    }
};

// The pull's request sent by a bare client: one new connection, the reply
// read to its last byte as it comes (gzip, not inflated), nothing decoded.
// The transport's floor for the pull; seconds, or a negative value when the
// exchange failed.
double bareQuery(const EmulatorProcess& emulator, const QString& token)
{
    const QUrl url(emulator.baseUrl());
    const QByteArray path = url.path().toUtf8() + "/v1/projects/" + emulator.projectId().toUtf8()
        + "/databases/(default)/documents:runQuery";
    const QByteArray body = "{\"structuredQuery\":{\"from\":[{\"collectionId\":\"tasks\"}],\"where\":"
                            "{\"fieldFilter\":{\"field\":{\"fieldPath\":\"userID\"},\"op\":\"EQUAL\","
                            "\"value\":{\"stringValue\":\""
        + emulator.owner().toUtf8() + "\"}}}}}";
    const QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: " + url.host().toUtf8() + ':'
        + QByteArray::number(url.port()) + "\r\nAuthorization: Bearer " + token.toUtf8()
        + "\r\nAccept: application/json\r\nAccept-Encoding: gzip, deflate\r\nContent-Type: application/json"
          "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
    // Started once the request is ready but before the socket exists, so the figure includes
    // making the connection.
    QElapsedTimer timer;
    timer.start();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // The address is filled in by inet_pton, which takes a numeric IPv4 host and looks up no
    // names.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(url.port()));
    ::inet_pton(AF_INET, url.host().toUtf8().constData(), &address.sin_addr);
    // Turns off Nagle's algorithm, so the kernel does not hold back a small segment while it waits
    // for an acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    double seconds = -1;
    // The whole request has to go out in one send call. A partial send counts as a failed exchange
    // and leaves the result at -1.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, request.constData(), static_cast<size_t>(request.size()), 0) == request.size()) {
        QByteArray reply;
        qsizetype headerEnd = -1;
        qint64 length = -1;
        char buffer[65536];
        while (true) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // The connection closed or failed before the full reply came, so the result stays
            // negative.
            if (got <= 0)
                break;
            reply.append(buffer, got);
            // The header end is searched for in all the bytes so far, because the blank line may
            // be split between two reads. Once found, the header is not parsed again.
            if (headerEnd < 0 && (headerEnd = reply.indexOf("\r\n\r\n")) >= 0) {
                // Header names are case-insensitive, so the copy is lowered before the search. The
                // 15 used below is the length of "content-length:".
                const QByteArray head = reply.left(headerEnd).toLower();
                const qsizetype at = head.indexOf("content-length:");
                if (at >= 0)
                    length = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            }
            // The connection is kept alive, so the end of the reply is known by its length and not
            // by a close. With the header ending at 200 and a length of 1000, the reply is
            // complete at 200 + 4 + 1000 = 1204 bytes.
            if (headerEnd >= 0 && length >= 0 && reply.size() >= headerEnd + 4 + length) {
                seconds = timer.nsecsElapsed() / 1e9;
                break;
            }
        }
    }
    ::close(fd);
    return seconds;
}

// Id, index, date, notes and title all follow from i, so two calls with the same number describe
// the same task. The owner is left unset here; the poll benchmark fills it in before seeding.
TaskDo makeTask(int i)
{
    return TaskDo(TaskDo::Arguments{.creationDate = Date(800000000.0 + i), .id = QStringLiteral("T%1").arg(i),
                                    .index = i, .notes = QStringLiteral("Notes of task %1").arg(i), .projectID = "inbox",
                                    .sectionID = "inbox", .title = QStringLiteral("Task %1").arg(i)});
}

void BM_SaveAndPull1000(benchmark::State& state)
{
    Spread spread;
    // A new emulator and new app files for each iteration, so each save begins with no tasks on
    // either side.
    for (auto _ : state) {
        const auto server = makeEmulator();
        server->start();
        App writer(*server, server->token());
        const EmulatorProcess::Serving before = server->serving();
        QElapsedTimer timer;
        timer.start();
        // Each task is added to its end before the next one starts. The flush belongs to the timed
        // part, as adding alone does not show that the uploads have finished.
        for (int i = 0; i < 1000; ++i)
            run(writer.taskDB().addTask(QStringLiteral("T%1").arg(i), makeTask(i), QStringLiteral("inbox"), false));
        run(writer.store->flush());
        const double saveSeconds = timer.nsecsElapsed() / 1e9;
        const EmulatorProcess::Serving saved = server->serving();
        const double saveEmulator = (saved.servingNanos - before.servingNanos) / 1e9;
        const double saveRoutes = (saved.routesNanos - before.routesNanos) / 1e9;

        App reader(*server, server->token());
        // The reader is another device: none of the writer's tasks are in its memory.
        SharedKey::allTasks().set({});
        const EmulatorProcess::Serving beforePull = server->serving();
        timer.restart();
        run(reader.tasks->syncTasks());
        const double pullSeconds = timer.nsecsElapsed() / 1e9;
        const EmulatorProcess::Serving pulled = server->serving();
        const double pullEmulator = (pulled.servingNanos - beforePull.servingNanos) / 1e9;
        const double pullRoutes = (pulled.routesNanos - beforePull.routesNanos) / 1e9;
        // Save and pull together, without starting the emulator or opening the databases between
        // them.
        state.SetIterationTime(saveSeconds + pullSeconds);
        spread.add("save_s", saveSeconds);
        spread.add("save_emulator_s", saveEmulator);
        spread.add("save_routes_s", saveRoutes);
        spread.add("save_ratio", saveSeconds / saveEmulator);
        // Reading the totals is itself a request, and one such reading falls between the two
        // figures. If the difference is 13, the client made 12.
        spread.add("save_requests", saved.requests - before.requests - 1);
        spread.add("pull_s", pullSeconds);
        spread.add("pull_emulator_s", pullEmulator);
        spread.add("pull_routes_s", pullRoutes);
        spread.add("pull_ratio", pullSeconds / pullEmulator);
        spread.add("pull_requests", pulled.requests - beforePull.requests - 1);
        // The floor: the same request from a bare client, beside its own serving time.
        const EmulatorProcess::Serving beforeBare = server->serving();
        const double bareSeconds = bareQuery(*server, server->token());
        const double bareEmulator = (server->serving().servingNanos - beforeBare.servingNanos) / 1e9;
        // A failed exchange returns a negative time and is left out, so it cannot become the
        // minimum. The bare figures may then rest on fewer than five values.
        if (bareSeconds > 0) {
            spread.add("bare_s", bareSeconds);
            spread.add("bare_ratio", bareSeconds / bareEmulator);
        }
    }
    spread.report(state);
}
BENCHMARK(BM_SaveAndPull1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PollOf10000UnchangedDocuments(benchmark::State& state)
{
    const auto server = makeEmulator();
    // Seeding goes into the transaction that start() commits, so it has to be finished before the
    // server runs.
    for (int i = 0; i < 10000; ++i) {
        TaskDo t = makeTask(i);
        t.userID = server->owner();
        server->seed(QStringLiteral("tasks"), t.id, TaskDocument::encode(t));
    }
    server->start();
    App app(*server, server->token());
    run(app.tasks->addListener());
    // Waits out the listener's first poll, which brings in all 10,000 documents. The change count
    // is read after it, so the local writes reported belong to the later polls alone.
    runUntil([&] { return app.store->pollCount() >= 1; });
    const qint64 changesBefore = app.localChanges();
    Spread spread;
    for (auto _ : state) {
        // Read before resume(), so that the wait below ends at a poll completed after this point
        // and not at an earlier one.
        const int polls = app.store->pollCount();
        const qint64 before = server->serving().servingNanos;
        QElapsedTimer timer;
        timer.start();
        app.store->resume();
        runUntil([&] { return app.store->pollCount() > polls; });
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        const double emulatorSeconds = (server->serving().servingNanos - before) / 1e9;
        spread.add("poll_s", seconds);
        spread.add("emulator_s", emulatorSeconds);
        spread.add("poll_ratio", seconds / emulatorSeconds);
    }
    spread.report(state);
    // Summed over all the measured polls, not per iteration.
    state.counters["local_writes"] = static_cast<double>(app.localChanges() - changesBefore);
}
BENCHMARK(BM_PollOf10000UnchangedDocuments)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Points at a local of main, so it is valid while the benchmarks run. The directory and the
    // database files in it are removed when main returns.
    g_dir = &dir;
    // Set before the first setting is touched below, so that data and configuration go to the
    // temporary directory instead of the user's own.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    SharedKey::cloudSync().set(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("Ratios: save_ratio and pull_ratio are the client's time over the emulator's own serving time, "
                "gzip of its replies included (aim: under 2x); *_routes_s is the routes' share of it; poll_ratio the "
                "same for one poll; local_writes must be 0. bare_s is the pull's request from a bare client (one new "
                "connection, the reply read whole, nothing decoded), bare_ratio the same over its serving time: the "
                "transport's floor.\n");
    benchmark::Shutdown();
    return 0;
}
