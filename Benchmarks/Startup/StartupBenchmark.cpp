// Whole-process start-up: from starting the program to its first painted main
// window, signed in with the Today page showing the day's stored tasks, with
// an empty store and with 50,000 tasks, beside a minimal Qt Widgets program
// that shows one window. The program is timed to three marks it prints: its
// first painted pages (the window, before any task is read), its first paint
// of the pages with the Today page's own tasks from the store in the shared
// array ("shown", the figure compared), and its first paint once every stored
// task is loaded into the shared array (the start-up sync's local load); it is
// ended once the start-up sync has ended (its passes over the loaded tasks
// included), so that the peak memory (maximum resident set) given for each
// covers the whole start. Each case is run several times, interleaved; the
// medians are compared.
//
// Two more cases start "the next morning" with 50,000 and 200,000 tasks: the
// tasks of the last four days are still open, so they are overdue and the
// start rolls them over. Their store is put back as seeded before every run. For
// them the end of the start-up sync is compared with the first paint of the
// Today page's tasks (aim: within 1.5x), run by run: minimum, median, maximum.
//
// The tasks' text is the UTF-8 bytes of every text field of every task (id,
// title, notes, user, project, section and the two remembered ids), as the
// seeding writes them.
//
// The runner puts itself on a private D-Bus session bus with a secret service
// of its own (gnome-keyring), where the signed-in session and the recovery
// code are kept as the program keeps them; each case has its own home. The
// account lives in a cloud emulator the runner starts on a free port, the only
// cloud the program is told of (cloud sync is off, as a new account has it):
// an emulator of another run cannot sign it out.
#include "App/AppIdentity.h"
#include "Arch/Dependencies.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Notifications/NotificationManager.h"
#include "Platform/Settings/TypedSettings.h"
#include "Utilities/KeychainHelper.h"
#include "cloud-emulator/CloudEmulator.h"
#include "../Support/SeedTasks.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int runs = 7;
constexpr int taskCount = 50000;
constexpr int largeTaskCount = 200000;
constexpr int projectCount = 20;

bool trace()
{
    static const bool on = qEnvironmentVariableIsSet("VELBIN_BENCH_TRACE");
    return on;
}

template <typename T>
T wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// ---- the seeding child: runs with the case's home in its environment ----

// Seeds the home in the environment for the account with the given id and
// refresh token.
int seed(int count, const QString& userID, const QString& refreshToken, bool nextMorning)
{
    int argc = 1;
    char name[] = "bench_startup";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    applyAppIdentity();

    qint64 textBytes = 0;
    {
        DataManager manager = arch::withDependencies(
            [](arch::DependencyValues& d) {
                d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
            },
            [] {
                ModelConfiguration configuration;
                configuration.path = ModelConfiguration::defaultStorePath();
                return DataManager(std::make_shared<ModelActorDatabase>(configuration));
            });
        QStringList projects;
        for (int i = 0; i < projectCount && count > 0; ++i) {
            projects.append(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            wait(manager.database->addProject(Project(Project::Arguments{
                .areaID = QStringLiteral("noArea"), .userID = userID, .id = projects.last(), .index = i,
                .title = QStringLiteral("Project %1").arg(i)})));
        }
        // Spread over the last 300 days and the next 65, every day holding a
        // share, today included, as a store looks after a year of use: the
        // days gone by are done and in the completed list, the others open in
        // their projects. Each list is numbered in order and nothing is
        // overdue, so a start writes nothing back (the store stays the same
        // from run to run).
        const Date now = Date::now();
        QList<TaskDo> tasks;
        tasks.reserve(count);
        qint64 completedCount = 0;
        std::vector<qint64> openCount(size_t(projectCount), 0);
        for (int i = 0; i < count; ++i) {
            const int day = i % 365 - 300;
            const QString& project = projects.at(i % projectCount);
            const Date start = now.addingTimeInterval(86400.0 * day);
            // The next morning after a few days away: the tasks of the last
            // four days are open still, overdue by one to four days.
            const bool done = day < (nextMorning ? -4 : 0);
            TaskDo task(TaskDo::Arguments{
                .beforeDoneProjectID = project,
                .beforeDoneSectionID = project,
                .coins = 1,
                .creationDate = now.addingTimeInterval(-86400.0 * 400 + i),
                .completionDate = done ? std::optional<Date>(start) : std::nullopt,
                .done = done,
                .id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                .index = done ? completedCount++ : openCount[size_t(i % projectCount)]++,
                .isRepeating = false,
                .notes = QStringLiteral("Notes for task %1: call back, bring the papers, check twice.").arg(i),
                .priority = 1,
                .projectID = done ? Project::completedID : project,
                .sectionID = done ? Project::completedID : project,
                .startDate = start,
                .title = QStringLiteral("Task %1 of the week").arg(i),
            });
            task.userID = userID;
            for (const QString* text : {&task.id, &task.title, &task.notes, &task.userID, &task.projectID,
                                        &task.sectionID, &task.beforeDoneProjectID, &task.beforeDoneSectionID})
                textBytes += text->toUtf8().size();
            tasks.append(std::move(task));
        }
        // One transaction: the seeding is not what is measured.
        seedTasks(*manager.database, tasks);
    }

    // Calendar access answered as the first run's permissions step leaves it
    // (the calendar folder is empty): the Today page asks nothing.
    TypedSettings::instance().setValue(CalendarControl::accessSettingKey(), true);

    // Signed in as the program keeps it: the session and the recovery code.
    const QJsonObject session{
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("localId"), userID},
                                             {QStringLiteral("email"), QStringLiteral("bench@example.com")}}}};
    const KeychainHelper keychain(KeychainStore::secretService());
    try {
        wait(keychain.save(QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact)),
                           QStringLiteral("AuthSession")));
        wait(keychain.saveRecoveryCode(QStringLiteral("BENCH-RECOVERY-CODE-0001"), userID));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_startup: the keychain refused the session: %s\n", error.what());
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(textBytes));
    return 0;
}

// ---- the runner ----

struct Case {
    std::string name;
    std::string program;
    std::string shownMark;   // the line (from its start or after a log prefix) of the first painted window
    std::string loadedMark;  // the line of the first paint with every task loaded; empty: none
    std::string windowMark;  // the line of the first paint before any task; empty: none
    std::string endMark;     // the line after which it is ended; empty: the last of the others
    QString home;
    std::vector<double> shownMillis;
    std::vector<double> loadedMillis;
    std::vector<double> windowMillis;
    std::vector<double> endMillis;
    std::vector<long> peakKB;
    std::string shownLine; // the last run's
    // The store files as seeded, put back before each run; none: the store is kept from run to run.
    QStringList pristine;
};

// Keeps a copy of the seeded store files of the home beside them.
QStringList keepPristine(const QString& home)
{
    QStringList kept;
    QDirIterator files(home + QStringLiteral("/.local/share"), {QStringLiteral("velbin.sqlite*")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (file.endsWith(QStringLiteral(".pristine")))
            continue;
        QFile::remove(file + QStringLiteral(".pristine"));
        if (QFile::copy(file, file + QStringLiteral(".pristine")))
            kept << file;
    }
    return kept;
}

void restorePristine(const Case& c)
{
    for (const QString& file : c.pristine) {
        QFile::remove(file);
        QFile::copy(file + QStringLiteral(".pristine"), file);
    }
    // A journal the last run left would be read into the seeded file.
    if (!c.pristine.isEmpty()) {
        const QString store = c.pristine.first().section(QStringLiteral("velbin.sqlite"), 0, 0) + QStringLiteral("velbin.sqlite");
        for (const QString& journal : {store + QStringLiteral("-wal"), store + QStringLiteral("-shm")})
            if (!c.pristine.contains(journal))
                QFile::remove(journal);
    }
}

QStringList homeEnvironment(const QString& home)
{
    return {QStringLiteral("HOME=") + home, QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
            QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share"),
            QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache")};
}

// This process's environment with the given NAME=value entries in place of its own.
QStringList environmentWith(const QStringList& entries)
{
    QStringList result;
    for (const QString& entry : QProcess::systemEnvironment()) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        bool replaced = false;
        for (const QString& own : entries)
            replaced = replaced || own.section(QLatin1Char('='), 0, 0) == name;
        if (!replaced)
            result << entry;
    }
    return result + entries;
}

// Starts the program, waits for its mark line, ends it; false when it ended,
// timed out or showed something else first.
bool runOnce(Case& c, int round, const QString& emulatorHost)
{
    restorePristine(c);
    const QString runtime = c.home + QStringLiteral("/run-%1").arg(round);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStringList own = homeEnvironment(c.home);
    own << QStringLiteral("XDG_RUNTIME_DIR=") + runtime << QStringLiteral("QT_QPA_PLATFORM=offscreen")
        // The runner's own emulator and no other cloud.
        << QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST=") + emulatorHost
        << QStringLiteral("FIRESTORE_EMULATOR_HOST=") + emulatorHost << QStringLiteral("GCLOUD_PROJECT=velbin-bench")
        // The start-up marks are debug lines; VELBIN_BENCH_TRACE=1 adds the sync's steps, each
        // line of the program then echoed with its time.
        << (trace() ? QStringLiteral("QT_LOGGING_RULES=com.velbin.startup.debug=true;com.velbin.syncmanager.debug=true")
                    : QStringLiteral("QT_LOGGING_RULES=com.velbin.startup.debug=true"));
    std::vector<std::string> env;
    for (const QString& entry : environmentWith(own))
        env.push_back(entry.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        char* argv[] = {c.program.data(), nullptr};
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(out[1]);
    std::string buffer;
    double shownAt = -1;
    double loadedAt = -1;
    double windowAt = -1;
    double endAt = -1;
    const std::string& last = !c.endMark.empty() ? c.endMark : c.loadedMark.empty() ? c.shownMark : c.loadedMark;
    std::string seen;
    auto done = [&] {
        return (c.loadedMark.empty() ? shownAt >= 0 : loadedAt >= 0) && (c.endMark.empty() || endAt >= 0);
    };
    while (!done() && timer.elapsed() < 120000) {
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, 1000) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, size_t(n));
        size_t end;
        while (!done() && (end = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            const double now = double(timer.nsecsElapsed()) / 1e6;
            if (trace())
                std::fprintf(stderr, "[%s %d] %9.1f ms  %s\n", c.name.c_str(), round, now, line.c_str());
            if (!c.windowMark.empty() && windowAt < 0 && line.find(c.windowMark) != std::string::npos)
                windowAt = now;
            if (shownAt < 0 && line.find(c.shownMark) != std::string::npos) {
                shownAt = now;
                seen = c.shownMark;
                c.shownLine = line.substr(line.find(c.shownMark));
            }
            if (!c.loadedMark.empty() && loadedAt < 0 && line.find(c.loadedMark) != std::string::npos) {
                loadedAt = now;
                seen = line;
            }
            if (!c.endMark.empty() && endAt < 0 && line.find(c.endMark) != std::string::npos) {
                endAt = now;
                seen = line;
            }
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    close(out[0]);
    if (!done() || shownAt < 0) {
        std::fprintf(stderr, "bench_startup: %s did not show \"%s\" (last mark: \"%s\")\n", c.name.c_str(),
                     last.c_str(), seen.c_str());
        return false;
    }
    if (round >= 0) {
        c.shownMillis.push_back(shownAt);
        if (loadedAt >= 0)
            c.loadedMillis.push_back(loadedAt);
        if (windowAt >= 0)
            c.windowMillis.push_back(windowAt);
        if (endAt >= 0)
            c.endMillis.push_back(endAt);
        c.peakKB.push_back(usage.ru_maxrss);
    }
    return true;
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A secret service of our own on the private bus, its keyring unlocked.
bool startKeyring(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/.local/share"));
    QProcess daemon;
    daemon.setEnvironment(environmentWith(homeEnvironment(folder)));
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!daemon.waitForStarted(10000))
        return false;
    daemon.write("bench\n");
    daemon.closeWriteChannel();
    daemon.waitForFinished(30000);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            return true;
        QThread::msleep(50);
    }
    return false;
}

struct Account {
    QString userID;
    QString refreshToken;
};

// A new account in the emulator, signed up as the program signs one up.
std::optional<Account> signUp(CloudEmulator& emulator)
{
    EmulatorRequest request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/v1/accounts:signUp");
    request.contentType = QStringLiteral("application/json");
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("bench@example.com")},
                                             {QStringLiteral("password"), QStringLiteral("bench-password")},
                                             {QStringLiteral("returnSecureToken"), true}})
                       .toJson(QJsonDocument::Compact);
    const EmulatorResponse response = emulator.handle(request);
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    if (response.status != 200 || body.value(QStringLiteral("localId")).toString().isEmpty())
        return std::nullopt;
    return Account{body.value(QStringLiteral("localId")).toString(),
                   body.value(QStringLiteral("refreshToken")).toString()};
}

qint64 seedHome(const QString& home, int count, const char* self, const Account& account, bool nextMorning = false)
{
    QDir().mkpath(home);
    QProcess child;
    child.setEnvironment(environmentWith(homeEnvironment(home)));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self),
                {QStringLiteral("--seed"), QString::number(count), account.userID, account.refreshToken,
                 nextMorning ? QStringLiteral("next-morning") : QStringLiteral("today")});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 6 && std::strcmp(argv[1], "--seed") == 0)
        return seed(std::atoi(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]),
                    std::strcmp(argv[5], "next-morning") == 0);
    if (!std::getenv("VELBIN_BENCH_SESSION")) {
        setenv("VELBIN_BENCH_SESSION", "1", 1);
        char runner[] = "dbus-run-session";
        char dashes[] = "--";
        char* args[] = {runner, dashes, argv[0], nullptr};
        execvp(runner, args);
        std::perror("bench_startup: dbus-run-session");
        return 1;
    }

    QCoreApplication app(argc, argv);
    CloudEmulator emulator(CloudEmulator::Options{.projectId = QStringLiteral("velbin-bench")});
    const std::optional<Account> account = signUp(emulator);
    if (!account || !emulator.start(0)) {
        std::fprintf(stderr, "bench_startup: the cloud emulator did not start\n");
        return 1;
    }
    const QString emulatorHost = emulator.hostAndPort();
    QTemporaryDir root;
    if (!startKeyring(root.path() + QStringLiteral("/keyring"))) {
        std::fprintf(stderr, "bench_startup: no secret service could be started (gnome-keyring-daemon)\n");
        return 1;
    }
    const std::string window = "Main window shown: pages, today";
    const std::string synced = "Start-up sync ended";
    Case minimal{"minimal Qt Widgets window", MINIMAL_PROGRAM, "Main window shown: minimal", "", "", "",
                 root.path() + QStringLiteral("/minimal"), {}, {}, {}, {}, {}, {}};
    // The count of the page's tasks is told, not matched: the seeded day may lie behind at midnight.
    Case empty{"velbin, empty store", VELBIN_PROGRAM, "Page tasks shown: ", "Tasks shown: 0 loaded",
               window, synced, root.path() + QStringLiteral("/empty"), {}, {}, {}, {}, {}, {}};
    Case full{"velbin, 50000 tasks", VELBIN_PROGRAM, "Page tasks shown: ",
              "Tasks shown: " + std::to_string(taskCount) + " loaded", window, synced,
              root.path() + QStringLiteral("/tasks"), {}, {}, {}, {}, {}, {}};
    Case morning{"velbin, 50000, next morning", VELBIN_PROGRAM, "Page tasks shown: ",
                 "Tasks shown: " + std::to_string(taskCount) + " loaded", window, synced,
                 root.path() + QStringLiteral("/morning"), {}, {}, {}, {}, {}, {}, {}};
    Case largeMorning{"velbin, 200000, next morning", VELBIN_PROGRAM, "Page tasks shown: ",
                      "Tasks shown: " + std::to_string(largeTaskCount) + " loaded", window, synced,
                      root.path() + QStringLiteral("/large-morning"), {}, {}, {}, {}, {}, {}, {}};
    QDir().mkpath(minimal.home);
    const qint64 emptyText = seedHome(empty.home, 0, argv[0], *account);
    const qint64 textBytes = seedHome(full.home, taskCount, argv[0], *account);
    const bool morningSeeded = seedHome(morning.home, taskCount, argv[0], *account, true) >= 0
                               && seedHome(largeMorning.home, largeTaskCount, argv[0], *account, true) >= 0;
    morning.pristine = keepPristine(morning.home);
    largeMorning.pristine = keepPristine(largeMorning.home);
    if (emptyText < 0 || textBytes < 0 || !morningSeeded || morning.pristine.isEmpty() || largeMorning.pristine.isEmpty()) {
        std::fprintf(stderr, "bench_startup: seeding failed\n");
        return 1;
    }

    std::vector<Case*> cases{&minimal, &empty, &full, &morning, &largeMorning};
    // One unmeasured start each fills the file caches, then the rounds interleave.
    for (Case* c : cases)
        if (!runOnce(*c, -1, emulatorHost))
            return 1;
    for (int round = 0; round < runs; ++round)
        for (Case* c : cases)
            if (!runOnce(*c, round, emulatorHost))
                return 1;

    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("Start-up, median of %d runs (%ld cores): to the first painted main window with the page's tasks "
                "from the store (shown), and to its first paint with every task loaded; the window's first paint "
                "before any task in brackets; the peak memory through the start-up sync's end\n",
                runs, cores);
    for (Case* c : cases) {
        std::printf("  %-28s shown %8.1f ms", c->name.c_str(), median(c->shownMillis));
        if (!c->windowMillis.empty())
            std::printf(" (window %6.1f ms)", median(c->windowMillis));
        else
            std::printf("   %16s", "");
        if (!c->loadedMillis.empty())
            std::printf("   tasks loaded and shown %8.1f ms", median(c->loadedMillis));
        else
            std::printf("   %34s", "");
        if (!c->endMillis.empty())
            std::printf("   sync ended %8.1f ms", median(c->endMillis));
        else
            std::printf("   %22s", "");
        std::printf("   peak %7.1f MB\n", double(median(c->peakKB)) / 1024.0);
    }
    for (Case* c : {&empty, &full})
        std::printf("  %s: \"%s\"\n", c->name.c_str(), c->shownLine.c_str());
    std::printf("  requests the runner's own cloud emulator (%s) served: %d\n", qPrintable(emulatorHost),
                emulator.requestCount());
    const double base = median(minimal.shownMillis);
    std::printf("Time ratios to the minimal program (aim: within 3x): empty store %.2fx shown, %.2fx loaded; "
                "%d tasks %.2fx shown, %.2fx loaded\n",
                median(empty.shownMillis) / base, median(empty.loadedMillis) / base, taskCount,
                median(full.shownMillis) / base, median(full.loadedMillis) / base);
    std::printf("The start-up sync's end against the Today page's first paint of its tasks, the next morning "
                "(aim: within 1.5x), run by run:\n");
    for (Case* c : {&morning, &largeMorning}) {
        std::vector<double> ratios;
        for (size_t i = 0; i < c->endMillis.size() && i < c->shownMillis.size(); ++i)
            ratios.push_back(c->endMillis[i] / c->shownMillis[i]);
        std::sort(ratios.begin(), ratios.end());
        std::printf("  %-28s sync ended / shown: min %.2fx, median %.2fx, max %.2fx (sync ended %.1f ms, shown %.1f ms)\n",
                    c->name.c_str(), ratios.front(), median(ratios), ratios.back(), median(c->endMillis),
                    median(c->shownMillis));
    }
    const double minimalMB = double(median(minimal.peakKB)) / 1024.0;
    const double textMB = double(textBytes) / (1024.0 * 1024.0);
    const double bound = 3 * textMB + minimalMB;
    std::printf("Memory with %d tasks loaded: %.1f MB against 3 x %.1f MB of task text (every text field, UTF-8) + "
                "%.1f MB minimal = %.1f MB (ratio %.2f, aim: under 1); empty store %.2fx the minimal program\n",
                taskCount, double(median(full.peakKB)) / 1024.0, textMB, minimalMB, bound,
                double(median(full.peakKB)) / 1024.0 / bound, double(median(empty.peakKB)) / 1024.0 / minimalMB);
    return 0;
}
