#include "TodayTestSupport.h"

#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Support/TestEnvironment.h"
#include "Components/Buttons/PickerButton.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorTextField.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskListView.h"
#include "Tasks/TaskView.h"
#include "Today/ProjectTasksList/ProjectTasksListView.h"
#include "Today/TodayTasks/DayTasksView.h"
#include "Style/Theme/Theme.h"
#include "Today/TodayView.h"
#include "Planner/PlannerDay/PlannerDayView.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QAccessible>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace TodayTest;
using F = TodayFeature;

namespace {

// The application palette of the dark scheme.
QPalette darkPalette(QPalette dark)
{
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Button, QColor(0x2a, 0x2a, 0x2a));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    return dark;
}

// Light, then dark: <name>.png and <name>-dark.png.
void lightAndDark(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    TestSupport::saveScreenshot(widget, name);
    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette(light));
    widget->update();
    QApplication::processEvents();
    TestSupport::saveScreenshot(widget, name + QStringLiteral("-dark"));
    QApplication::setPalette(light);
}

QScrollArea* scrollAreaOf(QWidget* list)
{
    return qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
}

// The list of the block that holds a task, or null.
TaskListView* listOf(TodayView* view, const QString& id)
{
    for (ProjectTasksListView* block : view->tasksList()->blocks())
        if (block->taskList()->taskModel()->rowOf(id) >= 0)
            return block->taskList();
    return nullptr;
}

// The ids a block's list shows, in its rows' order.
QStringList idsOf(const TaskListView* list)
{
    QStringList ids;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids.append(list->model()->index(row, 0).data(TaskListModel::IdRole).toString());
    return ids;
}

// The titles a block's rows show, in order.
QStringList titlesOf(const ProjectTasksListView* block)
{
    QStringList titles;
    for (int row = 0; row < block->taskList()->model()->rowCount(); ++row)
        titles.append(block->taskList()->model()->index(row, 0).data().toString());
    return titles;
}

// The ids of every block's rows, in the order listed.
QStringList listedIds(TodayView* view)
{
    QStringList ids;
    for (ProjectTasksListView* block : view->tasksList()->blocks())
        ids += idsOf(block->taskList());
    return ids;
}

// A click on a task's row, clear of its check box.
void clickRow(TodayView* view, const QString& id, Qt::KeyboardModifiers modifiers = {})
{
    TaskListView* list = listOf(view, id);
    ASSERT_TRUE(list) << id.toStdString();
    const QRect row = list->rowRect(id);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, QPoint(row.left() + 60, row.center().y()));
}

// Whether a task's row is shown picked.
bool shownPicked(TodayView* view, const QString& id)
{
    TaskListView* list = listOf(view, id);
    return list && list->selectionModel()->isSelected(list->taskModel()->index(list->taskModel()->rowOf(id)));
}

// Where the keyboard is: the current row of the list that has it ("<id> row"), or what outside
// the lists holds it.
QString focusedStop()
{
    QWidget* widget = QApplication::focusWidget();
    if (auto* list = qobject_cast<TaskListView*>(widget))
        return list->currentIndex().data(TaskListModel::IdRole).toString() + QStringLiteral(" row");
    return widget ? QStringLiteral("outside the rows: ") + QString::fromLatin1(widget->metaObject()->className())
                  : QStringLiteral("nothing");
}

// Moves the keyboard into the list of `id`'s block, on its row, as Tab into it and the arrows do.
void focusRow(TodayView* view, const QString& id)
{
    TaskListView* list = listOf(view, id);
    ASSERT_TRUE(list) << id.toStdString();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->hasFocus(); }));
    const int target = list->taskModel()->rowOf(id);
    while (list->currentIndex().row() != target) {
        const int before = list->currentIndex().row();
        QTest::keyClick(list, before < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(list->currentIndex().row(), before) << "the arrows did not move toward " << id.toStdString();
    }
}

// From the first of `stops`, Down walks them in order and Up back to the first.
void walkStops(const QStringList& stops)
{
    for (qsizetype i = 1; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return focusedStop() == stops[i]; }))
            << "Down reached " << focusedStop().toStdString() << " in place of " << stops[i].toStdString();
    }
    for (qsizetype i = stops.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return focusedStop() == stops[i]; }))
            << "Up reached " << focusedStop().toStdString() << " in place of " << stops[i].toStdString();
    }
}

// The pixels the page shows over a task's row, and those a task row widget of the row's task
// shows in the same place at the same size: the title it drew is `shownTitle`.
struct RowDrawing {
    QImage listed;
    QImage fresh;
    QString shownTitle;
};
RowDrawing drawRow(QWidget* window, TaskListView* list, const QString& id)
{
    const QRect row = list->rowRect(id);
    const QRect inWindow(list->viewport()->mapTo(window, row.topLeft()), row.size());
    RowDrawing drawing;
    QApplication::processEvents(); // what a write or a new scheme posted, done as before a screen's paint
    drawing.listed = window->grab(inWindow).toImage().convertToFormat(QImage::Format_ARGB32);
    const TaskDo task = list->taskModel()->taskAt(list->taskModel()->rowOf(id));
    TaskView fresh(true, task, true, true, true, false, list->parentWidget());
    fresh.setGeometry(QRect(list->viewport()->mapTo(list->parentWidget(), row.topLeft()), row.size()));
    fresh.show();
    fresh.raise();
    QApplication::processEvents();
    drawing.fresh = window->grab(inWindow).toImage().convertToFormat(QImage::Format_ARGB32);
    drawing.shownTitle = fresh.shownTitleText();
    return drawing;
}

// The colour the window shows at a point of `widget`.
QColor shownColor(QWidget* window, QWidget* widget, QPoint point)
{
    return window->grab().toImage().pixelColor(widget->mapTo(window, point));
}

class TodayViewTest : public TodayFixture {
protected:
    void SetUp() override
    {
        Area home = Build::area("home", 1);
        home.title = "Home";
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>{Build::area("noArea", 0), home});
        Project garden = Build::project("garden", 0, "home");
        garden.title = "Garden";
        garden.color = "34C759";
        garden.icon = "carrot.fill";
        wait(db->addProject(garden));
        TaskDo water = placed("water", "garden", 0, "garden");
        water.title = "Water the tomatoes";
        water.startDate = now;
        TaskDo call = placed("call", "inbox", 0, "inbox");
        call.title = "Call the plumber";
        call.deadline = now;
        TaskDo later = placed("later", "garden", 1, "garden");
        later.title = "Prune the hedge";
        later.startDate = at(9, 12, 0);
        store({water, call, later});
        UserInfo user = SharedKey::userInfo().value();
        user.nickname = "Ada";
        SharedKey::userInfo().set(user);
        TodayDisplayOptions::selected().set("today");
    }

    // The page alone in a shown window of the main window's size.
    TodayView* showInWindow(QWidget& window)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new TodayView(todayStore());
        layout->addWidget(view);
        window.resize(1100, 720);
        window.show();
        return view;
    }
};

TEST(TodayGreeting, FirstEntryNicknameAndClosingMark)
{
    EXPECT_EQ(TodayView::greeting({"Good Morning"}, "Ada"), "Good Morning, Ada");
    EXPECT_EQ(TodayView::greeting({"Trick or Treat", "!"}, "Ada"), "Trick or Treat, Ada!");
    EXPECT_EQ(TodayView::greeting({"Hi", "there", "?"}, "Ada"), "Hi, Ada?");
    EXPECT_EQ(TodayView::greeting({}, "Ada"), "Hello, Ada");
    EXPECT_EQ(TodayView::greeting({"Hello"}, ""), "Hello, ");
}

TEST_F(TodayViewTest, ShowsTheDaysTasksByProjectAndNewTaskOpensTheEditorBeside)
{
    QWidget window;
    TodayView* view = showInWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(view->greetingLabel()->text().section(", ", 1), "Ada");
    EXPECT_EQ(view->dateLabel()->text(), QLocale().toString(now.toQDateTime(zone), "ddd, d MMM"));
    EXPECT_TRUE(view->petCardSlot()->isVisible());
    EXPECT_FALSE(view->daySummaryCardSlot()->isVisible()) << "no summary, no card";
    EXPECT_FALSE(view->editorColumn()->isVisible());
    QStringList blocks;
    for (ProjectTasksListView* block : view->tasksList()->blocks())
        blocks.append(block->header()->text() + ": " + titlesOf(block).join(", "));
    EXPECT_EQ(blocks, (QStringList{"Inbox: Call the plumber", "Garden: Water the tomatoes"}));
    EXPECT_EQ(view->tasksList()->blocks().last()->header()->accessibleName(), "Project: Garden");
    lightAndDark(&window, QStringLiteral("Today"));

    const int contentWidth = view->contentColumn()->width();
    QAction* newTask = WindowShortcuts::of(&window).action(QKeySequence(Qt::CTRL | Qt::Key_N));
    ASSERT_TRUE(newTask) << "Command-N is one window action";
    newTask->trigger();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() != nullptr; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->contentColumn()->width() == contentWidth - TodayView::kEditorWidth; }))
        << "the cards keep clear of the panel";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->tasksList()->groups().first().tasks.size() == 2; }))
        << "the new inbox task is listed";
    // A screen reader meets the rows in the order they are drawn, the new one too.
    TaskListView* inboxRows = view->tasksList()->blocks().first()->taskList();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return inboxRows->model()->rowCount() == 2 && inboxRows->height() == inboxRows->sizeHint().height();
    })) << "the list makes room for the new row";
    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(inboxRows);
    ASSERT_TRUE(column);
    QList<int> tops;
    QStringList read;
    for (int i = 0; i < column->childCount(); ++i)
        if (QAccessibleInterface* row = column->child(i); row && row->role() == QAccessible::ListItem) {
            tops << row->rect().top();
            read << row->text(QAccessible::Name);
        }
    ASSERT_EQ(tops.size(), 2);
    EXPECT_LT(tops[0], tops[1]) << "read in the order drawn";
    EXPECT_EQ(read, titlesOf(view->tasksList()->blocks().first()));
    lightAndDark(&window, QStringLiteral("TodayTaskEditor"));

    // A click on the page beside the panel closes it, and so does Escape in the panel; the empty task
    // is dropped.
    const std::pair<const char*, std::function<void()>> closings[] = {
        {"a click beside", [&] { QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20)); }},
        {"Escape", [&] {
             window.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
             view->taskEditor()->titleField()->input()->setFocus();
             QTest::keyClick(view->taskEditor()->titleField()->input(), Qt::Key_Escape);
         }},
    };
    for (const auto& [how, close] : closings) {
        SCOPED_TRACE(how);
        if (!view->taskEditor())
            newTask->trigger();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() != nullptr; }));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks()->size() == 4; }));
        close();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() == nullptr; }));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks()->size() == 3; }));
    }
    ASSERT_TRUE(background->drain());
}

// A task of today whose title is longer than any row is wide.
TaskDo longTitled(const Date& day)
{
    TaskDo task = placed("long", "garden", 2, "garden");
    task.title = "Take the old fence panels to the recycling centre before the weekend and buy new posts";
    task.startDate = day;
    return task;
}

TEST_F(TodayViewTest, ALongTitleEndsWithAnEllipsisWhereTheRowIsTooNarrow)
{
    const TaskDo longOne = longTitled(now);
    store({longOne});
    QWidget window;
    TodayView* view = showInWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listOf(view, "long") != nullptr; }));
    QApplication::processEvents();
    // The row is drawn as a row widget of its width draws the task, which ends its title early.
    const RowDrawing drawing = drawRow(&window, listOf(view, "long"), "long");
    EXPECT_TRUE(drawing.listed == drawing.fresh) << "the listed row is drawn otherwise";
    const QString shown = drawing.shownTitle;
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(longOne.title.startsWith(shown.chopped(1).trimmed())) << shown.toStdString();
    lightAndDark(&window, QStringLiteral("TodayLongTitle"));

    // A title that fits is shown whole.
    ASSERT_TRUE(listOf(view, "water"));
    const RowDrawing fits = drawRow(&window, listOf(view, "water"), "water");
    EXPECT_TRUE(fits.listed == fits.fresh);
    EXPECT_EQ(fits.shownTitle, "Water the tomatoes");
}

// A row shown before a change of its title or its width paints as a row made now for the same
// task in the same place.
TEST_F(TodayViewTest, ATitleAfterAnEditOrAResizeIsDrawnAsANewRowDrawsIt)
{
    const TaskDo longOne = longTitled(now);
    store({longOne});
    QWidget window;
    TodayView* view = showInWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto listOfLong = [&] { return listOf(view, "long"); };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listOfLong() != nullptr; }));
    // Drawn as a new row in its place draws the task it shows, at its size.
    auto drawnAsNew = [&] {
        return TestSupport::waitUntil([&] {
            const RowDrawing drawing = drawRow(&window, listOfLong(), "long");
            return drawing.listed == drawing.fresh;
        });
    };
    auto shownTitle = [&] { return drawRow(&window, listOfLong(), "long").shownTitle; };
    (void)window.grab(); // the title drawn once as it was
    ASSERT_TRUE(drawnAsNew());

    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool(const TaskListView&)> done;
    };
    const QString retitled = QStringLiteral("Paint the shed door green and oil the hinges of the garden gate twice");
    const int wide = listOfLong()->rowRect("long").width();
    const Change changes[] = {
        {"a title edit",
         [&] {
             TaskDo task = *wait(db->fetchTask("long"));
             task.title = retitled;
             wait(manager.taskDB.updateTask(task));
         },
         [&](const TaskListView& list) {
             return list.taskModel()->taskAt(list.taskModel()->rowOf("long")).title == retitled;
         }},
        {"a narrower window", [&] { window.resize(820, 720); },
         [&](const TaskListView& list) { return list.rowRect("long").width() < wide; }},
        {"a wider window", [&] { window.resize(1300, 720); },
         [&](const TaskListView& list) { return list.rowRect("long").width() > wide; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const QString before = shownTitle();
        change.make();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return listOfLong() && change.done(*listOfLong()); }));
        QApplication::processEvents();
        EXPECT_NE(shownTitle(), before) << "the title ends elsewhere";
        EXPECT_TRUE(drawnAsNew());
    }
}

// The list is one Tab stop: Down and Up walk the rows of every group in the order they are
// listed, also once a task came in at the top of the first group; Tab and Shift+Tab leave the
// list from any row, and come back to the row the keyboard left.
TEST_F(TodayViewTest, TheArrowsWalkTheRowsInTheirOrderAndTabLeavesTheList)
{
    // The rows' stores, made as the keys need them, reach the test's task store.
    const arch::DependencyValues values = arch::derivedDependencies(dependencies());
    const arch::DependencyScope scope(values);
    QWidget window;
    TodayView* view = showInWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto listed = [&] { return listedIds(view); };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listed() == QStringList{"call", "water"}; }))
        << listed().join(u' ').toStdString();
    TaskDo first = placed("first", "inbox", -1, "inbox");
    first.title = "Find the invoice";
    first.startDate = now;
    wait(manager.taskDB.addTask(first.id, first, first.projectID, false));
    const QStringList order = {"first", "call", "water"};
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listed() == order; })) << listed().join(u' ').toStdString();

    const auto focused = focusedStop;
    QStringList stops;
    for (const QString& id : order)
        stops << id + QStringLiteral(" row");
    ASSERT_NO_FATAL_FAILURE(focusRow(view, "first"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return focused() == stops.first(); }));
    ASSERT_NO_FATAL_FAILURE(walkStops(stops));
    // Past either end the keyboard stays on the end row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(focused(), stops.first());
    // Before the rows comes what came before the list, and Tab from there comes back to the row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return focused() != stops.first(); }));
    EXPECT_TRUE(focused().startsWith(QStringLiteral("outside"))) << focused().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return focused() == stops.first(); })) << focused().toStdString();
    // From a row down the list, one Tab leaves it, and Shift+Tab comes back to that row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(focused(), stops.last());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return focused() != stops.last(); }));
    EXPECT_TRUE(focused().startsWith(QStringLiteral("outside"))) << focused().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return focused() == stops.last(); })) << focused().toStdString();
    // Return on the row the arrows reached opens it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() && view->taskEditor()->taskID() == "water"; }));
    // Space on the row the arrows reached checks its task off.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return focused() == QStringLiteral("call row"); })) << focused().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    arch::testClock()->advance(std::chrono::seconds(1));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchTask("call"))->done; }))
        << "Space on the row checks the task off";
    EXPECT_FALSE(wait(db->fetchTask("water"))->done);
    ASSERT_TRUE(background->drain());
}

// A row that its task took to another place of its group, with no row made, takes its place
// there: Down and Up walk the group's rows in the order they are listed after each move.
TEST_F(TodayViewTest, TheArrowsFollowARowThatItsTaskTookToAnotherPlace)
{
    QWidget window;
    TodayView* view = showInWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The garden's rows: the group whose rows move.
    auto listed = [&] { return listOf(view, "water") ? idsOf(listOf(view, "water")) : QStringList(); };
    TaskDo weed = placed("weed", "garden", 1, "garden");
    weed.title = "Weed the beds";
    weed.startDate = now;
    wait(manager.taskDB.addTask(weed.id, weed, weed.projectID, false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listed() == QStringList{"water", "weed"}; }))
        << listed().join(u' ').toStdString();

    struct Move {
        const char* what;
        QString task;
        double index;
        QStringList order;
    };
    const Move moves[] = {
        {"the last row goes to the top", "weed", -1, {"weed", "water"}},
        {"the first row goes to the end", "weed", 5, {"water", "weed"}},
        {"the other row goes past it", "water", 9, {"weed", "water"}},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        TaskListView* garden = listOf(view, "water");
        QSignalSpy resets(garden->model(), &QAbstractItemModel::modelReset);
        QSignalSpy moved(garden->model(), &QAbstractItemModel::rowsMoved);
        TaskDo task = *wait(manager.taskDB.fetchTask(move.task));
        task.index = move.index;
        wait(manager.taskDB.updateTask(task));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return listed() == move.order; })) << listed().join(u' ').toStdString();
        EXPECT_EQ(listOf(view, "water"), garden) << "the block keeps its list";
        EXPECT_EQ(resets.size(), 0) << "the move was told as a reset: the current row and the picks would go";
        EXPECT_EQ(moved.size(), 1);
        QStringList stops;
        for (const QString& id : move.order)
            stops << id + QStringLiteral(" row");
        ASSERT_NO_FATAL_FAILURE(focusRow(view, move.order.first()));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return focusedStop() == stops.first(); }));
        ASSERT_NO_FATAL_FAILURE(walkStops(stops));
    }
    ASSERT_TRUE(background->drain());
}

// The keyboard on a row whose task goes to another project follows it into that project's block.
TEST_F(TodayViewTest, TheKeyboardFollowsARowsTaskIntoAnotherBlock)
{
    QWidget window;
    TodayView* view = showInWindow(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listedIds(view) == QStringList{"call", "water"}; }));
    ASSERT_NO_FATAL_FAILURE(focusRow(view, "water"));
    TaskListView* garden = listOf(view, "water");
    TaskDo water = *wait(manager.taskDB.fetchTask("water"));
    water.projectID = water.sectionID = QStringLiteral("inbox");
    wait(manager.taskDB.updateTask(water));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listOf(view, "water") && listOf(view, "water") != garden; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return focusedStop() == QStringLiteral("water row"); }))
        << focusedStop().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), listOf(view, "water"));
    ASSERT_TRUE(background->drain());
}

TEST_F(TodayViewTest, TheDisplayOptionPicksTheTasksAndEditsReachOnlyTheirRow)
{
    auto* view = new TodayView(todayStore());
    view->resize(1100, 720);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    DayTasksView* list = view->tasksList();
    ASSERT_EQ(list->blocks().size(), 2);

    // One title changes: its row takes it in place; the model tells that row alone, and the
    // other block hears nothing.
    const TaskListView* inboxList = list->blocks().first()->taskList();
    const TaskListView* gardenList = list->blocks().last()->taskList();
    struct Heard {
        QSignalSpy changed, inserted, removed, reset;
        explicit Heard(const QAbstractItemModel* model)
            : changed(model, &QAbstractItemModel::dataChanged), inserted(model, &QAbstractItemModel::rowsInserted),
              removed(model, &QAbstractItemModel::rowsRemoved), reset(model, &QAbstractItemModel::modelReset)
        {
        }
        int all() const { return int(changed.size() + inserted.size() + removed.size() + reset.size()); }
    };
    const Heard inboxHeard(inboxList->model());
    const Heard gardenHeard(gardenList->model());
    auto edit = [](const QString& id, const std::function<void(TaskDo&)>& change) {
        SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) { tasks.update(id, change); });
    };
    edit("water", [](TaskDo& t) { t.title = "Water the beans"; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return titlesOf(list->blocks().last()) == QStringList{"Water the beans"}; }));
    EXPECT_EQ(list->blocks().last()->taskList(), gardenList);
    ASSERT_EQ(gardenHeard.changed.size(), 1);
    EXPECT_EQ(gardenHeard.changed.first().at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(gardenHeard.changed.first().at(1).value<QModelIndex>().row(), 0);
    EXPECT_EQ(gardenHeard.all(), 1) << "no row came or went";
    EXPECT_EQ(inboxHeard.all(), 0) << "the other block's rows are told nothing";
    EXPECT_EQ(list->blocks().first()->taskList(), inboxList);

    // Edits that bring a task onto the day, or take tasks off it, place and drop their rows.
    auto gardenTitles = [&] { return titlesOf(list->blocks().last()); };
    edit("later", [&](TaskDo& t) { t.startDate = now; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return gardenTitles() == QStringList{"Water the beans", "Prune the hedge"}; }))
        << gardenTitles().join(", ").toStdString();
    edit("water", [&](TaskDo& t) { t.startDate = at(9, 12, 0); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return gardenTitles() == QStringList{"Prune the hedge"}; }));
    edit("later", [&](TaskDo& t) { t.startDate = at(9, 12, 0); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->groups().size() == 1; })) << "the emptied block goes";
    EXPECT_EQ(list->blocks().size(), 1);
    EXPECT_EQ(list->blocks().first()->taskList(), inboxList);
    EXPECT_EQ(inboxHeard.all(), 0);
    edit("water", [&](TaskDo& t) { t.startDate = now; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->groups().size() == 2; }));

    QTest::mouseClick(view->displayOptionButton(), Qt::LeftButton);
    ASSERT_TRUE(view->displayOptionPopup());
    auto* selector = view->displayOptionPopup()->findChild<TodayDisplayOptionSelectorView*>();
    ASSERT_TRUE(selector);
    ASSERT_EQ(selector->rows().size(), 5);
    EXPECT_TRUE(selector->rows().first()->isSelected());
    TestSupport::saveScreenshot(view->displayOptionPopup(), QStringLiteral("TodayDisplayOptions"));
    // Inside the page's window, where screen readers look, not a popup window of its own.
    EXPECT_EQ(view->displayOptionPopup()->window(), view);
    QAccessibleInterface* popupAccessible = QAccessible::queryAccessibleInterface(view->displayOptionPopup());
    ASSERT_TRUE(popupAccessible && popupAccessible->parent());
    EXPECT_EQ(popupAccessible->text(QAccessible::Name), "Display options");
    EXPECT_GE(popupAccessible->parent()->indexOfChild(popupAccessible), 0);
    QTest::mouseClick(selector->rows().at(2), Qt::LeftButton); // This Week
    EXPECT_EQ(TodayDisplayOptions::selected().value(), "thisWeek");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->groups().size() == 2 && list->groups().last().tasks.size() == 1; }))
        << "the hedge starts on the ninth day";

    TodayDisplayOptions::selected().set("allTasks");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->groups().last().tasks.size() == 2; }));
    TodayDisplayOptions::selected().set("tomorrow");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->showsEmptyState(); }));
    TestSupport::saveScreenshot(view, QStringLiteral("TodayEmpty"));

    // From the keyboard: the focus moves into the options; Escape closes them and gives it back.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    view->displayOptionButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->displayOptionButton(), Qt::Key_Space);
    ASSERT_TRUE(view->displayOptionPopup());
    ASSERT_TRUE(view->displayOptionPopup()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->displayOptionPopup() || !view->displayOptionPopup()->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), view->displayOptionButton());
    delete view;
    ASSERT_TRUE(background->drain());
}

TEST_F(TodayViewTest, TheTaskListTakesTheColoursOfTheSchemeItChangesTo)
{
    auto* view = new TodayView(todayStore());
    view->resize(1100, 720);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    DayTasksView* list = view->tasksList();
    ProjectTasksListView* inbox = list->blocks().first();
    QWidget* row = inbox->taskList()->viewport();
    const QRect callRect = inbox->taskList()->rowRect("call");
    const QPoint below(list->width() / 2, list->height() - 8); // under the last block
    const QPoint inRow(callRect.right() - 60, callRect.center().y()); // the row's background, clear of its texts
    const QColor lightCard = Theme::customBackground();
    EXPECT_EQ(shownColor(view, list, below), lightCard);
    EXPECT_EQ(shownColor(view, row, inRow), lightCard);
    TestSupport::saveScreenshot(list->window(), QStringLiteral("TodayTasksSchemeLight"));

    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette(light));
    QApplication::processEvents();
    ASSERT_TRUE(Theme::isDark());
    const QColor darkCard = Theme::customBackground();
    ASSERT_NE(darkCard, lightCard);
    EXPECT_EQ(shownColor(view, list, below), darkCard) << "the card shows through the list";
    EXPECT_EQ(shownColor(view, row, inRow), darkCard) << "the rows take the scheme's colours";
    EXPECT_EQ(inbox->header()->palette().color(QPalette::WindowText), Theme::readable(Theme::colorFromHex(
                  Project::fromBaseProjectID(Project::inboxID).color))) << "the inbox title in the scheme's grey";
    TestSupport::saveScreenshot(view, QStringLiteral("TodayTasksSchemeDark"));

    QApplication::setPalette(light);
    QApplication::processEvents();
    EXPECT_EQ(shownColor(view, list, below), lightCard);
    delete view;
    ASSERT_TRUE(background->drain());
}

// A long day: the list scrolls to the rows the arrows move to, each row is named for screen
// readers, and the whole list is one Tab stop.
TEST_F(TodayViewTest, ALongListShowsTheRowsTheArrowsAndScrollingReachAndIsOneTabStop)
{
    constexpr int count = 300;
    SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) {
        for (int i = 0; i < count; ++i) {
            TaskDo task = placed(QStringLiteral("long-%1").arg(i, 3, 10, QLatin1Char('0')), "garden", 10 + i, "garden");
            task.title = QStringLiteral("Chore %1").arg(i);
            task.startDate = now;
            tasks.appendIfAbsent(task);
        }
    });
    auto* view = new TodayView(todayStore());
    view->resize(1100, 720);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    DayTasksView* list = view->tasksList();
    QScrollArea* scroll = scrollAreaOf(list);
    ASSERT_TRUE(scroll);
    ProjectTasksListView* garden = list->blocks().last();
    ASSERT_EQ(garden->store().state().tasks.size(), count + 1);
    TaskListView* rows = garden->taskList();
    ASSERT_EQ(rows->model()->rowCount(), count + 1);
    EXPECT_GT(list->height(), count * 20) << "the list is as tall as all its rows";
    // Each row is a list item named by its title.
    QAccessibleInterface* column = QAccessible::queryAccessibleInterface(rows);
    ASSERT_TRUE(column);
    for (const int row : {0, 1, count / 2, count}) {
        QAccessibleInterface* item = column->child(row);
        ASSERT_TRUE(item) << row;
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), rows->model()->index(row, 0).data().toString());
        EXPECT_FALSE(item->text(QAccessible::Name).isEmpty()) << row;
    }
    // Where a task's row stands in the scroll area's viewport.
    const auto shownRect = [&](const QString& id) {
        const QRect row = rows->rowRect(id);
        return QRect(rows->viewport()->mapTo(scroll->viewport(), row.topLeft()), row.size());
    };
    const auto idOf = [](int i) { return QStringLiteral("long-%1").arg(i, 3, 10, QLatin1Char('0')); };

    // Scrolling to the end shows the last rows.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(rows->model()->index(count, 0).data().toString(), QStringLiteral("Chore %1").arg(count - 1));
    EXPECT_TRUE(scroll->viewport()->rect().intersects(shownRect(idOf(count - 1)))) << "the last row is shown";
    TestSupport::saveScreenshot(view, QStringLiteral("TodayLongListEnd"));

    // Back at the top, Down runs down the rows in the tasks' order and the list scrolls with it.
    scroll->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(focusRow(view, "water"));
    constexpr int reached = 70;
    for (int i = 0; i < reached; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    const QString focused = idOf(reached - 1); // after the tomatoes
    EXPECT_EQ(focusedStop(), focused + QStringLiteral(" row"));
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the list scrolled to the focused row";
    EXPECT_TRUE(scroll->viewport()->rect().contains(shownRect(focused))) << "the focused row is shown whole";
    // No other row stands in Tab's way: one Tab leaves the list, Shift+Tab comes back to the row left.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(list->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "no focus");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedStop(), focused + QStringLiteral(" row")) << "Shift+Tab comes back to the row left";
    delete view;
    ASSERT_TRUE(background->drain());
}

} // namespace

TEST_F(TodayViewTest, DeleteOnAPickedRowTrashesItsTask)
{
    QWidget window;
    TodayView* view = showInWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listOf(view, "call") != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(clickRow(view, "call"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedTasks().value() == QStringList{"call"}; }));
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchTask("call"))->projectID == Project::deletedID; }));
}

// Ctrl+click adds a row to the picked ones, as on a project page, and Delete then trashes them all.
TEST_F(TodayViewTest, CtrlClickAddsARowToThePickedOnesAndDeleteTrashesThemAll)
{
    QWidget window;
    TodayView* view = showInWindow(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listOf(view, "call") && listOf(view, "water"); }));
    ASSERT_NO_FATAL_FAILURE(clickRow(view, "call"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedTasks().value() == QStringList{"call"}; }));
    ASSERT_NO_FATAL_FAILURE(clickRow(view, "water", Qt::ControlModifier));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedTasks().value().size() == 2; }))
        << SharedKey::selectedTasks().value().join(u' ').toStdString();
    EXPECT_EQ(SharedKey::selectedTasks().value(), (QStringList{"call", "water"}));
    EXPECT_TRUE(shownPicked(view, "call"));
    EXPECT_TRUE(shownPicked(view, "water"));
    EXPECT_EQ(view->taskEditor(), nullptr) << "two picked tasks open no editor";
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return wait(db->fetchTask("call"))->projectID == Project::deletedID
            && wait(db->fetchTask("water"))->projectID == Project::deletedID;
    }));
    EXPECT_EQ(wait(db->fetchTask("later"))->projectID, "garden") << "only the picked ones";
}

// A row dragged onto another row lands above or below it, in its own block or in another one:
// the lists of the blocks take the drag as one list does.
TEST_F(TodayViewTest, ARowDraggedOntoAnotherRowLandsBesideItInItsBlockOrAnother)
{
    // The rows' stores, made as the drag needs them, reach the test's task store.
    const arch::DependencyValues values = arch::derivedDependencies(dependencies());
    const arch::DependencyScope scope(values);
    TaskDo weed = placed("weed", "garden", 1, "garden");
    weed.title = "Weed the beds";
    weed.startDate = now;
    wait(manager.taskDB.addTask(weed.id, weed, weed.projectID, false));
    QWidget window;
    TodayView* view = showInWindow(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listedIds(view) == QStringList{"call", "water", "weed"}; }))
        << listedIds(view).join(u' ').toStdString();
    // The ids of a section's tasks in the store, in their order.
    auto sectionOrder = [&](const QString& section) {
        QList<TaskDo> tasks = wait(db->fetchSectionTasks(section));
        std::stable_sort(tasks.begin(), tasks.end(), [](const TaskDo& a, const TaskDo& b) { return a.index < b.index; });
        QStringList ids;
        for (const TaskDo& task : tasks)
            ids.append(task.id);
        return ids;
    };
    struct Case {
        const char* name;
        QString dragged;
        QString over;
        int dy; // where the pointer goes from the row's centre before the release
        QString section;
        QStringList expected;
    };
    const Case cases[] = {
        {"up in its own block", "weed", "water", -12, "garden", {"weed", "water", "later"}},
        {"into another block", "call", "water", +12, "garden", {"weed", "water", "call", "later"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskListView* from = listOf(view, c.dragged);
        TaskListView* target = listOf(view, c.over);
        ASSERT_TRUE(from && target);
        bool dragged = false;
        TaskView::setDragRunner([&](QDrag* drag) {
            dragged = true;
            const QPoint over = target->rowRect(c.over).center();
            QDragEnterEvent enter(over, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &enter);
            // From where the pointer came in: up or down from there.
            const QPoint last = over + QPoint(0, c.dy);
            QDragMoveEvent move(last, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &move);
            EXPECT_TRUE(move.isAccepted());
            QDropEvent drop(last, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &drop);
            EXPECT_TRUE(drop.isAccepted());
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        });
        const QRect row = from->rowRect(c.dragged);
        const QPoint press(row.left() + row.width() / 2, row.center().y());
        QTest::mousePress(from->viewport(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(from->viewport(), press + QPoint(0, 24));
        TaskView::setDragRunner({});
        QTest::mouseRelease(from->viewport(), Qt::LeftButton);
        ASSERT_TRUE(dragged) << "the press and move started no drag";
        ASSERT_TRUE(TestSupport::waitUntil([&] { return sectionOrder(c.section) == c.expected; }))
            << sectionOrder(c.section).join(u' ').toStdString();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::draggedTasks()->isEmpty(); }));
        EXPECT_EQ(*SharedKey::selectedTasks(), QStringList({c.dragged})) << "the dropped task is picked";
    }
    ASSERT_TRUE(background->drain());
}

TEST_F(TodayViewTest, EscapeOnAPickedRowClosesItsEditor)
{
    QWidget window;
    TodayView* view = showInWindow(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listOf(view, "call") != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(clickRow(view, "call"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() != nullptr; }));
    ASSERT_EQ(focusedStop(), QStringLiteral("call row")) << "the row beside the editor keeps the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() == nullptr; }));
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
    EXPECT_EQ(focusedStop(), QStringLiteral("call row"));
}

// A new task from the keyboard or the button, with or without a row's editor open: the panel
// shows the new task and the keyboard is in its title, so what is typed names it (the kept panel
// left the keyboard on the clicked row before, and closing it dropped the untitled task).
TEST_F(TodayViewTest, WhatIsTypedAfterANewTaskNamesItAlsoWithARowsEditorOpen)
{
    QWidget window;
    TodayView* view = showInWindow(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char* how;
        bool rowFirst;
        bool key;
        QString title;
    };
    const Case cases[] = {
        {"Ctrl+N", false, true, QStringLiteral("Buy seeds")},
        {"Ctrl+N beside a row's editor", true, true, QStringLiteral("Mend the fence")},
        {"New Task beside a row's editor", true, false, QStringLiteral("Oil the gate")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const qsizetype before = SharedKey::allTasks()->size();
        if (c.rowFirst) {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return listOf(view, "call") != nullptr; }));
            ASSERT_NO_FATAL_FAILURE(clickRow(view, "call"));
            ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() && view->taskEditor()->taskID() == "call"; }));
            ASSERT_EQ(focusedStop(), QStringLiteral("call row"));
        }
        if (c.key)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_N,
                            Qt::ControlModifier);
        else
            QTest::mouseClick(view->newTaskButton(), Qt::LeftButton, {}, view->newTaskButton()->rect().center());
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return view->taskEditor() && view->taskEditor()->taskID() != "call"
                && SharedKey::allTasks()->size() == before + 1;
        }));
        const QString id = view->taskEditor()->taskID();
        QPlainTextEdit* title = view->taskEditor()->titleField()->input();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == title; }))
            << "the keyboard is on " << focusedStop().toStdString();
        if (c.rowFirst && c.key) {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return listOf(view, id) != nullptr; }));
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents(); // the blocks below the new row have moved down
            lightAndDark(&window, QStringLiteral("TodayNewTaskBesideARowsEditor"));
        }
        QTest::keyClicks(QApplication::focusWidget(), c.title);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() == nullptr; }));
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            const auto stored = wait(db->fetchTask(id));
            return stored && stored->title == c.title;
        })) << "the typed title did not name the new task: "
             << (wait(db->fetchTask(id)) ? wait(db->fetchTask(id))->title.toStdString() : std::string("(gone)"));
        EXPECT_EQ(wait(db->fetchTask("call"))->title, "Call the plumber");
    }
    ASSERT_TRUE(background->drain());
}

// Left open past midnight: coming back to the window finds the header, the list and
// the timeline on the new day.
TEST_F(TodayViewTest, PastMidnightThePageMovesToTheNewDay)
{
    auto clock = std::make_shared<Date>(now);
    const arch::DependencyValues values =
        arch::derivedDependencies([clock](arch::DependencyValues& d) { d.set<arch::DateProvider>([clock] { return *clock; }); });
    const arch::DependencyScope scope(values);
    QWidget window;
    TodayView* view = showInWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QString before = view->dateLabel()->text();

    *clock = clock->addingTimeInterval(24 * 3600);
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QString after = QLocale().toString(clock->toQDateTime(zone), "ddd, d MMM");
    ASSERT_NE(before, after);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->dateLabel()->text() == after; }));
    EXPECT_EQ(view->tasksList()->store()->date.toQDateTime(zone).date(), clock->toQDateTime(zone).date());
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return view->timeline()->store()->day.toQDateTime(zone).date() == clock->toQDateTime(zone).date();
    }));
}

// The date picker opens beside the editor's rows: the panel widens into the page, stays
// inside the window at its smallest, and the picker is drawn whole on its own background.
TEST_F(TodayViewTest, TheEditorsPickerOpensInsideTheWindow)
{
    QWidget window;
    TodayView* view = showInWindow(window);
    window.resize(1000, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SharedKey::selectedTasks().set({"water"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() != nullptr; }));
    EditTaskView* editor = view->taskEditor();
    EditorButton* date = editor->row(QStringLiteral("Date"));
    ASSERT_TRUE(date);
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(30, date->height() / 2));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->pickerWidget() && editor->pickerWidget()->isVisible(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->width() >= editor->sizeHint().width(); }))
        << "the panel grew with its picker";
    const QRect inWindow(editor->mapTo(&window, QPoint(0, 0)), editor->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << inWindow.x() << "+" << inWindow.width();
    QWidget* picker = editor->pickerWidget();
    const QRect pickerInWindow(picker->mapTo(&window, QPoint(0, 0)), picker->size());
    EXPECT_TRUE(window.rect().contains(pickerInWindow));
    EXPECT_TRUE(editor->rect().contains(QRect(picker->mapTo(editor, QPoint(0, 0)), picker->size())));
    // On a card of its own: the page does not show through the month.
    QWidget* card = picker->parentWidget();
    ASSERT_NE(card, editor);
    const QColor shown = window.grab().toImage().pixelColor(card->mapTo(&window, QPoint(2, card->height() / 2)));
    EXPECT_LT(std::abs(shown.lightness() - Theme::overlayBackground().lightness()), 12) << shown.name().toStdString();
    lightAndDark(&window, QStringLiteral("TodayTaskEditorDatePicker"));
}
