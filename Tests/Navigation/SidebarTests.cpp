#include "Tasks/TaskTestSupport.h"

#include "Arch/TestStore.h"
#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Navigation/Sidebar/ProjectRowFeature.h"
#include "Navigation/Sidebar/SidebarAreaButtonView.h"
#include "Navigation/Sidebar/SidebarButton.h"
#include "Navigation/Sidebar/SidebarNewFeaturesCardView.h"
#include "Support/OpenedUrls.h"
#include "Navigation/Sidebar/SidebarUserProjects.h"
#include "Navigation/Sidebar/SidebarView.h"
#include "Support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <sqlite3.h>

using TaskTest::wait;
using S = SidebarFeature;

namespace {

Area area(const QString& id, qint64 index, const QString& title = QString())
{
    Area a = Build::area(id, index);
    a.title = title.isEmpty() ? QStringLiteral("Area ") + id : title;
    a.isExpanded = true;
    return a;
}

Project project(const QString& id, const QString& areaID, qint64 index, const QString& title = QString())
{
    Project p = Build::project(id, index, areaID);
    p.title = title.isEmpty() ? QStringLiteral("Project ") + id : title;
    p.icon = QStringLiteral("folder.fill");
    return p;
}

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

// The stores over a file of the test's folder, so that a write can be made to fail.
class SidebarTest : public TaskTest::StoreFixture {
protected:
    arch::DependencyModifier dependencies()
    {
        DataManager m = manager;
        return [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); };
    }
    void failInserts(const char* table)
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
        const QByteArray sql = QByteArray("CREATE TRIGGER failInsert") + table + " BEFORE INSERT ON " + table
            + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;";
        EXPECT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    // The stored areas by index, as stored (a load would number them again).
    QStringList areaIndexes()
    {
        QList<Area> areas = wait(db->fetchAreas());
        std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.index < b.index; });
        QStringList out;
        for (const Area& a : areas)
            out.append(a.id + QString::number(a.index));
        return out;
    }
};

TEST(SidebarFeature, PopupSidebarAndSettingsFollowTheirButtons)
{
    arch::TestStore<SidebarFeature> store;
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
    const bool shown = SharedKey::showSidebar().value();
    store.send(S::ShowSidebarButtonTapped{}, [&](S::State& s) { s.showSidebar.set(!shown); });
    store.send(S::ShowSidebarButtonTapped{}, [&](S::State& s) { s.showSidebar.set(shown); });
    SharedKey::selectedPage().set(Panel::planner());
    store.send(S::SettingsButtonTapped{}, [](S::State& s) { s.selectedPage.set(Panel::profile()); });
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
    store.send(S::CreateAreaButtonAction{SelectionButtonFeature::ButtonTapped{"ignored"}});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->showAreaEditorSheet; }));
    ASSERT_TRUE(store->areaEditorState);
    const QString id = store->areaEditorState->id;
    EXPECT_EQ(id.size(), 36);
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
    auto* sidebar = arch::withDependencies(
        dependencies(), [] { return new Sidebar(arch::Store<SidebarFeature>(S::State{}), [] {}); });
    layout->addWidget(sidebar);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(sidebar->userProjects()->plusButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->creationPopup()->isVisible(); }));
    const auto cards = sidebar->creationPopup()->findChildren<SidebarSelectionButton*>();
    ASSERT_EQ(cards.size(), 2);
    ASSERT_EQ(cards[1]->shownTitle(), "New Area");
    QTest::mouseClick(cards[1], Qt::LeftButton);
    auto field = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return field() && field()->accessibleName() == "Area title"; }))
        << "the new area's title field does not take the keyboard";
    QStringList order = sidebar->userProjects()->areaOrder();
    ASSERT_EQ(order.size(), 4);
    const QString id = order[1];
    EXPECT_EQ(order, (QStringList{"noArea", id, "A", "B"}));
    EXPECT_EQ(field()->placeholderText(), "New Area");
    QTest::keyClicks(field(), "Errands");
    lightAndDark(&window, QStringLiteral("SidebarNewArea"));

    // Another area changes, and the areas are loaded again (as a sync does): the row, its place
    // and the field with what was typed stay.
    Area alpha = wait(manager.areaDB.loadAreas()).toList().at(2);
    ASSERT_EQ(alpha.id, "A");
    alpha.color = "00ff00";
    wait(manager.areaDB.updateArea(alpha));
    SharedKey::allAreas().set(wait(manager.areaDB.loadAreas()));
    QApplication::processEvents();
    EXPECT_EQ(sidebar->userProjects()->areaOrder(), (QStringList{"noArea", id, "A", "B"}));
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text(), "Errands");
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchArea(id))->title == "Errands"; }));
    EXPECT_EQ(sidebar->userProjects()->areaOrder(), (QStringList{"noArea", id, "A", "B"}));
    EXPECT_FALSE(sidebar->userProjects()->areaRows().at(1)->isTextFieldEnabled());
}

TEST_F(SidebarTest, ANewProjectOpensOnlyOnceTheStoreHasIt)
{
    SharedKey::selectedPage().set(Panel::today());
    arch::Store<SidebarFeature> store(S::State{}, dependencies());
    store.send(S::AddProjectButtonTapped{"x"});
    store.send(S::CreateProjectButtonAction{SelectionButtonFeature::ButtonTapped{"NEW-PROJECT"}});
    EXPECT_FALSE(store->showCreationSelectionPopup);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->showProjectEditorSheet; }));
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
    store.send(S::CreateAreaButtonAction{SelectionButtonFeature::ButtonTapped{"ignored"}});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->showAreaEditorSheet; })) << "the area store still works";
    wait(db->save());
    QCoreApplication::processEvents();
    EXPECT_FALSE(SharedKey::allProjects()->contains("P1"));
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::planner());
    EXPECT_FALSE(store->showProjectEditorSheet);

    failInserts("SDArea");
    const qsizetype areas = SharedKey::allAreas()->size();
    store.send(S::UpdateAreaEditorVisibility{false});
    store.send(S::CreateAreaButtonAction{SelectionButtonFeature::ButtonTapped{"ignored"}});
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
    QCoreApplication::setApplicationVersion(QString());
}

TEST(ProjectRowFeature, ADropPlacesTheProjectBehindAProjectOrFirstIntoAnArea)
{
    const arch::IdentifiedArray<Area> areas{area("noArea", 0), area("home", 1), area("work", 2)};
    const arch::IdentifiedArray<Project> projects{project("a", "home", 0), project("b", "home", 1),
                                                  project("c", "home", 2), project("w", "work", 0),
                                                  Project::fromBaseProjectID("inbox")};
    using P = ProjectRowFeature::Place;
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
    arch::TestStore<R> dragged(R::State(*SharedKey::allProjects()->byId("a")), dependencies());
    arch::TestStore<R> target(R::State(*SharedKey::allProjects()->byId("b")), dependencies());
    dragged.send(R::RowDragged{QPointF(10, 20)}, [](R::State& s) {
        s.dragPosition.set(QPointF(10, 20));
        s.draggedProjects.set(QStringList{"a"});
    });
    target.send(R::DragEntered{}, [](R::State& s) { s.dropDestination.set(QStringLiteral("b")); });
    dragged.send(R::PerformDrop{}, [](R::State& s) {
        s.dragPosition.set(QPointF(0, 0));
        s.draggedProjects.set({});
        s.dropDestination.set(std::nullopt);
    });
    dragged.setExhaustive(false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allProjects()->byId("a")->index == 1; }));
    EXPECT_EQ(wait(manager.projectDB.fetchProject("a"))->index, 1);
    EXPECT_EQ(wait(manager.projectDB.fetchProject("b"))->index, 0);

    // The Today row does not move: nothing is recorded, the drop only clears.
    arch::TestStore<R> today(R::State(SidebarButton::todayProject()), dependencies());
    today.send(R::RowDragged{QPointF(1, 1)});
    today.send(R::PerformDrop{});
    today.finish();
}

class SidebarViewTest : public SidebarTest {
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationVersion("3.2");
        SharedKey::allAreas().set(arch::IdentifiedArray<Area>{area("noArea", 0, "No Area"), area("work", 2, "Work"),
                                                              area("home", 1, "Home")});
        SharedKey::allProjects().set(arch::IdentifiedArray<Project>{
            project("loose", "noArea", 0, "Reading list"), project("garden", "home", 0, "Garden"),
            project("kitchen", "home", 1, ""), project("report", "work", 0, "Quarterly report")});
        SharedKey::selectedPage().set(Panel::today());
        UserInfo user = SharedKey::userInfo().value();
        user.updateNotification = "3.1";
        SharedKey::userInfo().set(user);
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(QString()); }
};

TEST_F(SidebarViewTest, ShowsPagesListsAreasAndTheFootAndSelectsPages)
{
    QWidget window;
    window.resize(240, 760);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    int settingsOpened = 0;
    auto* sidebar = new Sidebar(arch::Store<SidebarFeature>(S::State{}, dependencies()), [&] { ++settingsOpened; });
    layout->addWidget(sidebar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QStringList pages;
    for (SidebarButton* button : sidebar->pageButtons())
        pages.append(button->shownTitle());
    EXPECT_EQ(pages, (QStringList{"Today", "Planner", "Inbox", "Completed", "Deleted"}));
    EXPECT_TRUE(sidebar->pageButtons().first()->isSelectedShown());
    EXPECT_EQ(sidebar->userProjects()->areaOrder(), (QStringList{"noArea", "home", "work"}));
    EXPECT_TRUE(sidebar->userProjects()->showsList());
    EXPECT_TRUE(sidebar->pageButtons().first()->menuItems().isEmpty());
    // Pages and projects are list items to assistive tools, pressed as a click selects them.
    auto* planner = QAccessible::queryAccessibleInterface(sidebar->pageButtons().at(1));
    ASSERT_TRUE(planner && planner->actionInterface());
    EXPECT_EQ(planner->role(), QAccessible::ListItem);
    planner->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::planner());
    SharedKey::selectedPage().set(Panel::today());
    EXPECT_TRUE(sidebar->newFeaturesCard()->isVisible()) << "the version was not seen yet";
    EXPECT_FALSE(sidebar->settingsButton()->isVisible());
    lightAndDark(&window, QStringLiteral("Sidebar"));

    QTest::mouseClick(sidebar->pageButtons().at(1), Qt::LeftButton);
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::planner());
    QTest::mouseClick(sidebar->pageButtons().at(2), Qt::LeftButton);
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::project("inbox"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->pageButtons().at(2)->isSelectedShown(); }));

    // The plus button opens the creation popup: New Project above New Area.
    QTest::mouseClick(sidebar->userProjects()->plusButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->creationPopup()->isVisible(); }));
    const auto cards = sidebar->creationPopup()->findChildren<SidebarSelectionButton*>();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_LT(cards[0]->y(), cards[1]->y());
    EXPECT_EQ(cards[0]->shownTitle(), "New Project");
    lightAndDark(&window, QStringLiteral("SidebarCreationPopup"));

    // A press anywhere outside closes it; from the keyboard the focus goes into it, and Escape
    // closes it and gives the focus back to the plus button.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(sidebar->userProjects(), Qt::LeftButton, {}, QPoint(4, sidebar->userProjects()->height() - 4));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sidebar->creationPopup()->isVisible(); }));
    QWidget* plus = sidebar->userProjects()->plusButton();
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->creationPopup()->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), cards[0]);
    QTest::keyClick(cards[0], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cards[1]);
    QTest::keyClick(cards[1], Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sidebar->creationPopup()->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), plus);

    // Once the running version is recorded the settings button takes the card's place.
    UserInfo user = SharedKey::userInfo().value();
    user.updateNotification = "3.2";
    SharedKey::userInfo().set(user);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->settingsButton()->isVisible(); }));
    // Ctrl+, is the main window's; the button opens the settings itself.
    EXPECT_FALSE(WindowShortcuts::of(&window).action(QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    QTest::mouseClick(sidebar->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::project("inbox")) << "the settings button changes no page";
}

TEST_F(SidebarViewTest, TheHintShowsWhileTheUserHasNothing)
{
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>{area("noArea", 0, "No Area")});
    SharedKey::allProjects().set({});
    SidebarUserProjects list(arch::Store<SidebarFeature>(S::State{}, dependencies()));
    list.resize(220, 300);
    list.show();
    EXPECT_FALSE(list.showsList());
    EXPECT_EQ(list.hint()->text(), "You have no projects or areas. Click on \"+\" to create one.");
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>{project("loose", "noArea", 0)});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list.showsList(); }));
    EXPECT_EQ(list.areaOrder(), QStringList{"noArea"});
}

TEST(SidebarRows, TitlesMenusAndTheVersionPage)
{
    Project untitled = project("u", "noArea", 0, "");
    untitled.title.clear();
    EXPECT_EQ(SidebarButton::deleteTitle(untitled), "Delete Project?");
    EXPECT_EQ(SidebarButton::deleteTitle(project("g", "noArea", 0, "Garden \"big\"")),
              "Delete \"Garden \"big\"\" Project?");
    SidebarButton row(untitled, {});
    EXPECT_EQ(row.shownTitle(), "New Project");
    EXPECT_EQ(row.menuItems(), (QStringList{"Change Icon", "Delete"}));
    SidebarButton planner(Panel::planner(), {});
    EXPECT_EQ(planner.store().state().project.id, "planner");
    EXPECT_EQ(planner.store().state().project.icon, "calendar");
    EXPECT_EQ(SidebarNewFeaturesCardView::versionPage("1.4.2").path(), "/whats-new/version-1-4-2");
    EXPECT_EQ(SidebarNewFeaturesCardView::versionPage("2").path(), "/whats-new/version-2");
    EXPECT_EQ(SidebarNewFeaturesCardView::versionPage("").path(), "/whats-new/version-Error");
    EXPECT_TRUE(Sidebar::showsNewFeaturesCard("", ""));
    EXPECT_TRUE(Sidebar::showsNewFeaturesCard("2.0", "1.9"));
    EXPECT_FALSE(Sidebar::showsNewFeaturesCard("2.0", "2.0"));
}

// Without a pointer: Tab reaches the card's close button, then "Learn more...", which
// Space opens; leaving the card by Tab hides it again.
TEST(SidebarNewFeaturesCard, LearnMoreIsReachedByTabAndOpensWithSpace)
{
    const TestSupport::OpenedUrls opened;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* card = new SidebarNewFeaturesCardView({}, false, &window);
    auto* after = new QLineEdit(&window);
    column->addWidget(before);
    column->addWidget(card);
    column->addWidget(after);
    window.resize(240, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    EXPECT_FALSE(card->learnMoreButton()->isVisible());
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card->closeButton());
    EXPECT_TRUE(card->learnMoreButton()->isVisible());
    QTest::keyClick(card->closeButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card->learnMoreButton());
    QTest::keyClick(card->learnMoreButton(), Qt::Key_Space);
    ASSERT_EQ(opened.urls().size(), 1);
    EXPECT_TRUE(opened.urls().first().path().startsWith("/whats-new/version-"));
    QTest::keyClick(card->learnMoreButton(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(card->learnMoreButton()->isVisible());
}

} // namespace
