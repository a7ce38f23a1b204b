/*
 * Follows the sidebar from a button or a drag to the shared keys and the local database. State
 * changes are stated step by step in a TestStore, while creations run in a plain Store over the
 * fixture's database. Those write in an effect, so the tests wait for a visible result, such as
 * the editor opening, before they read what was stored. A creation that the database refuses must
 * leave no row, page or editor. Project drops are tested first as a plain calculation of the new
 * place, then as a drag between two rows.
 */
#include "SidebarFixture.h"

#include <gtest/gtest.h>

using TaskTest::wait;
using S = SidebarFeature;
using namespace SidebarTests;

namespace {

TEST(SidebarFeature, PopupSidebarAndSettingsFollowTheirButtons)
{
    arch::TestStore<SidebarFeature> store;
    // The button toggles the popup whatever id it carries: open, closed, open. It stays open
    // through the drag steps, until the background is tapped.
    store.send(S::AddProjectButtonTapped{"one"}, [](S::State& s) { s.showCreationSelectionPopup = true; });
    store.send(S::AddProjectButtonTapped{"two"}, [](S::State& s) { s.showCreationSelectionPopup = false; });
    store.send(S::AddProjectButtonTapped{"three"}, [](S::State& s) { s.showCreationSelectionPopup = true; });
    // A drag onto a popup button neither closes it nor creates anything.
    store.send(S::CreateAreaButtonAction{SelectionButtonFeature::OnDrag{"x"}},
               [](S::State& s) { s.newAreaSelectionButtonState.isDragging = true; });
    store.send(S::CreateAreaButtonAction{SelectionButtonFeature::PerformDrop{"x"}},
               [](S::State& s) { s.newAreaSelectionButtonState.isDragging = false; });
    store.send(S::CreateProjectButtonAction{SelectionButtonFeature::DropEntered{"x"}});
    store.send(S::BackgroundTapped{}, [](S::State& s) { s.showCreationSelectionPopup = false; });
    store.send(S::AddProjectButtonHovered{true}, [](S::State& s) { s.highlightNewProjectButton = true; });
    store.send(S::ResizeHandleHovered{true}, [](S::State& s) { s.showResizeHandle = true; });
    // Read first, since the key may hold either value. The second tap brings it back to where it
    // began.
    const bool shown = SharedKey::showSidebar().value();
    store.send(S::ShowSidebarButtonTapped{}, [&](S::State& s) { s.showSidebar.set(!shown); });
    store.send(S::ShowSidebarButtonTapped{}, [&](S::State& s) { s.showSidebar.set(shown); });
    // A page other than the profile, so that the settings button has something to change.
    SharedKey::selectedPage().set(Panel::planner());
    store.send(S::SettingsButtonTapped{}, [](S::State& s) { s.selectedPage.set(Panel::profile()); });
    // These are sent without a closure: the state must not change.
    for (const S::Action& nothing : {S::Action(S::OnAppear{}), S::Action(S::SidebarResized{12}),
                                     S::Action(S::PerformSidebarResize{}), S::Action(S::HoveredSidebarPeek{false})})
        store.send(nothing);
    QCoreApplication::setApplicationVersion(QString());
    store.send(S::NewFeaturesCloseButtonTapped{}); // no version: no effect
    store.finish();
}

TEST_F(SidebarTest, ANewAreaComesFirstAfterTheOthersAreNumberedFromOne)
{
    wait(manager.areaDB.addArea(area("A", 0)));
    wait(manager.areaDB.addArea(area("B", 1)));
    wait(manager.areaDB.addArea(area("C", 2)));
    SharedKey::allAreas().set(wait(manager.areaDB.loadAreas()));
    arch::Store<SidebarFeature> store(S::State{}, dependencies());
    // The id in the tap is not used for an area. "ignored" has 7 characters, the made id 36.
    store.send(S::CreateAreaButtonAction{SelectionButtonFeature::ButtonTapped{"ignored"}});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->showAreaEditorSheet; }));
    ASSERT_TRUE(store->areaEditorState);
    const QString id = store->areaEditorState->id;
    EXPECT_EQ(id.size(), 36);
    // Read without further waiting, so the area must be stored by the time its editor shows. The
    // others, added as 0, 1 and 2, are now 1, 2 and 3, which leaves 0 for the new one.
    EXPECT_EQ(areaIndexes(), (QStringList{id + "0", "A1", "B2", "C3"}));
    const Area* made = SharedKey::allAreas()->byId(id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->icon, "square.on.square.intersection.dashed");
    EXPECT_TRUE(made->isExpanded);
    EXPECT_TRUE(made->title.isEmpty());
}

// "New Area" from the creation popup: the new row comes first among the areas and opens its title
// field with the focus, so typing names it; a change elsewhere meanwhile keeps what was typed.
TEST_F(SidebarTest, ANewAreaIsNamedWhereItAppearsFirstInTheList)
{
    wait(manager.areaDB.addArea(area("A", 1, "Alpha")));
    wait(manager.areaDB.addArea(area("B", 2, "Beta")));
    SharedKey::allAreas().set(wait(manager.areaDB.loadAreas()));
    QWidget window;
    window.resize(260, 700);
    auto* layout = new QVBoxLayout(&window);
    // The sidebar is built inside the scope, so that what it creates on the way takes the test's
    // store as well.
    auto* sidebar = arch::withDependencies(
        dependencies(), [] { return new Sidebar(arch::Store<SidebarFeature>(S::State{}), [] {}); });
    layout->addWidget(sidebar);
    window.show();
    window.activateWindow();
    // Active and not merely exposed: without an active window no widget has the keyboard focus,
    // and the field could not be found below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(sidebar->userProjects()->plusButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->creationPopup()->isVisible(); }));
    const auto cards = sidebar->creationPopup()->findChildren<SidebarSelectionButton*>();
    ASSERT_EQ(cards.size(), 2);
    // The title is checked before the click, so a change in the order of the cards fails here and
    // not as a missing field.
    ASSERT_EQ(cards[1]->shownTitle(), "New Area");
    QTest::mouseClick(cards[1], Qt::LeftButton);
    // Looked up at each use, because the focus can move. It gives null while the focus is
    // elsewhere or on something that is not a line edit.
    auto field = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return field() && field()->accessibleName() == "Area title"; }))
        << "the new area's title field does not take the keyboard";
    QStringList order = sidebar->userProjects()->areaOrder();
    ASSERT_EQ(order.size(), 4);
    // The id is made during the creation, so it is read from the place right after the No Area
    // entry.
    const QString id = order[1];
    EXPECT_EQ(order, (QStringList{"noArea", id, "A", "B"}));
    EXPECT_EQ(field()->placeholderText(), "New Area");
    QTest::keyClicks(field(), "Errands");
    lightAndDark(&window, QStringLiteral("SidebarNewArea"));

    // Another area changes, and the areas are loaded again (as a sync does): the row, its place
    // and the field with what was typed stay.
    Area alpha = wait(manager.areaDB.loadAreas()).toList().at(2);
    // The loaded areas run No Area, the new one, Alpha, Beta, which puts Alpha at 2.
    ASSERT_EQ(alpha.id, "A");
    alpha.color = "00ff00";
    wait(manager.areaDB.updateArea(alpha));
    SharedKey::allAreas().set(wait(manager.areaDB.loadAreas()));
    // Lets updates that the changed key has queued reach the rows. Otherwise the checks could pass
    // on rows that have not yet seen the reload.
    QApplication::processEvents();
    EXPECT_EQ(sidebar->userProjects()->areaOrder(), (QStringList{"noArea", id, "A", "B"}));
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text(), "Errands");
    QTest::keyClick(field(), Qt::Key_Return);
    // Return hands the title over, but the write ends later, so the test polls the database until
    // it holds the name.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchArea(id))->title == "Errands"; }));
    EXPECT_EQ(sidebar->userProjects()->areaOrder(), (QStringList{"noArea", id, "A", "B"}));
    EXPECT_FALSE(sidebar->userProjects()->areaRows().at(1)->isTextFieldEnabled());
}

TEST_F(SidebarTest, ANewProjectOpensOnlyOnceTheStoreHasIt)
{
    SharedKey::selectedPage().set(Panel::today());
    arch::Store<SidebarFeature> store(S::State{}, dependencies());
    // Opens the popup, so that finding it closed after the next tap means something.
    store.send(S::AddProjectButtonTapped{"x"});
    store.send(S::CreateProjectButtonAction{SelectionButtonFeature::ButtonTapped{"NEW-PROJECT"}});
    // Checked straight after the send: the popup closes with the tap and does not wait for the
    // database.
    EXPECT_FALSE(store->showCreationSelectionPopup);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->showProjectEditorSheet; }));
    // Here the tap's id becomes the project's id, unlike for an area, so page, stored project and
    // editor can all be checked against it.
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::project("NEW-PROJECT"));
    const std::optional<Project> stored = wait(manager.projectDB.fetchProject("NEW-PROJECT"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->areaID, "noArea");
    EXPECT_EQ(stored->icon, "square.dashed.inset.filled");
    EXPECT_EQ(store->projectEditorState->id, "NEW-PROJECT");
}

TEST_F(SidebarTest, ARefusedCreationLeavesNoRowAndNoPage)
{
    failInserts("SDProject");
    SharedKey::selectedPage().set(Panel::planner());
    arch::Store<SidebarFeature> store(S::State{}, dependencies());
    store.send(S::CreateProjectButtonAction{SelectionButtonFeature::ButtonTapped{"P1"}});
    // Sent after the refused project, to give the test something to wait for: a refusal itself
    // shows nothing.
    store.send(S::CreateAreaButtonAction{SelectionButtonFeature::ButtonTapped{"ignored"}});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->showAreaEditorSheet; })) << "the area store still works";
    // One more save and a round of events give a late row or page of the refused project the
    // chance to appear before it is ruled out.
    wait(db->save());
    QCoreApplication::processEvents();
    EXPECT_FALSE(SharedKey::allProjects()->contains("P1"));
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::planner());
    EXPECT_FALSE(store->showProjectEditorSheet);

    failInserts("SDArea");
    // Counted after the first area was made, so that one is included.
    const qsizetype areas = SharedKey::allAreas()->size();
    // Closes the editor left open by the area that did succeed. Otherwise the last check would
    // find it still showing.
    store.send(S::UpdateAreaEditorVisibility{false});
    store.send(S::CreateAreaButtonAction{SelectionButtonFeature::ButtonTapped{"ignored"}});
    // With both tables blocked no result can be awaited, so twenty rounds of saving and event
    // handling give the effect time to run.
    for (int i = 0; i < 20; ++i) {
        wait(db->save());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(SharedKey::allAreas()->size(), areas) << "no row for an area the store refused";
    EXPECT_FALSE(store->showAreaEditorSheet);
}

TEST_F(SidebarTest, ClosingTheNewFeaturesNoticeRecordsTheRunningVersion)
{
    QCoreApplication::setApplicationVersion("3.2");
    wait(manager.userDB.fetchUserInfo());
    arch::Store<SidebarFeature> store(S::State{}, dependencies());
    store.send(S::NewFeaturesCloseButtonTapped{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::userInfo()->updateNotification == "3.2"; }));
    EXPECT_EQ(wait(manager.userDB.fetchUserInfo()).updateNotification, "3.2");
    // The version belongs to the whole process and would carry over into later tests.
    QCoreApplication::setApplicationVersion(QString());
}

// A project as destination means the place behind it, an area means its first place. The index is
// counted with the moved project taken out: moving "a" onto "b" leaves b, c in Home, and behind
// "b" is 1. Moving "b" onto "w" gives 1 in Work.
TEST(ProjectRowFeature, ADropPlacesTheProjectBehindAProjectOrFirstIntoAnArea)
{
    const arch::IdentifiedArray<Area> areas{area("noArea", 0), area("home", 1), area("work", 2)};
    const arch::IdentifiedArray<Project> projects{project("a", "home", 0), project("b", "home", 1),
                                                  project("c", "home", 2), project("w", "work", 0),
                                                  Project::fromBaseProjectID("inbox")};
    using P = ProjectRowFeature::Place;
    // No place means that the drop is refused, as for unknown ids, built-in lists and the Today
    // row.
    struct Case {
        const char* name;
        QString moved;
        QString destination;
        std::optional<P> place;
    };
    const QList<Case> cases = {
        {"after a later sibling", "a", "b", P{"home", 1}},
        {"after the last", "a", "c", P{"home", 2}},
        {"back to the front", "c", "home", P{"home", 0}},
        {"behind a project of another area", "b", "w", P{"work", 1}},
        {"first into another area", "c", "work", P{"work", 0}},
        {"into the no-area group", "a", "noArea", P{"noArea", 0}},
        {"onto itself", "b", "b", P{"home", 1}},
        {"where it already is", "b", "a", P{"home", 1}},
        {"onto an unknown id", "b", "nowhere", std::nullopt},
        {"onto a built-in list", "b", "inbox", std::nullopt},
        {"onto the Today row", "b", "today", std::nullopt},
        {"a built-in list moved", "inbox", "home", std::nullopt},
        {"an unknown project", "zz", "home", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectRowFeature::dropPlace(projects, areas, c.moved, c.destination), c.place) << c.name;
}

TEST_F(SidebarTest, ADraggedRowDropsThroughTheSharedKeys)
{
    wait(manager.areaDB.addArea(area("home", 1)));
    for (const Project& p : {project("a", "home", 0), project("b", "home", 1)})
        wait(manager.projectDB.addProject(p));
    SharedKey::allAreas().set(wait(manager.areaDB.loadAreas()));
    using R = ProjectRowFeature;
    // Each row has its own store. The dragged one records the project, the target records the
    // destination, and the two meet only in the shared keys.
    arch::TestStore<R> dragged(R::State(*SharedKey::allProjects()->byId("a")), dependencies());
    arch::TestStore<R> target(R::State(*SharedKey::allProjects()->byId("b")), dependencies());
    dragged.send(R::RowDragged{QPointF(10, 20)}, [](R::State& s) {
        s.dragPosition.set(QPointF(10, 20));
        s.draggedProjects.set(QStringList{"a"});
    });
    target.send(R::DragEntered{}, [](R::State& s) { s.dropDestination.set(QStringLiteral("b")); });
    // The drop goes to the dragged row, not to the one under the pointer. The three keys are
    // cleared at once, while the move itself goes on in an effect.
    dragged.send(R::PerformDrop{}, [](R::State& s) {
        s.dragPosition.set(QPointF(0, 0));
        s.draggedProjects.set({});
        s.dropDestination.set(std::nullopt);
    });
    // The result of the move is read from the shared projects and the database, so this store no
    // longer has to be told of each change.
    dragged.setExhaustive(false);
    // From a 0, b 1 the drop of "a" behind "b" gives b 0, a 1.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allProjects()->byId("a")->index == 1; }));
    EXPECT_EQ(wait(manager.projectDB.fetchProject("a"))->index, 1);
    EXPECT_EQ(wait(manager.projectDB.fetchProject("b"))->index, 0);

    // The Today row does not move: nothing is recorded, the drop only clears.
    arch::TestStore<R> today(R::State(SidebarButton::todayProject()), dependencies());
    today.send(R::RowDragged{QPointF(1, 1)});
    today.send(R::PerformDrop{});
    today.finish();
}

} // namespace
