/*
 * Checks the rows and buttons of the sidebar both as reducers and as widgets. Reducers run in a
 * TestStore, where a send states the change it expects and one without a closure expects none.
 * Widgets are shown in a window and read back through their accessors; where they follow shared
 * keys, the test changes a key and waits for the widget to catch up. Drops are covered from
 * sorting the dropped data to the new numbering of the areas.
 */
#include "Arch/TestStore.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Navigation/Sidebar/AreaRowDropDelegate.h"
#include "Navigation/Sidebar/AreaRowFeature.h"
#include "Navigation/Sidebar/SelectionButtonFeature.h"
#include "Navigation/Sidebar/SidebarAreaButtonView.h"
#include "Style/Theme/Theme.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/TestEnvironment.h"
#include "Utilities/AwaitTask.h"
#include "ViewHelpers.h"

#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace NavigationTest;

namespace {

TEST(SelectionButton, ShowsItsStateAndSendsANewIdPerTap)
{
    arch::TestStore<SelectionButtonFeature> feature(SelectionButtonFeature::State::newArea());
    feature.send(SelectionButtonFeature::OnDrag{QStringLiteral("x")}, [](auto& s) { s.isDragging = true; });
    feature.send(SelectionButtonFeature::PerformDrop{QStringLiteral("x")}, [](auto& s) { s.isDragging = false; });
    // The drag is already over, so a second drop must leave the state as it is.
    feature.send(SelectionButtonFeature::PerformDrop{QStringLiteral("x")});
    feature.send(SelectionButtonFeature::DropEntered{QStringLiteral("x")});
    feature.finish();

    auto sent = std::make_shared<QList<SelectionButtonFeature::Action>>();
    // Wraps the real reducer and notes each action before passing it on. Both buttons write to the
    // same list, which is shared because the stores keep their own copies of this lambda.
    auto record = [sent](SelectionButtonFeature::State& s, const SelectionButtonFeature::Action& a) {
        sent->append(a);
        return SelectionButtonFeature::reduce(s, a);
    };
    SelectionButtonFeature::State untitled = SelectionButtonFeature::State::newProject();
    // Without a title the button has to fall back to its placeholder, and without a description it
    // has less to lay out.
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
    // At the same width the area's button is taller, as it still has its description.
    EXPECT_GT(area->heightForWidth(220), project->heightForWidth(220));
    lightAndDark(&host, QStringLiteral("SidebarSelectionButtons"));

    QTest::mouseClick(area, Qt::LeftButton);
    QTest::mouseClick(area, Qt::LeftButton);
    // Two clicks make exactly two actions, so showing the window and drawing it in both themes
    // sent none. The assertion also guards at(0) and at(1).
    ASSERT_EQ(sent->size(), 2);
    const auto& a = std::get<SelectionButtonFeature::ButtonTapped>(sent->at(0));
    const auto& b = std::get<SelectionButtonFeature::ButtonTapped>(sent->at(1));
    // 36 characters is the length of a UUID without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(a.arg.size(), 36);
    EXPECT_NE(a.arg, b.arg);
}

// Unlike the fixture's helper of this name, it keeps an empty title, which the collapsed row below
// needs to show its fallback name.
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
    // Listed among the known projects, so "inbox" is refused for being built in and not for being
    // unknown.
    Project builtIn = Project::fromBaseProjectID(Project::inboxID);
    const arch::IdentifiedArray<Area> areas{area("A1", "Work", 1, true), area("A2", "Home", 2, false)};
    const AreaRowDropDelegate row(QStringLiteral("A1"), areas, arch::IdentifiedArray<Project>{project, builtIn});
    // The caller owns the data. In the loop below the temporary lives until the end of the full
    // expression, long enough for kindOf to read it.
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
    // Some refusals differ from an accepted drop in one point. "P1\nP2" starts with a known id but
    // holds two, and the text case carries the known id "P1" under a type that is not the
    // sidebar's own.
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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row.kindOf(data(c.type, c.payload).get()), c.kind);
    }
    EXPECT_FALSE(row.accepts(nullptr));
}

TEST(AreaRow, ShowsItsProjectsWhileExpandedAndNoneDuringAnAreaDrag)
{
    Project p1;
    p1.id = QStringLiteral("P1");
    p1.title = QStringLiteral("Garden");
    p1.areaID = QStringLiteral("A1");
    p1.index = 1;
    // The copy keeps area A1 but takes index 0. The array below lists P1 first, so the expected
    // order, Kitchen before Garden, can only come from the indexes.
    Project p0 = p1;
    p0.id = QStringLiteral("P0");
    p0.title = QStringLiteral("Kitchen");
    p0.index = 0;
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>{p1, p0});
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>{area("A1", "Home", 0, true)});
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* row = new SidebarAreaButtonView(area("A1", "Home", 0, true));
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

    // Any dragged area empties the list of projects, even one other than this row's. With A1 as
    // the destination and A2 dragged, the row also shows where the drop would land.
    SharedKey::draggedAreas().set(QStringList{QStringLiteral("A2")});
    SharedKey::dropDestination().set(QStringLiteral("A1"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return row->shownProjectTitles().isEmpty(); }));
    EXPECT_TRUE(row->showsDropIndicator());
    // The destination is still A1, so the indicator has to go because the dragged area and the
    // destination are now the same.
    SharedKey::draggedAreas().set(QStringList{QStringLiteral("A1")}); // never under the dragged area itself
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !row->showsDropIndicator(); }));
}

// A, B and C start as 0, 1 and 2. Dropping A on B gives the order B, A, C, numbered 1, 2, 3. The
// shared array keeps its own order, so it reads A2, B1, C3.
TEST(AreaRowFeature, DropPutsTheDraggedAreaAfterTheDestination)
{
    TestSupport::RecordingCloud cloud; // the areas are sent
    const DataManager data = DataManager::make(true);
    const arch::IdentifiedArray<Area> areas{area("A", "A", 0, true), area("B", "B", 1, true), area("C", "C", 2, true)};
    SharedKey::allAreas().set(areas);
    for (const Area& a : areas)
        awaitTask(data.database->addArea(a));
    arch::TestStore<AreaRowFeature> store(AreaRowFeature::State(areas[0]),
                                          [data](arch::DependencyValues& d) { d.set<SwiftDataProvider>(data); });
    store.send(AreaRowFeature::RowDragged{QPointF(3, 4)}, [](AreaRowFeature::State& s) {
        s.dragPosition.set(QPointF(3, 4));
        s.draggedAreas.set(QStringList{"A"});
    });
    // Stands in for the pointer entering row B. It has to come before the drop, which takes its
    // destination from this key and then clears it.
    SharedKey::dropDestination().set(QStringLiteral("B"));
    store.send(AreaRowFeature::PerformDrop{}, [](AreaRowFeature::State& s) {
        s.draggedAreas.set({});
        s.dropDestination.set(std::nullopt);
        s.dragPosition.set(QPointF(0, 0));
    });
    // The new numbers come from the drop's effect, so it has to end before they are read.
    store.finish();
    // The stored areas are numbered from 1, after the No Area entry.
    QStringList order;
    for (const Area& a : SharedKey::allAreas().value())
        order.append(a.id + QString::number(a.index));
    EXPECT_EQ(order, (QStringList{"A2", "B1", "C3"}));
}

} // namespace
