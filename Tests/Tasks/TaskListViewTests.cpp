/*
 * Drives the painted task list with mouse, key and drag events and checks it against the shared
 * selection and drag keys, the stored tasks and the widget that draws a single row. The fixture
 * shows the list in a window between two text fields. Drags do not reach the platform: a test
 * installs a drag runner, which is called within the mouse move and can send the enter, move,
 * leave and drop events itself. Writes come after the input that causes them, so a test waits for
 * the store, moving the test clock on for a check-off.
 */
#include "TaskTestSupport.h"

#include "Support/DarkPalette.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskListView.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskDropDelegate.h"
#include "Tasks/TaskView.h"

#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <VelCore/DesignSystem/VelCoreAssets.h>

using namespace TaskTest;

namespace {

// A list between two fields, over tasks of a real store file.
class TaskListViewTest : public StoreFixture {
protected:
    // Stores t0 to t29 in section S, each at the index of its number, with t3 already done. The
    // window must be exposed before a test starts, since row places and focus depend on it being
    // shown.
    void SetUp() override
    {
        wait(db->addProject(Build::project("P")));
        wait(db->addSection(Build::section("S", "P")));
        for (int i = 0; i < 30; ++i) {
            TaskDo task = placed(QStringLiteral("t%1").arg(i), "S", i);
            task.title = QStringLiteral("Task %1").arg(i);
            tasks.append(task);
        }
        tasks[3].done = true;
        store(tasks);
        SharedKey::selectedTasks().set({});
        auto* column = new QVBoxLayout(&host);
        column->addWidget(before);
        list = new TaskListView(false, false, [this](const TaskDo& task) { return rowStore(task); });
        column->addWidget(list);
        column->addWidget(after);
        column->addStretch();
        list->setTasks(tasks);
        // Tall, so that the rows the tests point at are laid out inside the viewport.
        host.resize(420, 1400);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // In viewport coordinates, which is why the mouse events are sent to the viewport and not to
    // the list.
    QPoint centreOf(int row) const { return list->visualRect(list->model()->index(row, 0)).center(); }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, centreOf(row));
    }
    QString currentId() const { return list->currentIndex().data(TaskListModel::IdRole).toString(); }
    const TaskDo& task(const QString& id) const
    {
        return *std::find_if(tasks.cbegin(), tasks.cend(), [&](const TaskDo& t) { return t.id == id; });
    }

    // How many pixels of a listed row differ from the row widget of its task drawn alone on a
    // window as big as the row (the widget reads the same drag and selection keys).
    int differenceFromWidget(TaskListView* in, const TaskDo& shown, const QPalette& palette = QPalette())
    {
        // The row's place is read first and the widget gets just that size. A window that does not
        // show or a size that differs gives -1, so a failed comparison cannot pass for 0 differing
        // pixels.
        const QRect rect = in->rowRect(shown.id);
        QWidget alone;
        alone.setPalette(palette);
        auto* widget = new TaskView(rowStore(shown), false, false, &alone);
        alone.resize(rect.size());
        widget->setGeometry(QRect(QPoint(0, 0), rect.size()));
        alone.show();
        if (!QTest::qWaitForWindowExposed(&alone))
            return -1;
        const QImage expected = alone.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Grabbed through the host, with the row's place mapped to it, so the window's background
        // behind the list is in the picture as it is behind the lone widget.
        const QImage drawn = host.grab(QRect(in->viewport()->mapTo(&host, rect.topLeft()), rect.size()))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        if (drawn.size() != expected.size())
            return -1;
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
        return differing;
    }

    // A press on a row and a move of the pointer past the drag distance, as the user drags.
    void pressAndMove(const QString& id, QPoint by = QPoint(0, 24))
    {
        // The move must reach QApplication::startDragDistance() for a drag to start. The drag
        // runner is called within mouseMove, so it has to be set before this is called; the drag
        // is over when this returns.
        const QPoint from = list->rowRect(id).center() - QPoint(list->rowRect(id).width() / 4, 0);
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(list->viewport(), from + by);
    }

    QList<TaskDo> tasks;
    QWidget host;
    // Made without a parent: the layout set up on host hands them to it, and host deletes them.
    QLineEdit* before = new QLineEdit;
    QLineEdit* after = new QLineEdit;
    TaskListView* list = nullptr;
};

TEST_F(TaskListViewTest, IsOneTabStopHoweverManyRowsItHas)
{
    before->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return before->hasFocus(); }));
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(list->hasFocus());
    // Sent to whichever widget has the focus, so a row that took it would show up here as one more
    // tab stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "the second Tab leaves the list of 30 rows";
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_TRUE(list->hasFocus());
}

TEST_F(TaskListViewTest, KeysMoveTheCurrentRow)
{
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString current;
    };
    // The click sets the current row the steps start from; each step then goes on from the one
    // before.
    click(0);
    const Step steps[] = {
        {Qt::Key_Down, Qt::NoModifier, "t1"}, {Qt::Key_Down, Qt::NoModifier, "t2"}, {Qt::Key_Up, Qt::NoModifier, "t1"},
        {Qt::Key_End, Qt::NoModifier, "t29"}, {Qt::Key_Home, Qt::NoModifier, "t0"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(list, step.key, step.modifiers);
        EXPECT_EQ(currentId(), step.current) << "after " << QKeySequence(step.key).toString().toStdString();
    }
    // Home left row 0 current. How far a page goes depends on the height of the rows, so only a
    // move is checked.
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_GT(list->currentIndex().row(), 0);
}

TEST_F(TaskListViewTest, ClicksAndArrowsWithModifiersPickSeveralRowsAsTheSelectedTasks)
{
    click(0);
    EXPECT_EQ(*SharedKey::selectedTasks(), QStringList({"t0"}));
    click(2, Qt::ControlModifier);
    EXPECT_EQ(*SharedKey::selectedTasks(), QStringList({"t0", "t2"})) << "Ctrl+click adds to the picked rows";
    click(0, Qt::ControlModifier);
    EXPECT_EQ(*SharedKey::selectedTasks(), QStringList({"t2"})) << "and takes a picked one out";
    click(2);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    // A range is checked as a set, so its order in the key does not matter here.
    QStringList picked = *SharedKey::selectedTasks();
    picked.sort();
    EXPECT_EQ(picked, QStringList({"t2", "t3", "t4"}));
    click(5);
    EXPECT_EQ(*SharedKey::selectedTasks(), QStringList({"t5"})) << "a plain click picks one row";
    // Picked elsewhere (another list, the editor's end): the rows show it.
    SharedKey::selectedTasks().set({"t7", "t8"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->selectionModel()->selectedRows().size() == 2; }));
}

TEST_F(TaskListViewTest, SpaceChecksTheCurrentTaskOffInTheStore)
{
    click(1);
    QTest::keyClick(list, Qt::Key_Space);
    // Read before the clock is moved on, so the check mark comes from the row's own store and not
    // from a write.
    ASSERT_NE(list->rowStore("t1"), nullptr);
    EXPECT_TRUE(list->rowStore("t1")->state().task.done) << "the row's store took the tap";
    arch::testClock()->advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
return wait(db->fetchTask("t1"))->projectID == "completed"; }));
}

TEST_F(TaskListViewTest, AClickOnTheCheckBoxChecksTheTaskOffWithoutPickingIt)
{
    // An empty rectangle would send the click elsewhere, so it is ruled out first.
    const QRect box = list->checkboxRect(list->model()->index(2, 0));
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    // The check shows at once, through the pause before the store moves the task.
    TaskDo checked = tasks.at(2);
    checked.done = true;
    EXPECT_EQ(differenceFromWidget(list, checked), 0) << "the row shows its task checked before it is stored";
    arch::testClock()->advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
return wait(db->fetchTask("t2"))->projectID == "completed"; }));
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
}

TEST_F(TaskListViewTest, ReturnOpensTheCurrentTask)
{
    click(4);
    QTest::keyClick(list, Qt::Key_Down);
    // Set after the arrow key, so that only Return can have cleared the events. Down moved the
    // current row from t4 to t5.
    SharedKey::selectedEvents().set({"e1"});
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(*SharedKey::selectedTasks(), QStringList({"t5"}));
    EXPECT_TRUE(SharedKey::selectedEvents()->isEmpty()) << "the row's tap drops the picked events";
}

TEST_F(TaskListViewTest, AWriteKeepsTheCurrentRowAndThePickedOnes)
{
    click(6);
    click(8, Qt::ControlModifier);
    QList<TaskDo> next = tasks;
    next[0].title = "Renamed";
    TaskDo added = placed("new", "S", 99);
    // Prepending moves every row down by one, so t2 is now at 3 and the renamed t0 is found at row
    // 1.
    next.prepend(added);
    next.removeAt(3); // t2
    list->setTasks(next);
    EXPECT_EQ(currentId(), "t8");
    QStringList picked;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        picked.append(index.data(TaskListModel::IdRole).toString());
    picked.sort();
    EXPECT_EQ(picked, QStringList({"t6", "t8"}));
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), "Renamed");
}

TEST_F(TaskListViewTest, ScreenReadersFindEachRowAsAListItemWithItsTitleAndCheckedState)
{
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->childCount(), 30);
    // Children count as rows: 3 is the task SetUp marks done, 4 one that is not.
    QAccessibleInterface* done = view->child(3);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->role(), QAccessible::ListItem);
    EXPECT_EQ(done->text(QAccessible::Name), "Task 3");
    EXPECT_TRUE(done->state().checkable);
    EXPECT_TRUE(done->state().checked);
    EXPECT_FALSE(view->child(4)->state().checked);
    EXPECT_FALSE(done->text(QAccessible::Description).isEmpty());
}

TEST_F(TaskListViewTest, PaintsARowAsTheRowWidgetDrawsIt)
{
    // Eight comparisons: two appearances, t3 picked or not, and an open and a done row. The
    // appearance is set for the whole program, so it is put back at the end, or later tests would
    // draw in dark.
    for (const bool dark : {false, true}) {
        VelCoreResources::setAppearance(dark ? std::optional(Appearance::dark) : std::nullopt);
        const QPalette palette = dark ? TestSupport::darkPalette() : QPalette();
        host.setPalette(palette);
        for (const bool selected : {false, true}) {
            SharedKey::selectedTasks().set(selected ? QStringList({"t3"}) : QStringList());
            for (const int row : {0, 3}) {
                // The pointer over the row: the row widget drew nothing for it, nor does the list.
                QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
                EXPECT_EQ(differenceFromWidget(list, tasks.at(row), palette), 0)
                    << "row " << row << (selected ? ", picked" : "") << (dark ? ", dark" : "");
            }
        }
    }
    VelCoreResources::setAppearance(std::nullopt);
}

// What the platform does with a drag the list began: the pointer held over rows of lists, in
// steps, then released (or taken away from the lists).
struct HeldOver {
    TaskListView* list;
    QString row;
    int dy; // from the row's centre, as it stands at that step
};

// Sends an enter when the pointer comes to a list, moves while it stays there and a leave when it
// goes to another. The steps {t6, 0} and {t6, 12} on one list are one enter and one move. With no
// steps, a refused enter or no release, the result is IgnoreAction, as for a drag that ends
// nowhere; beforeTheEnd runs while the drag is still held.
Qt::DropAction holdAndRelease(QDrag* drag, const QList<HeldOver>& steps, bool release,
                              const std::function<void()>& beforeTheEnd = {})
{
    TaskListView* last = nullptr;
    QPoint at;
    for (const HeldOver& step : steps) {
        at = step.list->rowRect(step.row).center() + QPoint(0, step.dy);
        if (step.list != last) {
            if (last) {
                QDragLeaveEvent leave;
                QApplication::sendEvent(last->viewport(), &leave);
            }
            QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(step.list->viewport(), &enter);
            if (!enter.isAccepted())
                return Qt::IgnoreAction;
            last = step.list;
        } else {
            QDragMoveEvent move(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(step.list->viewport(), &move);
        }
    }
    if (!last)
        return Qt::IgnoreAction;
    if (beforeTheEnd)
        beforeTheEnd();
    if (!release) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(last->viewport(), &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent drop(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(last->viewport(), &drop);
    // The drop counts only if a handler accepted it; dropAction starts out as the proposed action,
    // so alone it proves nothing.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

TEST_F(TaskListViewTest, APressedRowMovedPastTheDragDistanceIsDraggedWithItsIdAndPicture)
{
    // The row as it looked before the press: the picture the drag carries.
    QWidget alone;
    // Drawn before the press, as the widget reads the drag keys and would show an empty slot
    // during the drag.
    auto* widget = new TaskView(rowStore(tasks.at(4)), false, false, &alone);
    alone.resize(list->rowRect("t4").size());
    widget->setGeometry(QRect(QPoint(0, 0), alone.size()));
    const QImage before = widget->rowFrame()->grab().toImage().convertToFormat(QImage::Format_ARGB32);

    int drags = 0;
    QStringList carried;
    QImage picture;
    int slotDifference = -1;
    // The runner takes locals by reference, so it must be cleared before they go. What it collects
    // is read after the move has returned, when it has run.
    TaskView::setDragRunner([&](QDrag* drag) {
        ++drags;
        carried = TaskDropDelegate::taskIDs(drag->mimeData());
        picture = drag->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        // While it is held over no row, the dragged row shows as the widget's empty slot.
        slotDifference = differenceFromWidget(list, tasks.at(4));
        EXPECT_EQ(*SharedKey::draggedTasks(), QStringList({"t4"}));
        return Qt::IgnoreAction;
    });
    const QPoint press = list->rowRect("t4").center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    // One pixel short of the distance, then three times as far, so both sides of the limit are
    // tried.
    QTest::mouseMove(list->viewport(), press + QPoint(0, QApplication::startDragDistance() - 1));
    EXPECT_EQ(drags, 0) << "a move shorter than the drag distance drags nothing";
    QTest::mouseMove(list->viewport(), press + QPoint(0, 3 * QApplication::startDragDistance()));
    TaskView::setDragRunner({});
    ASSERT_EQ(drags, 1);
    EXPECT_EQ(carried, QStringList({"t4"}));
    EXPECT_EQ(picture, before);
    EXPECT_EQ(slotDifference, 0);
    EXPECT_TRUE(SharedKey::draggedTasks()->isEmpty()) << "a drag that ends nowhere leaves no keys";
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, press + QPoint(0, 40));

    // Held past the distance over other rows, the pointer never sweeps a range of them.
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowRect("t8").center());
    // The drag ends at once with the button still down. A sweep from t8 to t11 would pick four
    // rows.
    TaskView::setDragRunner([](QDrag*) { return Qt::IgnoreAction; });
    QTest::mouseMove(list->viewport(), list->rowRect("t11").center());
    TaskView::setDragRunner({});
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowRect("t11").center());
    EXPECT_LE(list->selectionModel()->selectedRows().size(), 1);
}

// Where a dragged task lands, dropped on a row of its own list or of another one: above the
// row when the pointer last went up over it, below it when it went down.
TEST_F(TaskListViewTest, ARowDroppedOnAnotherLandsAboveOrBelowIt)
{
    TaskDo u0 = placed("u0", "S2", 0), u1 = placed("u1", "S2", 1), u2 = placed("u2", "S2", 2);
    wait(db->addSection(Build::section("S2", "P")));
    store({u0, u1, u2});
    auto* other = new TaskListView(false, false, [this](const TaskDo& task) { return rowStore(task); });
    // The column holds before, list, after and the stretch, so 3 puts the new list ahead of the
    // stretch.
    static_cast<QVBoxLayout*>(host.layout())->insertWidget(3, other);
    other->setTasks({u0, u1, u2});
    // Drops aim at row places, so the second list must be laid out first.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !other->rowRect("u2").isEmpty() && other->isVisible(); }));

    struct Case {
        const char* name;
        QString dragged;
        bool toOther;
        QString over;
        int dy; // where the pointer goes from the row's centre before the release
        QString section;
        QStringList expected; // the section's first tasks after the drop
    };
    // One after the other, each on what the one before left.
    const Case cases[] = {
        {"down in its own list", "t2", false, "t5", +12, "S", {"t0", "t1", "t3", "t4", "t5", "t2", "t6", "t7"}},
        {"up in its own list", "t6", false, "t3", -12, "S", {"t0", "t1", "t6", "t3", "t4", "t5", "t2", "t7"}},
        {"into another list", "t1", true, "u1", +12, "S2", {"u0", "u1", "t1", "u2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskListView* target = c.toOther ? other : list;
        // Taken before the drag, as the measure for the gap and for its closing.
        const int rowHeight = target->rowRect(c.over).height();
        int placeholderDifference = -1;
        int heightGained = 0;
        int draggedHeight = -1;
        TaskView::setDragRunner([&](QDrag* drag) {
            QDragEnterEvent enter(target->rowRect(c.over).center(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &enter);
            // Taken again: the dragged row gave up its place and the rows below it moved up.
            const QPoint last = target->rowRect(c.over).center() + QPoint(0, c.dy);
            QDragMoveEvent move(last, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &move);
            EXPECT_TRUE(move.isAccepted());
            EXPECT_EQ(*TaskFeature::taskDropDestinationKey(), c.over);
            EXPECT_EQ(*TaskFeature::dragDirectionKey(), c.dy > 0 ? DragDirection::down : DragDirection::top);
            // Measured between the move and the drop, while the gap is open and the dragged row
            // has no height.
            heightGained = target->rowRect(c.over).height() - rowHeight;
            draggedHeight = list->rowRect(c.dragged).height();
            // Asked of the shared list, since tasks holds section S only and u1 is in S2.
            placeholderDifference = differenceFromWidget(target, *SharedKey::allTasks()->byId(c.over));
            QDropEvent drop(last, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        });
        pressAndMove(c.dragged);
        TaskView::setDragRunner({});
        QTest::mouseRelease(list->viewport(), Qt::LeftButton);
        EXPECT_EQ(heightGained, TaskView::placeholderHeight) << "the row under the pointer opens a gap";
        EXPECT_EQ(draggedHeight, 0) << "the dragged row gives up its place";
        EXPECT_EQ(placeholderDifference, 0) << "the gap is drawn as the row widget draws it";
        // The write follows the drop, so the stored order is waited for.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return sections(reopened()).value(c.section).mid(0, c.expected.size()) == c.expected; }))
            << sections(reopened()).value(c.section).join(' ').toStdString();
        EXPECT_TRUE(dense(reopened()));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::draggedTasks()->isEmpty(); }));
        EXPECT_EQ(*SharedKey::selectedTasks(), QStringList({c.dragged})) << "the dropped task is picked";
        EXPECT_EQ(target->rowRect(c.over).height(), rowHeight) << "the gap closes";
        // The lists show the store's tasks again, as their owners do after a write.
        publish();
        // The next case aims at rows by where the lists show them, so both are filled again.
        // Sorting everything by index first leaves each section's list in order.
        QMap<QString, QList<TaskDo>> bySection;
        QList<TaskDo> all = reopened();
        std::stable_sort(all.begin(), all.end(), [](const TaskDo& x, const TaskDo& y) { return x.index < y.index; });
        for (const TaskDo& t : all)
            bySection[t.sectionID].append(t);
        tasks = bySection.value("S");
        list->setTasks(tasks);
        other->setTasks(bySection.value("S2"));
    }
}

TEST_F(TaskListViewTest, ADragTakenAwayFromTheListLeavesItAsItWas)
{
    const int height = list->rowRect("t6").height();
    int heightHeld = 0;
    // Enters t6 at its centre, moves 12 pixels lower and then leaves without a drop. The height is
    // read by the callback just before the leave, while the gap is open.
    TaskView::setDragRunner([&](QDrag* drag) {
        return holdAndRelease(drag, {{list, "t6", 0}, {list, "t6", 12}}, false,
                              [&] { heightHeld = list->rowRect("t6").height(); });
    });
    pressAndMove("t4");
    TaskView::setDragRunner({});
    QTest::mouseRelease(list->viewport(), Qt::LeftButton);
    EXPECT_EQ(heightHeld, height + TaskView::placeholderHeight) << "held over the row, the drag marked it";
    EXPECT_TRUE(SharedKey::draggedTasks()->isEmpty());
    EXPECT_TRUE(TaskFeature::taskDropDestinationKey()->isEmpty());
    EXPECT_EQ(list->rowRect("t6").height(), height);
    EXPECT_EQ(list->rowRect("t4").height(), height);
    EXPECT_EQ(differenceFromWidget(list, tasks.at(4)), 0) << "no empty slot is left";
    // Read back from the store: t4 is still fifth, so leaving wrote no new order.
    EXPECT_EQ(sections(reopened()).value("S").indexOf("t4"), 4);
    // Data of another program is not taken.
    QMimeData foreign;
    foreign.setText("t4");
    QDragEnterEvent enter(list->rowRect("t6").center(), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

} // namespace
