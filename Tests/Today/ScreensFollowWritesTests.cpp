// Today, the planner's day and a project page, open together over the task store: after
// each write each of them shows what the same screen made afresh shows.
#include "TodayTestSupport.h"

#include "Planner/PlannerView.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Projects/ProjectSection/ProjectSectionView.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskListView.h"
#include "Tasks/TaskView.h"
#include "Today/ProjectTasksList/ProjectTasksListView.h"
#include "Today/TodayTasks/DayTasksView.h"
#include "Today/TodayView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

using namespace TodayTest;

namespace {

// A list as it shows: its tasks in order. Each row must show its listed task's title, below the
// row before it; what it finds otherwise is listed as a fault.
QStringList shownColumn(const QString& name, TaskListView* list)
{
    // The name goes in as a line of its own, so a task that sits under another heading makes the
    // result differ even when the order of tasks is the same.
    QStringList out{QStringLiteral("[%1]").arg(name)};
    for (const TaskDo& task : list->tasks())
        out.append(task.id + u' ' + task.title + (task.done ? QStringLiteral(" done") : QString()));
    // Row n of the model stands for task n of the list, so value, text and place are checked by
    // the same number. Faults go into the compared lines, so they surface as a difference from the
    // fresh screen.
    int bottom = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const TaskDo shown = index.data(TaskListModel::TaskRole).value<TaskDo>();
        if (!(shown == list->tasks().at(row)))
            out.append(QStringLiteral("fault: the row of %1 shows another value").arg(shown.id));
        // Tasks without a title are left out of this check, so what their row reads is not held
        // against an empty title.
        if (!shown.title.isEmpty() && index.data().toString() != shown.title)
            out.append(QStringLiteral("fault: the row of %1 reads %2").arg(shown.id, index.data().toString()));
        const QRect rect = list->visualRect(index);
        if (rect.top() < bottom)
            out.append(QStringLiteral("fault: the row of %1 overlaps the one before").arg(shown.id));
        // Top plus height is the first free pixel below the row. QRect::bottom() is one less for
        // historical reasons: a row at 0 with height 30 gives 30 here and 29 there, and a next row
        // starting at 29 would pass unnoticed.
        bottom = rect.top() + rect.height();
    }
    return out;
}

// What a screen's window shows: its backing store, as painted write by write.
QImage shownPixels(QWidget& view)
{
    // Grabs from the screen instead of calling grab() on the widget, which would paint it again
    // and so hide places left unpainted. The fixed format matters because images of different
    // formats do not compare equal by their pixels alone.
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether a screen's window shows in `area` (all of it when empty) what the same screen made
// afresh paints there: a place that a write moved, grew or shrank and that was not painted
// again keeps the pixels of before, and a row that draws from what it laid out before (an
// elided title) draws what it showed before.
bool showsWhatAFreshOnePaints(QWidget& view, QWidget& fresh, QRect area = {})
{
    // The two sides are taken differently on purpose: the open screen as its window stands, the
    // fresh one rendered for this call. Both windows must have the same size, or the images differ
    // whatever they show.
    QImage shown = shownPixels(view);
    QImage painted = fresh.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!area.isEmpty()) {
        shown = shown.copy(area);
        painted = painted.copy(area);
    }
    // Two null images are equal, so a failed grab has to be ruled out before the comparison counts
    // for anything.
    return !shown.isNull() && shown == painted;
}

// Today's task list as it shows in the page (the pet beside it moves on its own).
QRect taskListArea(TodayView& view)
{
    // Measures the widget around the list and not the list itself, whose own size may differ from
    // the part that can be seen. The rectangle is in the page's coordinates, as the grabbed images
    // are.
    const QWidget* viewport = view.tasksList()->parentWidget();
    return QRect(viewport->mapTo(&view, QPoint(0, 0)), viewport->size());
}

QStringList shownToday(TodayView& view)
{
    QStringList out;
    // Takes the blocks in the order the list holds them, with the header's text as name, so a
    // changed group order or a stale header shows up as well as a changed task.
    for (ProjectTasksListView* block : view.tasksList()->blocks())
        out += shownColumn(block->header()->text(), block->taskList());
    return out;
}

QStringList shownPlanner(PlannerView& view)
{
    return shownColumn(view.tasksHeaderText(), view.taskListView());
}

QStringList shownPage(ProjectView& view)
{
    QStringList out;
    // Uses the section's id as name, so a task that moved between sections gives another result
    // even if the tasks follow one another as before.
    for (ProjectSectionView* section : view.sectionViews())
        out += shownColumn(section->store()->id, section->taskListView());
    return out;
}

// Fills the database and the shared settings, opens the three screens on them, and writes through
// the same manager. A second call of open() gives screens built from the current data, which serve
// as the reference for those opened earlier.
class ScreensFollowWritesTest : public TodayFixture {
protected:
    void SetUp() override
    {
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>{Build::area("home", 0)});
        for (const char* id : {"P", "Q"}) {
            Project project = Build::project(id, id[0] == 'P' ? 0 : 1, "home");
            project.title = QStringLiteral("Project %1").arg(id);
            wait(db->addProject(project));
        }
        wait(db->addSection(Build::section("S", "P")));
        // Forty tasks of the page's project, every third on today, some in section S; ten of Q.
        QList<TaskDo> tasks;
        // p3, p7 up to p39 go to section S, the others to none. i / 2 gives neighbours the same
        // index, such as p0 and p1 at 0, so ties are present. p0, p3 up to p39 start today; the
        // others start two to six days later.
        for (int i = 0; i < 40; ++i) {
            TaskDo task = placed(QStringLiteral("p%1").arg(i), i % 4 == 3 ? "S" : "P", i / 2);
            task.title = QStringLiteral("Task p%1").arg(i);
            task.startDate = at(i % 3 == 0 ? 0 : 2 + i % 5, 12, 0);
            tasks.append(task);
        }
        for (int i = 0; i < 10; ++i) {
            TaskDo task = placed(QStringLiteral("q%1").arg(i), "Q", i, "Q");
            task.title = QStringLiteral("Task q%1").arg(i);
            // The odd ones start today and the even ones tomorrow, so q0 is on no screen: not
            // today, not on the planner's day, and not on the page of P.
            task.startDate = at(i % 2 ? 0 : 1, 12, 0);
            tasks.append(task);
        }
        store(tasks);
        // The screens read these shared values, so they are set before the first open(); the later
        // fresh ones then show the same option, day and layout.
        TodayDisplayOptions::selected().set("today");
        SharedKey::selectedDate().set(now);
        SharedKey::plannerLayout().set(PlannerLayout::day);
    }

    // The planner's store is optional so that the struct can be made empty first and filled once
    // the dependencies are in place.
    struct Screens {
        std::unique_ptr<TodayView> today;
        std::unique_ptr<PlannerView> planner;
        std::optional<arch::Store<PlannerFeature>> plannerStore;
        std::unique_ptr<ProjectView> page;
    };

    // The three screens, shown in windows of their own, as the write benchmark opens them.
    std::unique_ptr<Screens> open()
    {
        auto screens = std::make_unique<Screens>();
        const arch::DependencyModifier deps = dependencies();
        // The views and stores are made inside this scope so that what they look up while being
        // built comes from the test's dependencies.
        arch::withDependencies(deps, [&] {
            screens->today = std::make_unique<TodayView>(todayStore());
            screens->plannerStore.emplace(PlannerFeature::State(std::nullopt, 60), deps);
            screens->planner = std::make_unique<PlannerView>(*screens->plannerStore);
            const Project project = *SharedKey::allProjects().value().byId("P");
            screens->page = std::make_unique<ProjectView>(arch::Store<ProjectFeature>(ProjectFeature::State(project), deps));
        });
        // Fixed sizes make an older window and a fresh one comparable pixel by pixel.
        screens->today->resize(1100, 700);
        screens->planner->resize(1280, 820);
        screens->page->resize(900, 620);
        for (QWidget* view : {static_cast<QWidget*>(screens->today.get()), static_cast<QWidget*>(screens->planner.get()),
                              static_cast<QWidget*>(screens->page.get())}) {
            // A window has to be exposed before its pixels on the screen can be read, so each is
            // waited for here.
            view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        }
        // Handling events can queue further ones, such as a paint after a layout, so one pass
        // might leave some waiting.
        for (int pass = 0; pass < 3; ++pass)
            QApplication::processEvents();
        return screens;
    }

    // Reads from the database, so it returns the task with the changes of the writes before. The
    // id must exist, as the result is dereferenced unchecked.
    TaskDo stored(const QString& id) { return *wait(db->fetchTask(id)); }
    // The toggle is started, the test clock is moved on, and then the result is awaited. Time on
    // that clock passes just when a test advances it, so awaiting first could wait for a delay
    // that does not end.
    void toggle(const QString& id)
    {
        auto running = manager.taskDB.toggleTaskCompletion(id);
        arch::testClock()->advance(std::chrono::seconds(1));
        wait(std::move(running));
    }
};

TEST_F(ScreensFollowWritesTest, AfterEachWriteEachScreenShowsWhatItShowsMadeAfresh)
{
    const auto screens = open();
    // Guards against comparing empty screens, which would agree whatever happened. The page needs
    // more than 40 lines: its forty tasks and at least one section name.
    ASSERT_FALSE(shownToday(*screens->today).isEmpty());
    ASSERT_GT(shownPlanner(*screens->planner).size(), 10);
    ASSERT_GT(shownPage(*screens->page).size(), 40);

    // Changes a freshly read copy and writes it through the manager, the path whose effects the
    // open screens must follow.
    auto edit = [&](const QString& id, const std::function<void(TaskDo&)>& change) {
        TaskDo task = stored(id);
        change(task);
        wait(manager.taskDB.updateTask(task));
    };
    struct Write {
        const char* name;
        std::function<void()> write;
    };
    // Runs in order on the same data, so a step can build on those before: the undo toggles p6
    // back, and each later edit meets the screens as the earlier ones left them. A new step must
    // change the list of tasks, or the wait after it fails.
    const QList<Write> writes = {
        {"an add at the top of the page, on today", [&] {
             TaskDo task = placed("new", "P", 0);
             task.title = "Added";
             task.startDate = at(0, 12, 0);
             wait(manager.taskDB.addTask(task.id, task, "P", false));
         }},
        {"a check-off", [&] { toggle("p6"); }},
        {"its undo", [&] { toggle("p6"); }},
        {"a title edit of a task every screen shows", [&] { edit("p9", [](TaskDo& t) { t.title = "Renamed"; }); }},
        {"a title edit of a task no screen shows", [&] { edit("q0", [](TaskDo& t) { t.title = "Renamed too"; }); }},
        {"into today", [&] { edit("p4", [&](TaskDo& t) { t.startDate = at(0, 9, 0); }); }},
        {"out of today", [&] { edit("p12", [&](TaskDo& t) { t.startDate = at(1, 9, 0); }); }},
        {"into another project", [&] {
             // Project and section change together, since a task outside real sections carries its
             // project's id as sectionID. Index 4 is also that of q4, so it arrives at a tie.
             edit("p15", [](TaskDo& t) {
                 t.projectID = t.sectionID = "Q";
                 t.index = 4;
             });
         }},
        {"into the section, first", [&] {
             // The lowest index in S so far is 1, held by p3, so -1 puts p18 at its top.
             edit("p18", [](TaskDo& t) {
                 t.sectionID = "S";
                 t.index = -1;
             });
         }},
        {"a new index in the page", [&] { edit("p0", [](TaskDo& t) { t.index = 7; }); }},
        {"a removal", [&] { wait(manager.taskDB.deleteTask("p3")); }},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        // Taken before the write, because the shared list follows the database with a delay. Fresh
        // screens opened before it has changed could show the old tasks and agree with screens
        // that missed the write.
        const QList<TaskDo> before = SharedKey::allTasks().value().toList();
        write.write();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks().value().toList() != before; }));
        const auto fresh = open();
        // The open screens may need a few turns of the event loop to catch up, so equality is
        // waited for. The comparisons after it repeat the check as text, so a failure prints the
        // lines that differ.
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            return shownToday(*screens->today) == shownToday(*fresh->today)
                   && shownPlanner(*screens->planner) == shownPlanner(*fresh->planner)
                   && shownPage(*screens->page) == shownPage(*fresh->page);
        }));
        EXPECT_EQ(shownToday(*screens->today).join(u'\n').toStdString(), shownToday(*fresh->today).join(u'\n').toStdString());
        EXPECT_EQ(shownPlanner(*screens->planner).join(u'\n').toStdString(),
                  shownPlanner(*fresh->planner).join(u'\n').toStdString());
        EXPECT_EQ(shownPage(*screens->page).join(u'\n').toStdString(), shownPage(*fresh->page).join(u'\n').toStdString());
        // Pixels come after the contents, since a row can hold the right task and still show an
        // old picture. On Today just the list's area is compared, because the pet moves in both
        // windows independently.
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            return showsWhatAFreshOnePaints(*screens->today, *fresh->today, taskListArea(*screens->today));
        }))
            << "Today";
        EXPECT_TRUE(
            TestSupport::waitUntil([&] { return showsWhatAFreshOnePaints(*screens->planner, *fresh->planner); }))
            << "the planner";
        EXPECT_TRUE(TestSupport::waitUntil([&] { return showsWhatAFreshOnePaints(*screens->page, *fresh->page); }))
            << "the project page";
    }
    // Lets the work queued in the background finish while the fixture still exists, and fails the
    // test if it does not.
    ASSERT_TRUE(background->drain());
}

} // namespace
