// Thirty wheel notches over the Today screen's list of 5,000 tasks (500 on
// today's list), with the accessibility bridge on and a listener for object
// events on the accessibility bus (as a screen reader registers), and with the
// bridge off: the time from the notches reaching the window until it answers
// again (an event posted after the last notch is handled), with the processor
// time of the program over the same stretch; and the time until the program went quiet again
// (the GUI thread ran no stretch of over 1 ms for 300 ms: the bridge's signals sent and the listener's
// questions about them answered). The floor: the same notches over
// a bare QListView of 5,000 strings in the same bridge state. Beside them, today's 500 tasks in one
// TaskListView (rows painted, no widget per row) in a scroll area.
//
// The bridge needs a display and a session bus: the benchmark starts its own
// X server (Xvfb), session bus, accessibility bus (at-spi-bus-launcher) and a
// pyatspi listener, and runs each case in a child process of its own (a
// process cannot turn the bridge off once on). Each child shows a fresh
// screen for each of its turns, so that every turn scrolls over rows not made
// yet, and prints one line per turn.
#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Today/ProjectTasksList/ProjectTasksListView.h"
#include "Today/TodayTasks/DayTasksView.h"
#include "Tasks/TaskListView.h"
#include "Today/TodayView.h"
#include "../Support/CpuClock.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int taskCount = 5000;
constexpr int todayCount = 500;
constexpr int projectCount = 20;
constexpr int notches = 30;
constexpr int turns = 5;
const char* const childFlag = "--wheel-child";

// ---- the child: one case, `turns` fresh screens ----

void fillSharedArrays()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate today = QDate::currentDate();
    QList<Area> areas;
    for (int i = 0; i < 4; ++i) {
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
        project.areaID = areas.at(i % areas.size()).id;
        project.index = i / int(areas.size());
        project.icon = QStringLiteral("folder");
        project.color = i % 2 ? QStringLiteral("#3E95FF") : QStringLiteral("#FE3131");
        projects.append(project);
    }
    QList<TaskDo> tasks;
    tasks.reserve(taskCount);
    const int stride = taskCount / todayCount;
    for (int i = 0; i < taskCount; ++i) {
        TaskDo task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.title = QStringLiteral("Task number %1").arg(i);
        task.projectID = projects.at(i % projectCount).id;
        task.sectionID = task.projectID;
        task.index = i;
        const int offset = i % stride == 0 ? 0 : 1 + i % 400;
        task.startDate = Date::fromQDateTime(QDateTime(today.addDays(offset), QTime(12, 0), zone));
        task.creationDate = task.startDate;
        tasks.append(std::move(task));
    }
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>(areas));
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>(projects));
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(std::move(tasks)));
}

void previewServices(arch::DependencyValues& d)
{
    d.set<SwiftDataProvider>(SwiftDataProvider::previewValue());
    d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
    d.set<CalendarControlProvider>(CalendarControlProvider::previewValue());
}

void waitExposed(QWidget& window)
{
    window.show();
    QElapsedTimer shown;
    shown.start();
    while ((!window.windowHandle() || !window.windowHandle()->isExposed()) && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
}

// Handles the event posted after the notches: the window answers again.
class Answer : public QObject {
public:
    bool answered = false;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        answered = true;
        return true;
    }
};

struct Turn {
    double wall = 0;
    double cpu = 0;
    double settled = 0; // until the program went quiet: the bridge's traffic and the listener's questions answered
    double settledCpu = 0;
};

constexpr qint64 quietMs = 300; // this long without waking ends the traffic the notches caused

// Posts the notches to `viewport` as the window system queues them, then an event after them.
Turn scroll(QAbstractScrollArea& area)
{
    QWidget* viewport = area.viewport();
    const QPointF inside(viewport->width() / 2.0, viewport->height() / 2.0);
    Answer answer;
    const double cpu = processSeconds();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < notches; ++i)
        QCoreApplication::postEvent(viewport, new QWheelEvent(inside, viewport->mapToGlobal(inside), QPoint(),
                                                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                                              Qt::NoScrollPhase, false));
    QCoreApplication::postEvent(&answer, new QEvent(QEvent::User));
    while (!answer.answered && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    Turn turn{double(clock.nsecsElapsed()) / 1e6, (processSeconds() - cpu) * 1e3, 0, 0};
    // Then the questions the listener asks about what the bridge told it, answered by this loop.
    qint64 lastWork = clock.nsecsElapsed();
    const double threadStart = threadSeconds();
    double lastWorkCpu = threadStart;
    while (clock.nsecsElapsed() - lastWork < quietMs * 1000000 && clock.elapsed() < 120000) {
        QElapsedTimer waited;
        waited.start();
        const double before = threadSeconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        // Woken for work, not only by the wait's end.
        if (threadSeconds() - before > 0.001) {
            lastWork = clock.nsecsElapsed();
            lastWorkCpu = threadSeconds();
        }
    }
    turn.settled = double(lastWork) / 1e6;
    turn.settledCpu = (lastWorkCpu - threadStart) * 1e3; // the GUI thread's, after the answer
    return turn;
}

QAbstractScrollArea* scrollAreaOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
    return nullptr;
}

enum class Case { today, taskList, floor };

int runChild(int argc, char** argv, Case kind)
{
    QApplication app(argc, argv);
    const bool bridge = qEnvironmentVariableIntValue("VELBIN_WHEEL_BRIDGE") == 1;
    QElapsedTimer waiting;
    waiting.start();
    while (bridge && !QAccessible::isActive() && waiting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (QAccessible::isActive() != bridge) {
        std::printf("error the accessibility bridge is %s\n", QAccessible::isActive() ? "on" : "off");
        return 1;
    }
    if (kind != Case::floor)
        arch::withDependencies(previewServices, [] { fillSharedArrays(); });
    for (int turn = 0; turn < turns; ++turn) {
        Turn measured;
        int scrolledTo = 0;
        if (kind == Case::taskList) {
            // Today's tasks in one list widget on the list model, in a scroll area as the page holds its lists.
            QList<TaskDo> today;
            for (const TaskDo& task : SharedKey::allTasks().value())
                if (task.startDate && task.startDate->toQDateTime().date() == QDate::currentDate())
                    today.append(task);
            QScrollArea area;
            area.setWidgetResizable(true);
            auto* list = new TaskListView(true, true);
            list->setTasks(today);
            area.setWidget(list);
            area.resize(1280, 900);
            waitExposed(area);
            measured = scroll(area);
            scrolledTo = area.verticalScrollBar()->value();
        } else if (kind == Case::floor) {
            QStringList titles;
            for (int i = 0; i < taskCount; ++i)
                titles.append(QStringLiteral("Task number %1").arg(i));
            QStringListModel model(titles);
            QListView list;
            list.setModel(&model);
            list.resize(1280, 900);
            waitExposed(list);
            measured = scroll(list);
            scrolledTo = list.verticalScrollBar()->value();
        } else {
            auto view = arch::withDependencies(previewServices, [] {
                auto made = std::make_unique<TodayView>(arch::Store<TodayFeature>(TodayFeature::State{}, previewServices));
                made->resize(1280, 900);
                return made;
            });
            arch::withDependencies(previewServices, [&] { waitExposed(*view); });
            QAbstractScrollArea* area = scrollAreaOf(view->tasksList());
            if (!area) {
                std::printf("error no scroll area around the list\n");
                return 1;
            }
            if (area->verticalScrollBar()->maximum() <= 0) {
                std::printf("error nothing to scroll: %lld blocks, list %d px high\n",
                            static_cast<long long>(view->tasksList()->blocks().size()), view->tasksList()->height());
                return 1;
            }
            arch::withDependencies(previewServices, [&] { measured = scroll(*area); });
            scrolledTo = area->verticalScrollBar()->value();
        }
        std::printf("turn %.3f %.3f %d %.3f %.3f\n", measured.wall, measured.cpu, scrolledTo, measured.settled,
                    measured.settledCpu);
        std::fflush(stdout);
    }
    return 0;
}

// ---- the parent: the display, the buses, the listener ----

const char* const listenerScript = R"(
import sys, pyatspi
seen = [0]
def on_event(event):
    # What a screen reader asks of each event's source, and of a child that came or went.
    seen[0] += 1
    try:
        source = event.source
        source.name
        source.getRole()
        source.getState()
        if event.type.startswith('object:children-changed') and event.any_data is not None:
            event.any_data.name
            event.any_data.getRole()
            source.childCount
    except Exception:
        pass
pyatspi.Registry.registerEventListener(on_event, 'object:', 'window:', 'focus:')
print('ready', flush=True)
pyatspi.Registry.start()
)";

struct Surroundings {
    QTemporaryDir dir;
    QProcess xserver;
    QProcess sessionBus;
    QProcess a11yBus;
    QProcess listener;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString failure;

    Surroundings()
    {
        const QString display = QStringLiteral(":%1").arg(200 + QCoreApplication::applicationPid() % 500);
        xserver.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1600x1200x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(socket) && clock.elapsed() < 10000)
            xserver.waitForFinished(50);
        if (!QFile::exists(socket)) {
            failure = QStringLiteral("Xvfb did not start");
            return;
        }
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        sessionBus.setProcessEnvironment(environment);
        sessionBus.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!sessionBus.waitForReadyRead(10000)) {
            failure = QStringLiteral("the session bus did not start");
            return;
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(sessionBus.readLine()).trimmed());
        a11yBus.setProcessEnvironment(environment);
        a11yBus.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        if (!a11yBus.waitForStarted(10000) || !(sessionBus.state() == QProcess::Running)) {
            failure = QStringLiteral("at-spi-bus-launcher did not start");
            return;
        }
        const QString script = dir.filePath(QStringLiteral("listener.py"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly)) {
            failure = QStringLiteral("no listener script");
            return;
        }
        file.write(listenerScript);
        file.close();
        listener.setProcessEnvironment(environment);
        listener.start(QStringLiteral("/usr/bin/python3"), {script});
        listener.waitForStarted(10000);
        clock.restart();
        while (!listener.canReadLine() && listener.state() == QProcess::Running && clock.elapsed() < 60000)
            listener.waitForReadyRead(100);
        if (!listener.readLine().startsWith("ready")) {
            failure = QStringLiteral("the accessibility listener did not start (%1): ")
                          .arg(listener.state() == QProcess::Running ? QStringLiteral("running")
                                                                     : QStringLiteral("exit %1").arg(listener.exitCode()))
                + QString::fromUtf8(listener.readAllStandardError());
        }
    }

    ~Surroundings()
    {
        for (QProcess* process : {&listener, &a11yBus, &sessionBus, &xserver}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(1000);
        }
    }
};

Surroundings* around = nullptr; // made by main for the benchmarks' run

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void runCase(benchmark::State& state, Case kind)
{
    const bool bridge = state.range(0) == 1;
    if (!around->failure.isEmpty()) {
        state.SkipWithError(qPrintable(around->failure));
        return;
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> settled;
    std::vector<double> settledCpu;
    QString failure;
    int scrolledTo = 0;
    for (auto _ : state) {
        QProcessEnvironment environment = around->environment;
        environment.insert(QStringLiteral("VELBIN_WHEEL_BRIDGE"), bridge ? QStringLiteral("1") : QStringLiteral("0"));
        if (bridge) {
            environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        } else {
            environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
            environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("0"));
            // No accessibility bus to find: the bridge stays off.
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QString::fromLatin1(childFlag)};
        if (kind == Case::floor)
            arguments.append(QStringLiteral("--floor"));
        if (kind == Case::taskList)
            arguments.append(QStringLiteral("--task-list"));
        child.start(QCoreApplication::applicationFilePath(), arguments);
        child.waitForFinished(600000);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        double spent = 0;
        for (const QString& line : lines) {
            const QStringList parts = line.split(u' ');
            if (parts.value(0) == u"error")
                failure = line;
            if (parts.value(0) != u"turn" || parts.size() < 6)
                continue;
            settled.push_back(parts.at(4).toDouble());
            settledCpu.push_back(parts.at(5).toDouble());
            wall.push_back(parts.at(1).toDouble());
            cpu.push_back(parts.at(2).toDouble());
            scrolledTo = parts.at(3).toInt();
            spent += parts.at(1).toDouble();
        }
        if (wall.empty() && failure.isEmpty())
            failure = QStringLiteral("the child reported nothing (exit %1)").arg(child.exitCode());
        state.SetIterationTime(spent / 1e3);
    }
    if (!failure.isEmpty()) {
        state.SkipWithError(qPrintable(failure));
        return;
    }
    state.counters["min_ms"] = *std::min_element(wall.begin(), wall.end());
    state.counters["median_ms"] = median(wall);
    state.counters["max_ms"] = *std::max_element(wall.begin(), wall.end());
    state.counters["cpu_min_ms"] = *std::min_element(cpu.begin(), cpu.end());
    state.counters["cpu_median_ms"] = median(cpu);
    state.counters["cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["settled_min_ms"] = *std::min_element(settled.begin(), settled.end());
    state.counters["settled_median_ms"] = median(settled);
    state.counters["settled_max_ms"] = *std::max_element(settled.begin(), settled.end());
    state.counters["settled_gui_cpu_median_ms"] = median(settledCpu);
    state.counters["scrolled_px"] = scrolledTo;
}

void BM_TodayWheelNotches(benchmark::State& state)
{
    runCase(state, Case::today);
}
BENCHMARK(BM_TodayWheelNotches)->ArgNames({"bridge"})->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: a bare list view of as many strings.
void BM_BareListWheelNotches(benchmark::State& state)
{
    runCase(state, Case::floor);
}

// Today's 500 tasks in one list widget on the list model (no widget per row).
void BM_TaskListWheelNotches(benchmark::State& state)
{
    runCase(state, Case::taskList);
}
BENCHMARK(BM_TaskListWheelNotches)->ArgNames({"bridge"})->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListWheelNotches)->ArgNames({"bridge"})->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], childFlag) == 0) {
            const char* next = i + 1 < argc ? argv[i + 1] : "";
            const Case kind = qstrcmp(next, "--floor") == 0 ? Case::floor
                : qstrcmp(next, "--task-list") == 0        ? Case::taskList
                                                           : Case::today;
            return runChild(argc, argv, kind);
        }
    QCoreApplication app(argc, argv);
    Surroundings made;
    around = &made;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
