// Today's page at the window's smallest size and at a large one, in light and dark: the day's
// blocks stand inside the card, side by side with nothing, as wide as the card lets them be.
#include "TodayTestSupport.h"

#include "Support/DarkPalette.h"
#include "Support/TestEnvironment.h"
#include "Today/ProjectTasksList/ProjectTasksListView.h"
#include "Today/TodayTasks/DayTasksView.h"
#include "Today/TodayView.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <VelCore/DesignSystem/VelCoreAssets.h>

using namespace TodayTest;

namespace {

// Seeds two projects and seven tasks, then shows the page in a fresh window per size and measures
// its blocks twice, first light and then dark. The fixture data must be stored before the view is
// built, because the test waits for a fixed number of blocks that follows from it. Both palette
// passes share one window, so the second also checks a live switch of appearance.
class TodayWindowSizesTest : public TodayFixture {
protected:
    void SetUp() override
    {
        Area home = Build::area("home", 1);
        home.title = "Home";
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>{Build::area("noArea", 0), home});
        for (const auto& [id, title, color, icon] :
             {std::tuple{"garden", "Garden", "34C759", "carrot.fill"}, std::tuple{"house", "House", "FF9500", "house.fill"}}) {
            // The first letter of the id picks the number: "garden" gets 0 and "house" gets 1.
            Project project = Build::project(id, id[0] == 'g' ? 0 : 1, "home");
            project.title = title;
            project.color = color;
            project.icon = icon;
            wait(db->addProject(project));
        }
        QList<TaskDo> tasks;
        // The returned reference points into the list and may dangle after the next append, so
        // callers use it only within the same statement. The size is read before appending, so
        // "call" gets 0 and "bins" gets 6.
        const auto add = [&](const QString& id, const QString& project, const QString& title) -> TaskDo& {
            TaskDo task = placed(id, project, tasks.size(), project);
            task.title = title;
            task.startDate = now;
            tasks.append(task);
            return tasks.last();
        };
        add("call", "inbox", "Call the plumber").deadline = now;
        add("post", "inbox", "Post the parcel");
        add("water", "garden", "Water the tomatoes");
        add("seeds", "garden", "Buy seeds for the spring beds").notes = "Beans, peas";
        // The longest title: it would push its block past the card if the row demanded its full
        // text width.
        add("long", "garden", "Take the old fence panels to the recycling centre before the weekend and buy new posts");
        add("shelf", "house", "Fix the shelf");
        add("bins", "house", "Put the bins out").recurrence = Recurrence::fromStartDate(RecurrenceType::daily, now, 1);
        store(tasks);
        TodayDisplayOptions::selected().set("today");
    }
};

TEST_F(TodayWindowSizesTest, TheBlocksFitTheCardAtTheSmallestAndALargeWindow)
{
    struct Size {
        int width;
        int height;
    };
    for (const Size size : {Size{1000, 600}, Size{1440, 900}}) {
        const QString name = QStringLiteral("TodayAt%1x%2").arg(size.width).arg(size.height);
        SCOPED_TRACE(name.toStdString());
        // Owns the layout and the view, so each size starts with a new page and destroys it at the
        // end of the pass.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new TodayView(todayStore());
        layout->addWidget(view);
        window.resize(size.width, size.height);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        DayTasksView* list = view->tasksList();
        // The tasks name three projects: inbox, garden and house. Measuring earlier could loop
        // over too few blocks and pass without checking them.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return list->blocks().size() == 3; }));
        // A scroll area puts its widget inside a viewport, so the area itself is two parents up.
        auto* scroll = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
        ASSERT_TRUE(scroll);
        for (const bool dark : {false, true}) {
            const QPalette light = QApplication::palette();
            if (dark) {
                VelCoreResources::setAppearance(Appearance::dark);
                QApplication::setPalette(TestSupport::darkPalette());
            }
            window.update();
            // Handling one round of events can post further layout and paint events, hence several
            // rounds before measuring.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "nothing wider than the card";
            for (ProjectTasksListView* block : list->blocks()) {
                const QRect inViewport(block->mapTo(scroll->viewport(), QPoint(0, 0)), block->size());
                EXPECT_GE(inViewport.left(), 0) << block->header()->text().toStdString();
                EXPECT_LE(inViewport.right(), scroll->viewport()->width()) << block->header()->text().toStdString();
                EXPECT_EQ(block->width(), list->width()) << block->header()->text().toStdString();
            }
            TestSupport::saveScreenshot(&window, dark ? name + QStringLiteral("-dark") : name);
            // Reached even when a check above fails, since EXPECT does not return; the next pass
            // therefore starts from the saved palette.
            VelCoreResources::setAppearance(std::nullopt);
            QApplication::setPalette(light);
        }
    }
    ASSERT_TRUE(background->drain());
}

} // namespace
