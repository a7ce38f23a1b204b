#include "TaskTestSupport.h"

#include "Support/DarkPalette.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskListView.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskView.h"

#include <QAccessible>
#include <QApplication>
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
        host.resize(420, 1400);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    QPoint centreOf(int row) const { return list->visualRect(list->model()->index(row, 0)).center(); }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, centreOf(row));
    }
    QString currentId() const { return list->currentIndex().data(TaskListModel::IdRole).toString(); }

    QList<TaskDo> tasks;
    QWidget host;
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
    click(0);
    const Step steps[] = {
        {Qt::Key_Down, Qt::NoModifier, "t1"}, {Qt::Key_Down, Qt::NoModifier, "t2"}, {Qt::Key_Up, Qt::NoModifier, "t1"},
        {Qt::Key_End, Qt::NoModifier, "t29"}, {Qt::Key_Home, Qt::NoModifier, "t0"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(list, step.key, step.modifiers);
        EXPECT_EQ(currentId(), step.current) << "after " << QKeySequence(step.key).toString().toStdString();
    }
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
    ASSERT_NE(list->rowStore("t1"), nullptr);
    EXPECT_TRUE(list->rowStore("t1")->state().task.done) << "the row's store took the tap";
    arch::testClock()->advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
return wait(db->fetchTask("t1"))->projectID == "completed"; }));
}

TEST_F(TaskListViewTest, AClickOnTheCheckBoxChecksTheTaskOffWithoutPickingIt)
{
    const QRect box = list->checkboxRect(list->model()->index(2, 0));
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    arch::testClock()->advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
return wait(db->fetchTask("t2"))->projectID == "completed"; }));
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
}

TEST_F(TaskListViewTest, ReturnOpensTheCurrentTask)
{
    click(4);
    QTest::keyClick(list, Qt::Key_Down);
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
    for (const bool dark : {false, true}) {
        VelCoreResources::setAppearance(dark ? std::optional(Appearance::dark) : std::nullopt);
        const QPalette palette = dark ? TestSupport::darkPalette() : QPalette();
        host.setPalette(palette);
        for (const bool selected : {false, true}) {
            SharedKey::selectedTasks().set(selected ? QStringList({"t3"}) : QStringList());
            for (const int row : {0, 3}) {
                // The row widget alone on a window of its own, as wide as the list's row.
                const QRect rect = list->visualRect(list->model()->index(row, 0));
                QWidget alone;
                alone.setPalette(palette);
                auto* widget = new TaskView(rowStore(tasks.at(row)), false, false, &alone);
                alone.resize(rect.size());
                widget->setGeometry(QRect(QPoint(0, 0), rect.size()));
                alone.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
                const QImage expected = alone.grab().toImage().convertToFormat(QImage::Format_ARGB32);
                const QImage drawn = host.grab(QRect(list->viewport()->mapTo(&host, rect.topLeft()), rect.size()))
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32);
                ASSERT_EQ(drawn.size(), expected.size());
                int differing = 0;
                for (int y = 0; y < drawn.height(); ++y)
                    for (int x = 0; x < drawn.width(); ++x)
                        differing += drawn.pixel(x, y) != expected.pixel(x, y);
                EXPECT_EQ(differing, 0) << "row " << row << (selected ? ", picked" : "") << (dark ? ", dark" : "");
            }
        }
    }
    VelCoreResources::setAppearance(std::nullopt);
}

} // namespace
