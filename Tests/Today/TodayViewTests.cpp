#include "TodayTestSupport.h"

#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Support/TestEnvironment.h"
#include "Components/Buttons/PickerButton.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/TaskView.h"
#include "Today/ProjectTasksList/ProjectTasksListView.h"
#include "Today/TodayTasks/DayTasksView.h"
#include "Today/TodayView.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace TodayTest;
using F = TodayFeature;

namespace {

// Light, then dark: <name>.png and <name>-dark.png.
void lightAndDark(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    TestSupport::saveScreenshot(widget, name);
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Button, QColor(0x2a, 0x2a, 0x2a));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    QApplication::setPalette(dark);
    widget->update();
    QApplication::processEvents();
    TestSupport::saveScreenshot(widget, name + QStringLiteral("-dark"));
    QApplication::setPalette(light);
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
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TodayView(todayStore());
    layout->addWidget(view);
    window.resize(1100, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(view->greetingLabel()->text().section(", ", 1), "Ada");
    EXPECT_EQ(view->dateLabel()->text(), QLocale().toString(now.toQDateTime(zone), "ddd, d MMM"));
    EXPECT_TRUE(view->petCardSlot()->isVisible());
    EXPECT_FALSE(view->daySummaryCardSlot()->isVisible()) << "no summary, no card";
    EXPECT_FALSE(view->editorColumn()->isVisible());
    QStringList blocks;
    for (ProjectTasksListView* block : view->tasksList()->blocks()) {
        QStringList rows;
        for (TaskView* row : block->rows())
            rows.append(row->titleText());
        blocks.append(block->header()->text() + ": " + rows.join(", "));
    }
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
    lightAndDark(&window, QStringLiteral("TodayTaskEditor"));

    // A click on the page beside the panel closes it; the empty task is dropped.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() == nullptr; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks()->size() == 3; }));
    ASSERT_TRUE(background->drain());
}

TEST_F(TodayViewTest, TheDisplayOptionPicksTheTasksAndEditsRebuildOnlyTheirRow)
{
    auto* view = new TodayView(todayStore());
    view->resize(1100, 720);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    DayTasksView* list = view->tasksList();
    const int built = list->rowsBuilt();
    EXPECT_EQ(built, 2);

    // One title changes: only its row is made anew.
    SharedKey::allTasks().withLock([](arch::IdentifiedArray<TaskDo>& tasks) {
        tasks.update("water", [](TaskDo& t) { t.title = "Water the beans"; });
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->rowsBuilt() == built + 1; }));
    EXPECT_EQ(list->blocks().last()->rows().first()->titleText(), "Water the beans");

    QTest::mouseClick(view->displayOptionButton(), Qt::LeftButton);
    ASSERT_TRUE(view->displayOptionPopup());
    auto* selector = view->displayOptionPopup()->findChild<TodayDisplayOptionSelectorView*>();
    ASSERT_TRUE(selector);
    ASSERT_EQ(selector->rows().size(), 5);
    EXPECT_TRUE(selector->rows().first()->isSelected());
    TestSupport::saveScreenshot(view->displayOptionPopup(), QStringLiteral("TodayDisplayOptions"));
    QTest::mouseClick(selector->rows().at(2), Qt::LeftButton); // This Week
    EXPECT_EQ(TodayDisplayOptions::selected().value(), "thisWeek");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->groups().size() == 2 && list->groups().last().tasks.size() == 1; }))
        << "the hedge starts on the ninth day";

    TodayDisplayOptions::selected().set("allTasks");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->groups().last().tasks.size() == 2; }));
    TodayDisplayOptions::selected().set("tomorrow");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->showsEmptyState(); }));
    TestSupport::saveScreenshot(view, QStringLiteral("TodayEmpty"));
    delete view;
    ASSERT_TRUE(background->drain());
}

} // namespace
