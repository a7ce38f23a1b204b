/*
 * Tests the detail column from three sides: the view that swaps its page, the reducer behind it,
 * and the text that describes a difference between two states. In the view test the shared keys
 * are the input: setting the selected page or the sidebar flag makes the column change, and the
 * recorded actions show what it asked for. The reducer tests run without a window and follow each
 * action and the ones it triggers in order.
 */
#include "Arch/TestStore.h"
#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Navigation/DetailColumn.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Today/TodayView.h"
#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"
#include "ViewHelpers.h"

#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace NavigationTest;

namespace {

TEST(DetailColumn, RoutesThePageAndSendsProjectUpdates)
{
    TestSupport::RecordingNotifications notifications; // the Today page asks for permission
    Project known;
    known.id = QStringLiteral("P1");
    known.title = QStringLiteral("Garden");
    // Set before the column exists: "P1" can be found in this list, "missing" cannot.
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>{known});
    SharedKey::showSidebar().set(false);
    auto sent = std::make_shared<QList<DetailColumnFeature::Action>>();
    // The column's own reducer only sets the page's project state; the rest is recorded.
    arch::Store<DetailColumnFeature> store(DetailColumnFeature::State{},
                                           [sent](DetailColumnFeature::State& s, const DetailColumnFeature::Action& a) {
                                               sent->append(a);
                                               // This is the one action that changes the state
                                               // here. UpdateProject is recorded but not carried
                                               // out, so nothing is looked up in a database.
                                               if (std::holds_alternative<DetailColumnFeature::UpdateProjectState>(a))
                                                   return DetailColumnFeature::reduce(s, a);
                                               return arch::Effect<DetailColumnFeature::Action>::none();
                                           });
    QMainWindow window;
    auto* column = new DetailColumn(store);
    ASSERT_TRUE(shownIn(window, column, QSize(800, 500)));
    EXPECT_GE(column->minimumWidth(), DetailColumn::minimumColumnWidth);
    EXPECT_TRUE(qobject_cast<TodayView*>(column->page()));
    EXPECT_TRUE(column->toggleSidebarButton()->isVisible());
    EXPECT_EQ(column->toggleSidebarButton()->pos(), QPoint(76, 7));
    lightAndDark(&window, QStringLiteral("DetailColumn-today"));

    // Cleared so that first() below is the first action caused by the page change, not one from
    // start-up.
    sent->clear();
    SharedKey::selectedPage().set(Panel::project(QStringLiteral("missing")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sent->isEmpty(); }));
    // An unknown id gives a plain label as the page, yet the column still sends UpdateProject for
    // it.
    auto* label = qobject_cast<QLabel*>(column->page());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Project not found"));
    EXPECT_EQ(sent->first(), DetailColumnFeature::Action(DetailColumnFeature::UpdateProject{"missing"}));

    SharedKey::selectedPage().set(Panel::project(QStringLiteral("P1")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return qobject_cast<ProjectView*>(column->page()) != nullptr; }));
    EXPECT_EQ(qobject_cast<ProjectView*>(column->page())->store().state().project.title, QStringLiteral("Garden"));
    // The page runs on the root store's project state, not on a store of its own.
    ASSERT_TRUE(store.state().projectState);
    // Compares addresses, not values: a page with an equal copy of the state would pass a
    // comparison by value and then drift apart from the root.
    EXPECT_EQ(&qobject_cast<ProjectView*>(column->page())->store().state(), &*store.state().projectState);

    // The built-in lists are project pages too.
    for (const auto& [panel, id] : {std::pair{Panel::inbox(), Project::inboxID},
                                    std::pair{Panel::recentlyDeleted(), Project::deletedID},
                                    std::pair{Panel::completed(), Project::completedID}}) {
        SharedKey::selectedPage().set(panel);
        // The page before this one is a ProjectView as well, so waiting for the type alone would
        // end at once on the old page. The id tells them apart.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            auto* page = qobject_cast<ProjectView*>(column->page());
            return page && page->store().state().project.id == id;
        })) << id.toStdString();
        EXPECT_EQ(store.state().projectState->id, id);
    }

    sent->clear();
    SharedKey::selectedPage().set(Panel::planner());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return qobject_cast<PlannerView*>(column->page()) != nullptr; }));
    // Leaving the project pages must not send another project update. An empty list passes too.
    for (const auto& action : *sent)
        EXPECT_TRUE(std::holds_alternative<DetailColumnFeature::PlannerAction>(action)) << "only the planner's own";
    sent->clear();

    // Ctrl+S presses the toggle; with the sidebar shown there is none.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    // No wait is needed, as keyClick delivers the key before it returns. The recording reducer
    // ignores the tap, so the sidebar stays hidden until the test sets the key itself.
    ASSERT_EQ(sent->size(), 1);
    EXPECT_EQ(sent->first(), DetailColumnFeature::Action(DetailColumnFeature::ShowSidebarButtonTapped{}));
    SharedKey::showSidebar().set(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !column->toggleSidebarButton()->isVisible(); }));
    // Hiding the button is not enough: its shortcut must be off too, or Ctrl+S would still trigger
    // it.
    EXPECT_FALSE(WindowShortcuts::of(&window).action(QKeySequence(Qt::CTRL | Qt::Key_S))->isEnabled());
}

TEST(DetailColumnFeature, BuiltInProjectsAreNotReadFromTheStore)
{
    arch::TestStore<DetailColumnFeature> store;
    store.send(DetailColumnFeature::UpdateProject{Project::inboxID});
    // The expected state is made from the id alone, with no record stored for the inbox
    // beforehand.
    const ProjectFeature::State inbox(Project::inboxID, Project::fromBaseProjectID(Project::inboxID), false);
    store.receive(DetailColumnFeature::UpdateProjectState{inbox}, [&](DetailColumnFeature::State& s) { s.projectState = inbox; });
    // The page's own update follows once its state is in place, as it works on projectState.
    store.receive(DetailColumnFeature::ProjectAction{ProjectFeature::UpdateProject{}},
                  [&](DetailColumnFeature::State& s) { s.projectState->project = Project::fromBaseProjectID(Project::inboxID); });
    // Another case is an ordinary id: looked up, not found, the page re-reads.
    store.send(DetailColumnFeature::UpdateProject{QStringLiteral("Inbox")});
    // No UpdateProjectState comes first, so projectState is still the inbox from above. Leaving
    // out the closure says that nothing changes.
    store.receive(DetailColumnFeature::ProjectAction{ProjectFeature::UpdateProject{}});
    // One action serves both ways: the first tap turns the flag to false, the second back to true.
    store.send(DetailColumnFeature::ShowSidebarButtonTapped{}, [](DetailColumnFeature::State& s) { s.showSidebar.set(false); });
    store.send(DetailColumnFeature::ShowSidebarButtonTapped{}, [](DetailColumnFeature::State& s) { s.showSidebar.set(true); });
    store.finish();
}

// A test store names an unexpected change by its path through the child
// features' states; each feature's file makes the lines of its own fields.
TEST(DetailColumnFeature, AChangedFieldIsNamedByItsPathThroughTheChildStates)
{
    const DetailColumnFeature::State expected;
    DetailColumnFeature::State actual = expected;
    actual.todayState.showDisplayOptionsSheet = true;
    actual.todayState.plannerDayState.showDateTitle = !expected.todayState.plannerDayState.showDateTitle;
    actual.isAppInFullScreen = true;
    // One line per changed field. Comparing the whole list fixes the order as well: the innermost
    // child comes first and the column's own field last, although showDisplayOptionsSheet was
    // assigned before showDateTitle.
    const QStringList lines = arch::describeDifference(expected, actual).split(u'\n');
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("todayState.plannerDayState.showDateTitle: expected false, actual true"),
                         QStringLiteral("todayState.showDisplayOptionsSheet: expected false, actual true"),
                         QStringLiteral("isAppInFullScreen: expected false, actual true"),
                     }));
}

} // namespace
