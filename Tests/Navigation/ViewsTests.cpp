/*
 * Tests the navigation views and the reducers behind them: window shortcuts, the detail column,
 * the root content view, the creation buttons and the sidebar's area rows. View tests put a widget
 * on a store whose reducer records the actions it gets, then send events or set shared keys and
 * check both the widget and the record. Reducer tests use arch::TestStore, where a step with a
 * function spells out the state change expected. Shared keys are global, so a test sets the ones
 * it depends on before it makes its views. Many widgets follow a change only once events have run,
 * hence the waits between a change and its check.
 */
#include "Arch/TestStore.h"
#include "Components/Base/WindowShortcuts.h"
#include "Components/Buttons/VelIconButton.h"
#include "Fakes.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Utilities/AwaitTask.h"
#include "Navigation/ContentView.h"
#include "Notifications/NotificationManager.h"
#include "Navigation/DetailColumn.h"
#include "Navigation/Sidebar/AreaRowDropDelegate.h"
#include "Navigation/Sidebar/SelectionButtonFeature.h"
#include "Navigation/Sidebar/SidebarAreaButtonView.h"
#include "Navigation/Sidebar/SidebarFeature.h"
#include "Navigation/Sidebar/SidebarView.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Today/TodayView.h"
#include "Style/Theme/Theme.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace NavigationTest;
using A = AppFeature;

namespace {

// Shows the widget as the window's content at the given size.
bool shownIn(QMainWindow& window, QWidget* content, QSize size)
{
    window.setCentralWidget(content);
    window.resize(size);
    window.show();
    // False means the window did not appear in time, so callers assert on it before they look at
    // the content.
    return QTest::qWaitForWindowExposed(&window);
}

// Light, then dark: <name>.png and <name>-dark.png.
void lightAndDark(QWidget* widget, const QString& name)
{
    // Runs waiting layout and paint events first, so the picture shows the widget settled.
    QApplication::processEvents();
    TestSupport::saveScreenshot(widget, name);
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    // The dark palette starts as a copy of the light one, so roles not set here keep their light
    // colours.
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Button, QColor(0x2a, 0x2a, 0x2a));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    QApplication::setPalette(dark);
    widget->update();
    QApplication::processEvents();
    TestSupport::saveScreenshot(widget, name + QStringLiteral("-dark"));
    // Undoes an application-wide change, so that the next picture starts light again.
    QApplication::setPalette(light);
}

TEST(WindowShortcuts, OneWindowActionPerShortcutEnabledWithItsButton)
{
    QMainWindow window;
    auto* host = new QWidget(&window);
    window.setCentralWidget(host);
    auto* first = new QPushButton(QStringLiteral("Toggle sidebar"), host);
    auto* second = new QPushButton(QStringLiteral("Toggle sidebar"), host);
    second->move(0, 40);
    int clicks = 0;
    // The first button adds 1 and the second 10, so the total tells which one was pressed and how
    // often.
    QObject::connect(first, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(second, &QPushButton::clicked, [&] { clicks += 10; });
    const QKeySequence ctrlS(Qt::CTRL | Qt::Key_S);
    WindowShortcuts::bind(first, ctrlS);
    // A second button with the same keys joins the window's existing action instead of adding
    // another.
    WindowShortcuts::bind(second, ctrlS);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Qt treats a key sequence held by two enabled actions of one window as ambiguous and triggers
    // neither, so exactly one may carry Ctrl+S, with no QShortcut beside it.
    int bound = 0;
    for (QAction* action : window.findChildren<QAction*>())
        bound += action->shortcuts().contains(ctrlS) ? 1 : 0;
    EXPECT_EQ(bound, 1);
    EXPECT_TRUE(window.findChildren<QShortcut*>().isEmpty());
    QAction* action = WindowShortcuts::of(&window).action(ctrlS);
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isEnabled());
    // With both buttons shown, the press goes to the one bound first.
    action->trigger();
    EXPECT_EQ(clicks, 1);

    // A hidden button no longer takes the shortcut and the next one steps in: 1 from before plus
    // 10 makes 11.
    first->hide();
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_EQ(clicks, 11);
    // The first is hidden and the second disabled, so no button is left to press and the action
    // turns off with them.
    second->setEnabled(false);
    EXPECT_FALSE(action->isEnabled());
}

TEST(DetailColumn, RoutesThePageAndSendsProjectUpdates)
{
    TestSupport::RecordingNotifications notifications; // the Today page asks for permission
    Project known;
    known.id = QStringLiteral("P1");
    known.title = QStringLiteral("Garden");
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>{known});
    // The toggle button is on screen only while the sidebar is hidden.
    SharedKey::showSidebar().set(false);
    // Shared by pointer, because the reducer holds its own copy of the capture and both sides must
    // see one list.
    auto sent = std::make_shared<QList<DetailColumnFeature::Action>>();
    // The column's own reducer only sets the page's project state; the rest is recorded.
    arch::Store<DetailColumnFeature> store(DetailColumnFeature::State{},
                                           [sent](DetailColumnFeature::State& s, const DetailColumnFeature::Action& a) {
                                               sent->append(a);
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

    // Drops the start-up actions; otherwise the wait below would end at once and first() would be
    // an old action.
    sent->clear();
    SharedKey::selectedPage().set(Panel::project(QStringLiteral("missing")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sent->isEmpty(); }));
    auto* label = qobject_cast<QLabel*>(column->page());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Project not found"));
    // The column asks for the project even when it is not among the known ones, while a label
    // stands in the page's place.
    EXPECT_EQ(sent->first(), DetailColumnFeature::Action(DetailColumnFeature::UpdateProject{"missing"}));

    SharedKey::selectedPage().set(Panel::project(QStringLiteral("P1")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return qobject_cast<ProjectView*>(column->page()) != nullptr; }));
    EXPECT_EQ(qobject_cast<ProjectView*>(column->page())->store().state().project.title, QStringLiteral("Garden"));
    // The page runs on the root store's project state, not on a store of its own.
    ASSERT_TRUE(store.state().projectState);
    // Compares addresses, not contents: a copy with equal values would pass an ordinary comparison
    // but miss later changes to the store.
    EXPECT_EQ(&qobject_cast<ProjectView*>(column->page())->store().state(), &*store.state().projectState);

    // The built-in lists are project pages too.
    for (const auto& [panel, id] : {std::pair{Panel::inbox(), Project::inboxID},
                                    std::pair{Panel::recentlyDeleted(), Project::deletedID},
                                    std::pair{Panel::completed(), Project::completedID}}) {
        // The page before is a ProjectView already, so the wait checks the project's id as well;
        // the type alone would match at once.
        SharedKey::selectedPage().set(panel);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            auto* page = qobject_cast<ProjectView*>(column->page());
            return page && page->store().state().project.id == id;
        })) << id.toStdString();
        EXPECT_EQ(store.state().projectState->id, id);
    }

    // Cleared so that the loop below sees only what opening the planner sends; an UpdateProject
    // among it would be wrong, as the planner is no project page.
    sent->clear();
    SharedKey::selectedPage().set(Panel::planner());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return qobject_cast<PlannerView*>(column->page()) != nullptr; }));
    for (const auto& action : *sent)
        EXPECT_TRUE(std::holds_alternative<DetailColumnFeature::PlannerAction>(action)) << "only the planner's own";
    sent->clear();

    // Ctrl+S presses the toggle; with the sidebar shown there is none.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(sent->size(), 1);
    EXPECT_EQ(sent->first(), DetailColumnFeature::Action(DetailColumnFeature::ShowSidebarButtonTapped{}));
    // Hiding the button takes its shortcut with it, so Ctrl+S on this window no longer reaches the
    // column.
    SharedKey::showSidebar().set(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !column->toggleSidebarButton()->isVisible(); }));
    EXPECT_FALSE(WindowShortcuts::of(&window).action(QKeySequence(Qt::CTRL | Qt::Key_S))->isEnabled());
}

TEST(DetailColumnFeature, BuiltInProjectsAreNotReadFromTheStore)
{
    arch::TestStore<DetailColumnFeature> store;
    // A built-in id sets the page's state directly from fromBaseProjectID, and the page is then
    // told to update itself. Each follow-up action is received in the order it comes.
    store.send(DetailColumnFeature::UpdateProject{Project::inboxID});
    const ProjectFeature::State inbox(Project::inboxID, Project::fromBaseProjectID(Project::inboxID), false);
    store.receive(DetailColumnFeature::UpdateProjectState{inbox}, [&](DetailColumnFeature::State& s) { s.projectState = inbox; });
    store.receive(DetailColumnFeature::ProjectAction{ProjectFeature::UpdateProject{}},
                  [&](DetailColumnFeature::State& s) { s.projectState->project = Project::fromBaseProjectID(Project::inboxID); });
    // Another case is an ordinary id: looked up, not found, the page re-reads.
    store.send(DetailColumnFeature::UpdateProject{QStringLiteral("Inbox")});
    // No UpdateProjectState comes this time, so the page's state is still the Inbox's and its
    // update leaves it unchanged.
    store.receive(DetailColumnFeature::ProjectAction{ProjectFeature::UpdateProject{}});
    // The tap flips the current value: the sidebar counts as shown at the start, so the first tap
    // gives false and the second true.
    store.send(DetailColumnFeature::ShowSidebarButtonTapped{}, [](DetailColumnFeature::State& s) { s.showSidebar.set(false); });
    store.send(DetailColumnFeature::ShowSidebarButtonTapped{}, [](DetailColumnFeature::State& s) { s.showSidebar.set(true); });
    store.finish();
}

TEST(ContentView, LoaderThenOnboardingThenTwoColumnsWithPeek)
{
    TestSupport::RecordingNotifications notifications; // the Today page asks for permission
    // contentFor is decided from the state alone, so these cases need no window. Two columns need
    // a signed-in account and finished onboarding together.
    A::State state;
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::loader);
    // Finished onboarding does not end the loader while the account's state is still the initial
    // one.
    state.onboardingComplete = true;
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::loader);
    // An account without its recovery code goes to onboarding even though onboardingComplete is
    // true.
    state.authState = accountWithoutRecoveryCode();
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::onboarding);
    state.authState = signedIn();
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::twoColumns);
    state.onboardingComplete = false;
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::onboarding);

    A::State columns;
    columns.authState = signedIn();
    columns.onboardingComplete = true;
    columns.showSidebar.set(false);
    Fakes fakes;
    auto sent = std::make_shared<QList<A::Action>>();
    // Records every action but applies just two, the hover and the full-screen change, and returns
    // no effects. The view thus reacts to state this test controls, and nothing is started behind
    // it.
    arch::Store<AppFeature> store(columns, [sent](A::State& s, const A::Action& a) {
        sent->append(a);
        if (const auto* hover = std::get_if<A::HoveredLeftScreenBorder>(&a))
            s.showSidebarPeek = hover->isHovering;
        if (const auto* full = std::get_if<A::FullScreenToggled>(&a))
            s.isAppInFullScreen = full->newValue;
        return arch::Effect<A::Action>::none();
    });
    QMainWindow window;
    auto* view = new ContentView(store);
    ASSERT_TRUE(shownIn(window, view, QSize(1000, 600)));
    // The root's and the column's actions may be mixed in the record, so the three are picked out
    // first and then compared in their order.
    QList<A::Action> own; // the root's start-up actions, beside the detail column's
    for (const A::Action& a : *sent)
        if (std::holds_alternative<A::GetFontDesign>(a) || std::holds_alternative<A::GetFontFactor>(a)
            || std::holds_alternative<A::OnAppear>(a))
            own.append(a);
    EXPECT_EQ(own, (QList<A::Action>{A::GetFontDesign{}, A::GetFontFactor{}, A::OnAppear{}}));
    ASSERT_EQ(view->content(), ContentView::Content::twoColumns);
    // isVisibleTo leaves the window's own visibility aside and tells whether the sidebar itself is
    // hidden.
    EXPECT_FALSE(view->dockedSidebar()->isVisibleTo(&window));
    // Fixes the start as not hovering, even if the real pointer happens to lie over the strip.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->hoverStrip(), &leave);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->peek()->x() == -180; })); // just out of view
    EXPECT_EQ(view->hoverStrip()->width(), ContentView::hoverStripWidth);

    // Entering the strip sends HoveredLeftScreenBorder, the reducer above sets showSidebarPeek,
    // and the peek moves in until its x is 4. The position is waited for, since it need not be
    // there at once.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(view->hoverStrip(), &enter);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->peek()->x() == 4; }));
    EXPECT_EQ(view->peek()->y(), 4);
    lightAndDark(&window, QStringLiteral("ContentView-peek"));

    // Emptied first, so the wait ends on an action that came after the switch to full screen.
    sent->clear();
    window.showFullScreen();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sent->isEmpty(); }));
    EXPECT_EQ(sent->last(), A::Action(A::FullScreenToggled{true}));
}

// Every stop of Tab in the two columns carries a name for assistive tools
// (a scroll area takes the focus too, so that its keys scroll it).
TEST(ContentView, EveryTabStopOfTheTwoColumnsIsNamed)
{
    A::State columns;
    columns.authState = signedIn();
    columns.onboardingComplete = true;
    columns.showSidebar.set(true);
    // The Today page asks for notifications when it shows: kept in memory here.
    const arch::DependencyValues values = arch::derivedDependencies(
        [](arch::DependencyValues& d) { d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue()); });
    // Opened before the store and the view are made, so that they are created with these values in
    // force.
    const arch::DependencyScope scope(values);
    // Does nothing on purpose: the state stays as set above, with the docked sidebar shown, for
    // the whole walk.
    arch::Store<AppFeature> store(columns, [](A::State&, const A::Action&) { return arch::Effect<A::Action>::none(); });
    QMainWindow window;
    auto* view = new ContentView(store);
    ASSERT_TRUE(shownIn(window, view, QSize(1000, 600)));
    ASSERT_EQ(view->content(), ContentView::Content::twoColumns);
    QStringList unnamed;
    int stops = 0;
    // The focus chain is a ring, so the walk ends when it comes back to the window.
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
        // Leaves out what Tab would pass by: hidden or disabled widgets, those without Tab focus,
        // and those that hand their focus to a proxy.
        if (!w->isVisibleTo(&window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        ++stops;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        // A widget without an accessible interface counts as unnamed too, and a name of spaces
        // alone is no name. Each entry gives the class and its parent's class, as in "QPushButton
        // in QWidget", to make it findable.
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ")
                    + QString::fromLatin1(w->parentWidget()->metaObject()->className());
    }
    // Guards against an empty walk, which would leave the list of unnamed widgets empty and pass
    // for the wrong reason.
    EXPECT_GT(stops, 5);
    EXPECT_EQ(unnamed.join(QStringLiteral("; ")).toStdString(), "");
}

TEST(SelectionButton, ShowsItsStateAndSendsANewIdPerTap)
{
    arch::TestStore<SelectionButtonFeature> feature(SelectionButtonFeature::State::newArea());
    // A drag sets the flag and the drop clears it; a second drop, or a drop entering, finds
    // nothing to change.
    feature.send(SelectionButtonFeature::OnDrag{QStringLiteral("x")}, [](auto& s) { s.isDragging = true; });
    feature.send(SelectionButtonFeature::PerformDrop{QStringLiteral("x")}, [](auto& s) { s.isDragging = false; });
    feature.send(SelectionButtonFeature::PerformDrop{QStringLiteral("x")});
    feature.send(SelectionButtonFeature::DropEntered{QStringLiteral("x")});
    feature.finish();

    auto sent = std::make_shared<QList<SelectionButtonFeature::Action>>();
    // Records the action and then runs the real reducer, so the buttons behave as usual while the
    // test watches.
    auto record = [sent](SelectionButtonFeature::State& s, const SelectionButtonFeature::Action& a) {
        sent->append(a);
        return SelectionButtonFeature::reduce(s, a);
    };
    // An empty title and no description bring out the fallbacks: the placeholder title, its grey,
    // and no description line.
    SelectionButtonFeature::State untitled = SelectionButtonFeature::State::newProject();
    untitled.title.clear();
    untitled.description.reset();
    QWidget host;
    host.setStyleSheet(QString());
    auto* layout = new QVBoxLayout(&host);
    auto* area = new SidebarSelectionButton(arch::Store<SelectionButtonFeature>(SelectionButtonFeature::State::newArea(), record));
    auto* project = new SidebarSelectionButton(arch::Store<SelectionButtonFeature>(untitled, record));
    layout->addWidget(area);
    layout->addWidget(project);
    host.resize(240, 160);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(area->shownTitle(), QStringLiteral("New Area"));
    EXPECT_EQ(project->shownTitle(), QStringLiteral("New Project")); // the placeholder
    EXPECT_EQ(project->titleColor(), Theme::customGray());
    EXPECT_FALSE(project->showsDescription());
    // At the same width the area's button is the taller one, as it has a description to make room
    // for.
    EXPECT_GT(area->heightForWidth(220), project->heightForWidth(220));
    lightAndDark(&host, QStringLiteral("SidebarSelectionButtons"));

    QTest::mouseClick(area, Qt::LeftButton);
    QTest::mouseClick(area, Qt::LeftButton);
    ASSERT_EQ(sent->size(), 2);
    // std::get throws if the recorded action is of another kind, so this also checks that each
    // click sent ButtonTapped.
    const auto& a = std::get<SelectionButtonFeature::ButtonTapped>(sent->at(0));
    const auto& b = std::get<SelectionButtonFeature::ButtonTapped>(sent->at(1));
    EXPECT_EQ(a.arg.size(), 36);
    // Two taps on one button must not share an id, or they could not be told apart as two new
    // items.
    EXPECT_NE(a.arg, b.arg);
}

// Builds an area from the fields the tests vary; the icon is the same for all of them and the
// other fields keep their defaults.
Area area(const QString& id, const QString& title, qint64 index, bool expanded)
{
    Area a;
    a.id = id;
    a.title = title;
    a.icon = QStringLiteral("square.on.square.intersection.dashed");
    a.index = index;
    a.isExpanded = expanded;
    return a;
}

// A task, text, files or an unknown id dragged over an area row is refused.
TEST(AreaRow, TakesDropsOfAreasAndProjectsOnly)
{
    Project project;
    project.id = QStringLiteral("P1");
    // The built-in list is among the known projects too, so its drop is refused for being built in
    // and not for being unknown.
    Project builtIn = Project::fromBaseProjectID(Project::inboxID);
    const arch::IdentifiedArray<Area> areas{area("A1", "Work", 1, true), area("A2", "Home", 2, false)};
    const AreaRowDropDelegate row(QStringLiteral("A1"), areas, arch::IdentifiedArray<Project>{project, builtIn});
    // The returned pointer owns the data, which lives until the end of the expression that calls
    // kindOf.
    auto data = [](const QString& type, const QByteArray& payload) {
        auto* d = new QMimeData;
        d->setData(type, payload);
        return std::unique_ptr<QMimeData>(d);
    };
    struct Case {
        const char* name;
        QString type;
        QByteArray payload;
        AreaRowDropDelegate::Kind kind;
    };
    // The type and the id must both fit. "P1" is a known project, yet it is refused as plain text
    // and also when a second id follows it after a line break.
    const Case cases[] = {
        {"area", SidebarDrag::areaMimeType, "A2", AreaRowDropDelegate::Kind::area},
        {"project", SidebarDrag::projectMimeType, "P1", AreaRowDropDelegate::Kind::project},
        {"unknown project", SidebarDrag::projectMimeType, "P9", AreaRowDropDelegate::Kind::refused},
        {"built-in project", SidebarDrag::projectMimeType, "inbox", AreaRowDropDelegate::Kind::refused},
        {"two ids", SidebarDrag::projectMimeType, "P1\nP2", AreaRowDropDelegate::Kind::refused},
        {"task", QStringLiteral("application/x-velbin-task-id"), "T1", AreaRowDropDelegate::Kind::refused},
        {"text", QStringLiteral("text/plain"), "P1", AreaRowDropDelegate::Kind::refused},
        {"files", QStringLiteral("text/uri-list"), "file:///tmp/x", AreaRowDropDelegate::Kind::refused},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message, which would otherwise not tell which row of
        // the table failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row.kindOf(data(c.type, c.payload).get()), c.kind);
    }
    // Missing drag data is refused like a wrong type.
    EXPECT_FALSE(row.accepts(nullptr));
}

TEST(AreaRow, ShowsItsProjectsWhileExpandedAndNoneDuringAnAreaDrag)
{
    Project p1;
    p1.id = QStringLiteral("P1");
    p1.title = QStringLiteral("Garden");
    p1.areaID = QStringLiteral("A1");
    p1.index = 1;
    // Copied from p1, so both are in area A1. It gets the lower index but goes second into the
    // array, so "Kitchen" before "Garden" shows that the row sorts by index.
    Project p0 = p1;
    p0.id = QStringLiteral("P0");
    p0.title = QStringLiteral("Kitchen");
    p0.index = 0;
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>{p1, p0});
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>{area("A1", "Home", 0, true)});
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* row = new SidebarAreaButtonView(area("A1", "Home", 0, true));
    // A collapsed area with an empty title covers the other chevron and the fallback name for
    // assistive tools.
    auto* collapsed = new SidebarAreaButtonView(area("A2", "", 1, false));
    layout->addWidget(row);
    layout->addWidget(collapsed);
    layout->addStretch();
    host.resize(220, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(row->shownProjectTitles(), (QStringList{"Kitchen", "Garden"}));
    EXPECT_EQ(row->chevronSymbol(), QStringLiteral("chevron.down"));
    EXPECT_EQ(collapsed->chevronSymbol(), QStringLiteral("chevron.right"));
    EXPECT_EQ(collapsed->row()->accessibleName(), QStringLiteral("New Area"));
    lightAndDark(&host, QStringLiteral("SidebarAreaRows"));

    // While any area is dragged, A1 hides its projects though it is still expanded; as the drop
    // destination it shows the indicator.
    SharedKey::draggedAreas().set(QStringList{QStringLiteral("A2")});
    SharedKey::dropDestination().set(QStringLiteral("A1"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return row->shownProjectTitles().isEmpty(); }));
    EXPECT_TRUE(row->showsDropIndicator());
    // The destination stays A1 and only the dragged area changes, so the indicator goes because
    // the two are now the same.
    SharedKey::draggedAreas().set(QStringList{QStringLiteral("A1")}); // never under the dragged area itself
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !row->showsDropIndicator(); }));
}

TEST(AreaRowFeature, DropPutsTheDraggedAreaAfterTheDestination)
{
    TestSupport::RecordingCloud cloud; // the areas are sent
    const DataManager data = DataManager::make(true);
    const arch::IdentifiedArray<Area> areas{area("A", "A", 0, true), area("B", "B", 1, true), area("C", "C", 2, true)};
    // The areas go into the shared key and into the database, so both start from the same three.
    SharedKey::allAreas().set(areas);
    for (const Area& a : areas)
        awaitTask(data.database->addArea(a));
    // The store is that of A's row, so dragging it makes A the dragged area.
    arch::TestStore<AreaRowFeature> store(AreaRowFeature::State(areas[0]),
                                          [data](arch::DependencyValues& d) { d.set<SwiftDataProvider>(data); });
    store.send(AreaRowFeature::RowDragged{QPointF(3, 4)}, [](AreaRowFeature::State& s) {
        s.dragPosition.set(QPointF(3, 4));
        s.draggedAreas.set(QStringList{"A"});
    });
    // The destination is set from outside the row's store, as if the pointer had moved over B.
    SharedKey::dropDestination().set(QStringLiteral("B"));
    // A drop ends the drag as a whole: the dragged areas, the destination and the position are all
    // reset, or the rows would go on showing a drag.
    store.send(AreaRowFeature::PerformDrop{}, [](AreaRowFeature::State& s) {
        s.draggedAreas.set({});
        s.dropDestination.set(std::nullopt);
        s.dragPosition.set(QPointF(0, 0));
    });
    // Comes before the order is read, so that the work started by the drop is over by then.
    store.finish();
    // The stored areas are numbered from 1, after the No Area entry.
    QStringList order;
    for (const Area& a : SharedKey::allAreas().value())
        order.append(a.id + QString::number(a.index));
    // A moves behind B, so the order becomes B, A, C with the indexes 1, 2, 3. The array itself
    // keeps its old sequence and only the indexes change, which reads as A2, B1, C3.
    EXPECT_EQ(order, (QStringList{"A2", "B1", "C3"}));
}

} // namespace
