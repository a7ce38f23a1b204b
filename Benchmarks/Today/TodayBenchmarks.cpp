// The Today screen over 50,000 tasks of which 1,000 fall on today's list,
// with its timeline (the planner's day grid) holding today's events and timed
// tasks: building the page, its first paint, and the repaint after one task's
// title changed, either the whole page again (QWidget::grab) or, with the page
// shown on the offscreen platform, what the edit marked dirty ("OnScreen", as
// a screen repaints). The tasks and events are already in the shared arrays:
// the fetch is not part of the figures. Each benchmark reports the median
// (median_ms) and the median processor time of the process (cpu_median_ms).
//
// The edits also count what the blocks' lists are told: the edited task's row
// changes in place, no row is inserted or removed, no list is reset and every
// block keeps its list. A breach fails the run.
//
// "ThroughStore": the same page shown, each edit made as the user's is, through
// the task store on a real SQLite file (its thread and back to the shared
// tasks), timed until the page shows it and has laid out and painted what the
// change posted: a title edit of a list task and of a timed one, and a task
// coming into today's list and going out of it again. Each of these reports
// min, median and max of the clock and of the process's processor time.
#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/StoreOps.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Planner/PlannerDay/PlannerDayView.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskListView.h"
#include "Today/ProjectTasksList/ProjectTasksListView.h"
#include "Today/TodayTasks/DayTasksView.h"
#include "Today/TodayView.h"
#include "../Support/SeedTasks.h"
#include "../Support/SilentTaskClient.h"
#include "../Support/CpuClock.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int taskCount = 50000;
constexpr int todayCount = 1000;      // on today's list (no time of day)
constexpr int timedTodayCount = 24;   // in today's timeline
constexpr int eventCount = 2000;      // of which the first ones lie on today
constexpr int todayEventCount = 30;
constexpr int projectCount = 20;
constexpr int areaCount = 4;
const QString calendarID = QStringLiteral("calendar-1");
const QString listTask = QStringLiteral("task-500");  // on today's list
const QString timedTask = QStringLiteral("task-25");  // in the timeline

QDateTime todayAt(int minutes)
{
    return QDateTime(QDate::currentDate(), QTime(0, 0), QTimeZone::systemTimeZone()).addSecs(qint64(minutes) * 60);
}

QList<Event>& benchEvents()
{
    static QList<Event> events;
    return events;
}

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
        project.color = i % 2 ? QStringLiteral("#3E95FF") : QStringLiteral("#FE3131");
        projects.append(project);
    }
    QList<TaskDo> tasks;
    tasks.reserve(taskCount);
    int timed = 0;
    for (int i = 0; i < taskCount; ++i) {
        TaskDo task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.title = QStringLiteral("Task number %1").arg(i);
        task.projectID = projects.at(i % projectCount).id;
        task.sectionID = task.projectID;
        task.index = i;
        const int stride = taskCount / todayCount;
        if (i % stride == stride / 2 && timed < timedTodayCount) {
            // Today at a time of day: a block of the timeline, half an hour from 8:00 on, overlapping.
            const QDateTime start = todayAt(8 * 60 + timed * 25);
            task.startDate = Date::fromQDateTime(start);
            task.startDateIncludesTime = true;
            task.endDate = Date::fromQDateTime(start.addSecs(30 * 60));
            task.endDateIncludesTime = true;
            ++timed;
        } else {
            // Every fiftieth task is on today's list; the others lie on other days.
            const int offset = (i % stride == 0) ? 0 : 1 + i % 400;
            task.startDate = Date::fromQDateTime(QDateTime(today.addDays(offset), QTime(12, 0), zone));
        }
        task.creationDate = task.startDate;
        tasks.append(std::move(task));
    }

    UserCalendar calendar(AccessRole::owner, QStringLiteral("#3E95FF"), calendarID, QStringLiteral("Work"),
                          CalendarSource::appleCalendar());
    QList<Event> events;
    for (int i = 0; i < eventCount; ++i) {
        Event event;
        event.id = QStringLiteral("event-%1").arg(i);
        event.eventID = event.id;
        event.calendarID = calendarID;
        event.color = QStringLiteral("#3E95FF");
        event.source = CalendarSource::appleCalendar();
        event.title = QStringLiteral("Meeting %1").arg(i);
        if (i < todayEventCount) {
            // Through the day, overlapping; two of them all day.
            const QDateTime start = todayAt(7 * 60 + i * 25);
            event.startDate = Date::fromQDateTime(start);
            event.endDate = Date::fromQDateTime(start.addSecs(45 * 60));
            if (i < 2) {
                event.isAllDay = true;
                event.startDate = Date::fromQDateTime(todayAt(0));
                event.endDate = Date::fromQDateTime(todayAt(24 * 60 - 1));
            }
        } else {
            const QDateTime start = QDateTime(today.addDays(i % 2 ? -(1 + i % 200) : 1 + i % 200), QTime(9 + i % 8, 0), zone);
            event.startDate = Date::fromQDateTime(start);
            event.endDate = Date::fromQDateTime(start.addSecs(3600));
        }
        events.append(event);
    }
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>(areas));
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>(projects));
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(std::move(tasks)));
    SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>({calendar}));
    SharedKey::allEvents().set(arch::IdentifiedArray<Event>(events));
    benchEvents() = events;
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

// Shows the page on screen and lets the refresh it starts on appearing finish.
void showAndRefresh(TodayView& view)
{
    view.show();
    QElapsedTimer shown;
    shown.start();
    while ((!view.windowHandle() || !view.windowHandle()->isExposed()) && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    arch::withDependencies(previewServices, [] { arch::dependency<arch::BackgroundTasksProvider>()->drain(); });
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Stopwatch {
public:
    Stopwatch() : m_cpu(processSeconds()) { m_timer.start(); }
    Span stop() const { return {double(m_timer.nsecsElapsed()) / 1e9, processSeconds() - m_cpu}; }

private:
    QElapsedTimer m_timer;
    double m_cpu;
};

// Runs `body` (which returns the span it timed) once per iteration; reports the median besides
// the mean, and the median processor time of the process (all threads), which a loaded machine
// disturbs less than the clock.
template <typename Body>
void timed(benchmark::State& state, Body body)
{
    std::vector<double> ms;
    std::vector<double> cpuMs;
    for (auto _ : state) {
        const Span span = body();
        state.SetIterationTime(span.wall);
        ms.push_back(span.wall * 1e3);
        cpuMs.push_back(span.cpu * 1e3);
    }
    state.counters["median_ms"] = median(ms);
    state.counters["cpu_median_ms"] = median(cpuMs);
    if (!ms.empty()) {
        state.counters["min_ms"] = *std::min_element(ms.begin(), ms.end());
        state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
        state.counters["cpu_min_ms"] = *std::min_element(cpuMs.begin(), cpuMs.end());
        state.counters["cpu_max_ms"] = *std::max_element(cpuMs.begin(), cpuMs.end());
    }
}

void BM_TodayBuild(benchmark::State& state)
{
    timed(state, [] {
        const Stopwatch watch;
        auto view = makeView();
        const Span span = watch.stop();
        view.reset();
        QCoreApplication::processEvents();
        return span;
    });
}
BENCHMARK(BM_TodayBuild)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_TodayFirstPaint(benchmark::State& state)
{
    timed(state, [] {
        auto view = makeView();
        const Stopwatch watch;
        const QPixmap picture = view->grab();
        const Span span = watch.stop();
        benchmark::DoNotOptimize(picture);
        view.reset();
        QCoreApplication::processEvents();
        return span;
    });
}
BENCHMARK(BM_TodayFirstPaint)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// The list that shows each task of the page's blocks, by task id.
QHash<QString, const TaskListView*> listsOfTasks(TodayView& view)
{
    QHash<QString, const TaskListView*> lists;
    for (ProjectTasksListView* block : view.tasksList()->blocks())
        for (const TaskDo& task : block->taskList()->tasks())
            lists.insert(task.id, block->taskList());
    return lists;
}

// The value a task's row shows, or none.
std::optional<TaskDo> listedTask(TodayView& view, const QString& id)
{
    const TaskListView* list = listsOfTasks(view).value(id);
    if (!list)
        return std::nullopt;
    return list->taskModel()->taskAt(list->taskModel()->rowOf(id));
}

// Counts what the blocks' lists are told: rows inserted, removed or reset, and rows changed.
class ListSignals : public QObject {
public:
    int madeOrDropped = 0;
    int changedRows = 0;
    void watch(TodayView& view)
    {
        for (ProjectTasksListView* block : view.tasksList()->blocks()) {
            const QAbstractItemModel* model = block->taskList()->model();
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex&, int first, int last) { madeOrDropped += last - first + 1; });
            connect(model, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex&, int first, int last) { madeOrDropped += last - first + 1; });
            connect(model, &QAbstractItemModel::modelReset, this, [this] { madeOrDropped += 1000000; });
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& from, const QModelIndex& to) { changedRows += to.row() - from.row() + 1; });
        }
    }
};

// Counts the paint events of the page's widgets, and those of the list that shows one task.
class PaintCounter : public QObject {
public:
    QString taskId;
    const QWidget* grid = nullptr;
    const QWidget* taskList = nullptr; // the viewport of the list that shows the task
    int paints = 0;
    int taskRowPaints = 0;
    int gridPaints = 0;
    void watch(QWidget* root)
    {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            if (auto* added = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                added->installEventFilter(this);
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (watched == grid)
                ++gridPaints;
            if (watched == taskList)
                ++taskRowPaints;
        }
        return false;
    }
};

enum class Repaint {
    grab,    // the whole page painted again into a pixmap
    onScreen // the page shown (offscreen platform): what the edit marked dirty is painted, as a screen does
};

// Edits `id`'s title again and again; each edit is timed up to the repaint of the page. No
// list may make or drop a row, nor a block its list: a row of the list (`inList`) shows the new
// title in place, told as that one row's change.
void editTitles(benchmark::State& state, const char* name, const QString& id, bool inList,
                Repaint repaint = Repaint::grab)
{
    auto view = makeView();
    PaintCounter counter;
    counter.taskId = id;
    counter.grid = view->timeline()->grid();
    if (const TaskListView* list = listsOfTasks(*view).value(id))
        counter.taskList = list->viewport();
    if (repaint == Repaint::onScreen) {
        // On appearing the page refreshes today's events from the system calendar, which holds
        // none here: once that is done the benchmark's events are put back.
        showAndRefresh(*view);
        QCoreApplication::processEvents();
        SharedKey::allEvents().set(arch::IdentifiedArray<Event>(benchEvents()));
        QCoreApplication::processEvents();
        view->repaint();
        counter.watch(view.get());
    } else {
        (void)view->grab();
    }
    QCoreApplication::processEvents();
    const int timelineItems = view->timeline()->grid()->column(0).blocks->items().size();
    int edits = 0;
    int rebuilt = 0;
    int keptOthers = 0;
    int othersSeen = 0;
    QString failure;
    ListSignals heard;
    heard.watch(*view);
    timed(state, [&] {
        const QHash<QString, const TaskListView*> before = listsOfTasks(*view);
        const int builtBefore = heard.madeOrDropped;
        const int changedBefore = heard.changedRows;
        const QString title = QStringLiteral("Edited %1").arg(++edits);
        const Stopwatch watch;
        SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) {
            tasks.update(id, [&](TaskDo& t) { t.title = title; });
        });
        QCoreApplication::processEvents();
        if (repaint == Repaint::grab) {
            const QPixmap picture = view->grab();
            benchmark::DoNotOptimize(picture);
        }
        const Span span = watch.stop();

        // Counted outside the time: what the lists were told, and which lists are new.
        const QHash<QString, const TaskListView*> after = listsOfTasks(*view);
        const int built = heard.madeOrDropped - builtBefore;
        const int changed = heard.changedRows - changedBefore;
        rebuilt += built;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == id)
                continue;
            ++othersSeen;
            if (after.value(it.key()) == it.value())
                ++keptOthers;
        }
        if (failure.isEmpty() && built != 0)
            failure = QStringLiteral("edit %1 made or dropped %2 rows, expected none").arg(edits).arg(built);
        if (failure.isEmpty() && changed != (inList ? 1 : 0))
            failure = QStringLiteral("edit %1 changed %2 rows, expected %3").arg(edits).arg(changed).arg(inList ? 1 : 0);
        if (failure.isEmpty() && inList && (!listedTask(*view, id) || listedTask(*view, id)->title != title))
            failure = QStringLiteral("edit %1: the edited row does not show the new title").arg(edits);
        return span;
    });
    if (keptOthers != othersSeen && failure.isEmpty())
        failure = QStringLiteral("%1 of %2 other rows moved to a new list").arg(othersSeen - keptOthers).arg(othersSeen);
    // On screen the edit shows: in its new row, or in its timeline block.
    if (repaint == Repaint::onScreen && failure.isEmpty() && inList && counter.taskRowPaints < edits)
        failure = QStringLiteral("the edited row was painted %1 times in %2 edits").arg(counter.taskRowPaints).arg(edits);
    if (repaint == Repaint::onScreen && failure.isEmpty() && !inList && counter.gridPaints < edits)
        failure = QStringLiteral("the timeline was painted %1 times in %2 edits").arg(counter.gridPaints).arg(edits);
    std::printf("  %s: %d edits of %s, rows made or dropped %d (%.2f per edit), other rows kept %d/%d, timeline items %d",
                name, edits, qPrintable(id), rebuilt, edits ? double(rebuilt) / edits : 0.0, keptOthers, othersSeen,
                timelineItems);
    if (repaint == Repaint::onScreen)
        std::printf(", widgets painted per edit %.1f", edits ? double(counter.paints) / edits : 0.0);
    std::printf("\n");
    state.counters["rowsRebuiltPerEdit"] = edits ? double(rebuilt) / edits : 0.0;
    state.counters["rowsListed"] = double(listsOfTasks(*view).size());
    state.counters["timelineItems"] = timelineItems;
    if (!failure.isEmpty())
        state.SkipWithError(qPrintable(failure));
}

void BM_TodayEditOneTitle(benchmark::State& state)
{
    editTitles(state, "edit of a list task", listTask, true);
}
BENCHMARK(BM_TodayEditOneTitle)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_TodayEditOneTitleOnScreen(benchmark::State& state)
{
    editTitles(state, "edit of a list task, on screen", listTask, true, Repaint::onScreen);
}
BENCHMARK(BM_TodayEditOneTitleOnScreen)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// A timed task's title: its block in the timeline changes, no list row does.
void BM_TodayEditTimedTaskTitle(benchmark::State& state)
{
    editTitles(state, "edit of a timed task", timedTask, false);
}
BENCHMARK(BM_TodayEditTimedTaskTitle)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_TodayEditTimedTaskTitleOnScreen(benchmark::State& state)
{
    editTitles(state, "edit of a timed task, on screen", timedTask, false, Repaint::onScreen);
}
BENCHMARK(BM_TodayEditTimedTaskTitleOnScreen)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// ---- edits through the task store ----

QTemporaryDir& storeFolder()
{
    static QTemporaryDir dir;
    return dir;
}

void storeServices(arch::DependencyValues& d)
{
    previewServices(d);
    static const auto cloud = std::make_shared<FirestoreClient>(std::make_shared<SilentTaskClient>());
    d.set<FirestoreClientProvider>(cloud);
}

// A store file holding the shared arrays' projects and tasks, made once; each benchmark edits a copy.
QString storeCopy()
{
    static QString prepared;
    static int copies = 0;
    if (prepared.isEmpty()) {
        prepared = storeFolder().filePath(QStringLiteral("prepared.sqlite"));
        ModelConfiguration configuration;
        configuration.path = prepared;
        arch::withDependencies(storeServices, [&] {
            const DataManager manager(std::make_shared<ModelActorDatabase>(configuration));
            for (const Project& project : SharedKey::allProjects().value())
                QCoro::waitFor(manager.database->addProject(project));
            const QList<TaskDo> tasks = SharedKey::allTasks().value().toList();
            seedTasks(*manager.database, tasks);
        });
    }
    const QString copy = storeFolder().filePath(QStringLiteral("copy-%1.sqlite").arg(++copies));
    QFile::copy(prepared, copy);
    return copy;
}

void settle()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
}

enum class StoreEdit { listTitle, timedTitle, intoAndOutOfList };

// A task of another day: into today's list on even turns, back to its day on odd ones.
const QString otherDayTask = QStringLiteral("task-1001");

void BM_TodayEditThroughStore(benchmark::State& state)
{
    const auto kind = StoreEdit(state.range(0));
    ModelConfiguration configuration;
    configuration.path = storeCopy();
    std::optional<DataManager> manager;
    arch::withDependencies(storeServices, [&] { manager.emplace(std::make_shared<ModelActorDatabase>(configuration)); });
    TaskDatabase& db = manager->taskDB;
    auto view = makeView();
    showAndRefresh(*view);
    settle();
    SharedKey::allEvents().set(arch::IdentifiedArray<Event>(benchEvents()));
    settle();

    const QString id = kind == StoreEdit::listTitle ? listTask : kind == StoreEdit::timedTitle ? timedTask : otherDayTask;
    const TaskDo original = *QCoro::waitFor(db.fetchTask(id));
    int turn = 0;
    bool shownEveryTime = true;
    timed(state, [&] {
        TaskDo task = *QCoro::waitFor(db.fetchTask(id));
        settle();
        // What the page shows once it has the edit.
        std::function<bool()> taken;
        if (kind == StoreEdit::intoAndOutOfList) {
            const bool into = turn % 2 == 0;
            const Date noon = Date::fromQDateTime(QDateTime(QDate::currentDate(), QTime(12, 0), QTimeZone::systemTimeZone()));
            task.startDate = into ? std::optional<Date>(noon) : original.startDate;
            // The list builds only the rows near what is shown: the shared tasks tell, the settling after draws.
            const std::optional<Date> wanted = task.startDate;
            taken = [&id, wanted] { return SharedKey::allTasks().value().byId(id)->startDate == wanted; };
        } else {
            task.title = QStringLiteral("Edited in the store %1").arg(turn);
            const QString title = task.title;
            if (kind == StoreEdit::listTitle)
                taken = [&view, &id, title] {
                    const std::optional<TaskDo> listed = listedTask(*view, id);
                    return listed && listed->title == title;
                };
            else
                taken = [&id, title] { return SharedKey::allTasks().value().byId(id)->title == title; };
        }
        ++turn;
        const Stopwatch watch;
        arch::withDependencies(storeServices, [&] { QCoro::waitFor(db.updateTask(task)); });
        QElapsedTimer limit;
        limit.start();
        while (!taken() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        shownEveryTime = shownEveryTime && taken();
        settle();
        return watch.stop();
    });
    state.counters["rowsListed"] = double(listsOfTasks(*view).size());
    if (!shownEveryTime)
        state.SkipWithError("the page did not show an edit made through the store");
    view.reset();
    manager.reset();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_TodayEditThroughStore)
    ->ArgNames({"edit"})
    ->Arg(int(StoreEdit::listTitle))
    ->Arg(int(StoreEdit::timedTitle))
    ->Arg(int(StoreEdit::intoAndOutOfList))
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The data folders in a temporary place: nothing of the user's is read or written.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);
    arch::withDependencies(previewServices, [] { fillSharedArrays(); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

