// One project page shown on the offscreen platform with 500, 2,000 or 5,000
// tasks in three sections (the tasks in no section and two sections), and
// 2,000 tasks of another project in the shared array before them. Three
// figures, each timed from the user's step to the end of the events it posts
// (layout and paint included):
// - a drag move: a task row is being dragged; the pointer moves over another
//   row, up and down by 14 points so that the drop marker flips between the
//   row's top and bottom, and the drag reports the pointer as the shared drag
//   position, as the sidebar's drags do; and a drag swept across the rows,
//   one row a step, over 50,000 shared tasks;
// - an edit elsewhere: a task of the other project gets a new title; every
//   row widget of the page must stay the same object (a breach fails the run);
// - a scroll step: one notch of the mouse wheel over the page.
// Each reports the process's processor time (all threads) per step: median,
// minimum and maximum over the iterations (cpu_median_ms, cpu_min_ms,
// cpu_max_ms), and the clock's median (median_ms).
#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Projects/ProjectSection/ProjectSectionView.h"
#include "Tasks/TaskDropDelegate.h"
#include "Tasks/TaskListView.h"
#include "Tasks/TaskView.h"
#include "../Support/CpuClock.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int otherTaskCount = 2000;
const QString pageID = QStringLiteral("project-page");
const QString otherID = QStringLiteral("project-other");

void previewServices(arch::DependencyValues& d)
{
    d.set<SwiftDataProvider>(SwiftDataProvider::previewValue());
    d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue());
}

Project makeProject(const QString& id, int index)
{
    Project project;
    project.id = id;
    project.title = QStringLiteral("Project %1").arg(index);
    project.index = index;
    project.icon = QStringLiteral("folder");
    project.color = QStringLiteral("#3E95FF");
    return project;
}

void fillSharedArrays(int pageTasks, int otherTasks = otherTaskCount)
{
    QList<Project> projects{makeProject(pageID, 0), makeProject(otherID, 1)};
    for (const QString& id : {Project::inboxID, Project::completedID, Project::deletedID})
        projects.append(Project::fromBaseProjectID(id));
    QList<ProjectSection> sections;
    for (int i = 0; i < 2; ++i) {
        ProjectSection section;
        section.id = QStringLiteral("section-%1").arg(i);
        section.projectID = pageID;
        section.title = QStringLiteral("Section %1").arg(i);
        section.index = i;
        sections.append(section);
    }
    const QStringList sectionIDs{pageID, sections[0].id, sections[1].id};
    const QDate today = QDate::currentDate();
    QList<TaskDo> tasks;
    tasks.reserve(otherTasks + pageTasks);
    auto add = [&](const QString& id, const QString& projectID, const QString& sectionID, int index) {
        TaskDo task;
        task.id = id;
        task.title = QStringLiteral("Task %1").arg(id);
        task.projectID = projectID;
        task.sectionID = sectionID;
        task.index = index;
        // Every third task has a day, shown as a pill.
        if (index % 3 == 0)
            task.startDate = Date::fromQDateTime(QDateTime(today.addDays(1 + index % 30), QTime(12, 0)));
        tasks.append(std::move(task));
    };
    for (int i = 0; i < otherTasks; ++i)
        add(QStringLiteral("other-%1").arg(i), otherID, otherID, i);
    for (int i = 0; i < pageTasks; ++i)
        add(QStringLiteral("page-%1").arg(i), pageID, sectionIDs[i % 3], i / 3);
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>(projects));
    SharedKey::allSections().set(arch::IdentifiedArray<ProjectSection>(sections));
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(std::move(tasks)));
    SharedKey::selectedTasks().set({});
    SharedKey::draggedTasks().set({});
    SharedKey::dragPosition().set(QPointF(0, 0));
}

class Stopwatch {
public:
    Stopwatch() : m_cpu(processSeconds()) { m_timer.start(); }
    Span stop() const { return {double(m_timer.nsecsElapsed()) / 1e9, processSeconds() - m_cpu}; }

private:
    QElapsedTimer m_timer;
    double m_cpu;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
    state.counters["cpu_min_ms"] = cpuMs.empty() ? 0 : *std::min_element(cpuMs.begin(), cpuMs.end());
    state.counters["cpu_max_ms"] = cpuMs.empty() ? 0 : *std::max_element(cpuMs.begin(), cpuMs.end());
}

// The page, shown and laid out, with its rows painted once.
std::unique_ptr<ProjectView> showPage(int pageTasks, int otherTasks = otherTaskCount)
{
    fillSharedArrays(pageTasks, otherTasks);
    auto view = arch::withDependencies(previewServices, [] {
        return std::make_unique<ProjectView>(
            arch::Store<ProjectFeature>(ProjectFeature::State(makeProject(pageID, 0)), previewServices));
    });
    view->resize(1100, 800);
    view->show();
    QElapsedTimer shown;
    shown.start();
    while ((!view->windowHandle() || !view->windowHandle()->isExposed()) && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    view->repaint();
    return view;
}

QScrollArea* scrollAreaOf(ProjectView& view) { return view.pageColumn()->findChild<QScrollArea*>(); }

void settle(ProjectView& view)
{
    QCoreApplication::processEvents();
    view.repaint();
}

// The start of a row's drag as the list makes it: the row's store told, the drag keys set.
void beginDrag(TaskListView* list, const QString& id)
{
    arch::Store<TaskFeature>* store = list->rowStore(id);
    store->send(TaskFeature::OnDrag{QPointF(0, 0)});
    store->send(TaskFeature::TaskDragChanged{QPointF(5, 5)});
}

template <typename Event>
void sendDrag(TaskListView* list, const QMimeData* data, QPoint at)
{
    Event event(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &event);
}

void BM_ProjectPageDragMove(benchmark::State& state)
{
    auto view = showPage(int(state.range(0)));
    TaskListView* list = view->sectionViews().first()->taskListView();
    const QList<TaskDo> tasks = list->tasks();
    if (tasks.size() < 4) {
        state.SkipWithError("the page shows too few rows");
        return;
    }
    const QString draggedID = tasks[1].id;
    const QString targetID = tasks[3].id;
    std::unique_ptr<QMimeData> data(TaskDropDelegate::mimeData(draggedID));
    beginDrag(list, draggedID);
    sendDrag<QDragEnterEvent>(list, data.get(), list->rowRect(targetID).topLeft() + QPoint(20, 10));
    settle(*view);
    int moves = 0;
    timed(state, [&] {
        const int y = (++moves % 2) ? 24 : 10;
        const Stopwatch watch;
        const QPoint at = list->rowRect(targetID).topLeft() + QPoint(20, y);
        sendDrag<QDragMoveEvent>(list, data.get(), at);
        SharedKey::dragPosition().set(list->viewport()->mapToGlobal(QPointF(at)));
        settle(*view);
        return watch.stop();
    });
    TaskView::finishDrag(false);
}
BENCHMARK(BM_ProjectPageDragMove)->Arg(500)->Arg(2000)->Arg(5000)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// A sweep: the dragged row carried down across the page's rows, one row per
// step, with 50,000 tasks of another project in the shared array: each step
// leaves a row and enters the next, as the pointer does (aim: 8 ms a step).
void BM_ProjectPageDragSweep(benchmark::State& state)
{
    auto view = showPage(int(state.range(0)), 50000);
    TaskListView* list = view->sectionViews().first()->taskListView();
    const QList<TaskDo> tasks = list->tasks();
    if (tasks.size() < 8) {
        state.SkipWithError("the page shows too few rows");
        return;
    }
    // The rows of the window's first screenful, as the pointer would cross them.
    const int last = int(std::min<qsizetype>(tasks.size(), 24)) - 1;
    const QString draggedID = tasks[0].id;
    std::unique_ptr<QMimeData> data(TaskDropDelegate::mimeData(draggedID));
    beginDrag(list, draggedID);
    int at = 1;
    sendDrag<QDragEnterEvent>(list, data.get(), list->rowRect(tasks[at].id).topLeft() + QPoint(20, 10));
    settle(*view);
    bool down = true;
    timed(state, [&] {
        // Down to the last row, then back up.
        if (at == last)
            down = false;
        else if (at == 1)
            down = true;
        at += down ? 1 : -1;
        const QRect to = list->rowRect(tasks[at].id);
        const QPoint point = to.topLeft() + QPoint(20, down ? 4 : to.height() - 4);
        const Stopwatch watch;
        sendDrag<QDragMoveEvent>(list, data.get(), point);
        SharedKey::dragPosition().set(list->viewport()->mapToGlobal(QPointF(point)));
        settle(*view);
        return watch.stop();
    });
    TaskView::finishDrag(false);
}
BENCHMARK(BM_ProjectPageDragSweep)->Arg(500)->Arg(5000)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_ProjectPageEditElsewhere(benchmark::State& state)
{
    auto view = showPage(int(state.range(0)));
    int told = 0;
    for (ProjectSectionView* section : view->sectionViews()) {
        QAbstractItemModel* model = section->taskListView()->model();
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [&told] { ++told; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&told] { ++told; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, model, [&told] { ++told; });
    }
    int edits = 0;
    timed(state, [&] {
        const QString title = QStringLiteral("Edited %1").arg(++edits);
        const Stopwatch watch;
        SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) {
            tasks.update(QStringLiteral("other-%1").arg(edits % otherTaskCount), [&](TaskDo& t) { t.title = title; });
        });
        settle(*view);
        return watch.stop();
    });
    int rows = 0;
    for (ProjectSectionView* section : view->sectionViews())
        rows += int(section->tasks().size());
    state.counters["rowsListed"] = double(rows);
    if (told != 0)
        state.SkipWithError("an edit in another project was told to the page's lists");
}
BENCHMARK(BM_ProjectPageEditElsewhere)->Arg(500)->Arg(2000)->Arg(5000)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_ProjectPageScrollStep(benchmark::State& state)
{
    auto view = showPage(int(state.range(0)));
    QScrollArea* scroll = scrollAreaOf(*view);
    QWidget* viewport = scroll->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    timed(state, [&] {
        const Stopwatch watch;
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        settle(*view);
        return watch.stop();
    });
    state.counters["scrolledTo"] = scroll->verticalScrollBar()->value();
    if (scroll->verticalScrollBar()->value() == 0)
        state.SkipWithError("the wheel did not scroll the page");
}
BENCHMARK(BM_ProjectPageScrollStep)->Arg(500)->Arg(2000)->Arg(5000)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
