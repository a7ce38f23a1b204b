/*
 * Exercises the sidebar's area rows on a local store: renaming, opening and closing, deleting with
 * a question first, the area editor and the drop markers. Key presses and clicks reach a widget,
 * its feature store turns them into actions, and their effects write to the database, after which
 * the shared lists of areas and projects show the change. Rows are made from the shared lists, so
 * these must be loaded before a row is. Saves run on after the event that caused them, so the
 * checks wait for a visible result before they read the stored record.
 */
#include "Tasks/TaskTestSupport.h"

#include "Arch/TestStore.h"
#include "Components/Alert/AlertView.h"
#include "Navigation/Sidebar/AreaEditorFeature.h"
#include "Navigation/Sidebar/AreaRowFeature.h"
#include "Navigation/Sidebar/SidebarAreaButtonView.h"
#include "Navigation/Sidebar/SidebarButton.h"
#include "Navigation/Sidebar/SidebarFeature.h"
#include "Navigation/Sidebar/SidebarUserProjects.h"
#include "Style/Theme/Theme.h"
#include "Tasks/Editor/TaskSaveQueue.h"
#include "VelCore/DesignSystem/VelCoreAssets.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

using TaskTest::wait;
using A = AreaRowFeature;

namespace {

// Makes the area open, so one click on its row collapses it, and a stray toggle shows as
// isExpanded turning false.
Area area(const QString& id, qint64 index, const QString& title)
{
    Area a = Build::area(id, index);
    a.title = title;
    a.isExpanded = true;
    return a;
}

// Once every save of the area started before has ended.
QCoro::Task<> afterAreaSaves(QString id)
{
    // Takes a turn in the same line as the area's saves, "area:home" for example, which comes up
    // when those ahead of it are done. The turn has to be handed back with done(), or the next
    // save of this area would wait behind it.
    TaskSaveQueue& queue = TaskSaveQueue::shared();
    const QString line = QStringLiteral("area:") + id;
    co_await queue.turn(line);
    queue.done(line);
}

class AreaRowTest : public TaskTest::StoreFixture {
protected:
    arch::DependencyModifier dependencies()
    {
        DataManager m = manager;
        return [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); };
    }
    // The records go to the database first and the shared lists are loaded from it, so both sides
    // start equal. "garden" belongs to "home", which gives the delete and drag tests a project
    // inside an area.
    void SetUp() override
    {
        wait(manager.areaDB.addArea(area("home", 1, "Home")));
        wait(manager.areaDB.addArea(area("work", 2, "Work")));
        Project garden = Build::project("garden", 0, "home");
        garden.title = "Garden";
        wait(manager.projectDB.addProject(garden));
        SharedKey::allAreas().set(wait(manager.areaDB.loadAreas()));
        SharedKey::allProjects().set(arch::IdentifiedArray<Project>(wait(db->fetchProjects())));
    }
    // The id must be in the shared list. The view is made inside withDependencies so that its
    // store works on this test's database. It is then shown and the events are run, because a
    // field inside a hidden window does not count as visible.
    std::unique_ptr<SidebarAreaButtonView> row(const QString& id)
    {
        auto made = arch::withDependencies(dependencies(), [&] {
            return std::make_unique<SidebarAreaButtonView>(*SharedKey::allAreas()->byId(id));
        });
        made->resize(240, made->sizeHint().height());
        made->show();
        QApplication::processEvents();
        return made;
    }
    // Dereferences the result, so the area must exist; after a delete the tests ask fetchArea
    // directly.
    Area stored(const QString& id) { return *wait(db->fetchArea(id)); }
};

TEST_F(AreaRowTest, RenamesAreSavedTrimmedInTheOrderTypedOverTheStoredArea)
{
    auto shown = row("home");
    // The store changes after the row was made; a rename must not write the row's old copy back.
    Area elsewhere = stored("home");
    elsewhere.color = "123456";
    wait(manager.areaDB.updateArea(elsewhere));
    // The second rename begins without waiting for the first to be saved, so the order of the two
    // saves has to hold. The line break is taken out before typing, which leaves the outer spaces
    // to be trimmed.
    for (const char* typed : {"  Garden and house\n", " Home ground "}) {
        shown->rename();
        ASSERT_TRUE(shown->renameField()->isVisible());
        shown->renameField()->selectAll();
        QTest::keyClicks(shown->renameField(), QString::fromUtf8(typed).remove('\n'));
        QTest::keyClick(shown->renameField(), Qt::Key_Return);
        EXPECT_FALSE(shown->renameField()->isVisible());
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored("home").title == "Home ground"; }));
    EXPECT_EQ(stored("home").color, "123456");
    EXPECT_EQ(SharedKey::allAreas()->byId("home")->title, "Home ground");

    // The title the row is given is saved, not the one it was made with; a
    // title of white space only is saved empty.
    arch::TestStore<A> store(A::State(area("work", 2, "Stale")), dependencies());
    store.setExhaustive(false);
    // " \n Office\n" and "Office hours" are sent with no finish() between them, so the later one
    // has to win; "Stale", the title in the row's state, must not be what is stored.
    store.send(A::SaveAreaTitle{QStringLiteral(" \n Office\n")});
    store.send(A::SaveAreaTitle{QStringLiteral("Office hours")});
    store.finish();
    EXPECT_EQ(stored("work").title, "Office hours");
    store.send(A::SaveAreaTitle{QStringLiteral(" \n ")});
    store.finish();
    EXPECT_EQ(stored("work").title, "");
}

// The rename field in the sidebar's list ends three ways: Return and leaving the field keep what was
// typed, Escape puts the title back. Until then a change to the areas keeps the field open.
TEST_F(AreaRowTest, ARenameEndsByReturnFocusOutOrEscapeAndOutlivesChangesElsewhere)
{
    struct Case {
        const char* how;
        // Ends the rename; it gets the list as well as the field, since one way is a click on a
        // different row.
        std::function<void(SidebarUserProjects&, QLineEdit*)> end;
        QString stored;
    };
    const QList<Case> cases{
        {"Return", [](SidebarUserProjects&, QLineEdit* field) { QTest::keyClick(field, Qt::Key_Return); }, "Sheds"},
        {"a click on another row",
         [](SidebarUserProjects& list, QLineEdit*) { QTest::mouseClick(list.areaRows().at(2)->row(), Qt::LeftButton); },
         "Sheds"},
        {"Escape", [](SidebarUserProjects&, QLineEdit* field) { QTest::keyClick(field, Qt::Key_Escape); }, "Home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The database keeps "Sheds" from the case before, so the title is put back to "Home"
        // first.
        Area home = stored("home");
        home.title = "Home";
        wait(manager.areaDB.updateArea(home));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The layout hands the list to the window, which deletes it at the end of the pass.
        auto* list = arch::withDependencies(dependencies(), [&] {
            return new SidebarUserProjects(arch::Store<SidebarFeature>(SidebarFeature::State{}));
        });
        layout->addWidget(list);
        window.resize(240, 400);
        window.show();
        // A field gets the keyboard focus just in an active window, so the focus checks below
        // depend on this.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_EQ(list->areaOrder(), (QStringList{"noArea", "home", "work"}));
        SidebarAreaButtonView* row = list->areaRows().at(1);
        row->rename();
        QLineEdit* field = row->renameField();
        ASSERT_TRUE(field->hasFocus());
        EXPECT_EQ(field->text(), "Home");
        field->selectAll();
        QTest::keyClicks(field, "Sheds");

        Area work = stored("work");
        // The colour flips between ff0000 and 00ff00, so each pass makes a real change to wait
        // for.
        work.color = work.color == "ff0000" ? "00ff00" : "ff0000";
        wait(manager.areaDB.updateArea(work));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return list->areaRows().at(2)->store().state().area.color == work.color; }))
            << "the changed area's row does not show the change";
        // The pointers are compared, not the contents: a new row could show the same title but
        // would lose the open field, and the field pointer used below would dangle.
        ASSERT_EQ(list->areaRows().at(1), row) << "the row with the open field was made again";
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->text(), "Sheds");

        c.end(*list, field);
        EXPECT_FALSE(row->isTextFieldEnabled());
        EXPECT_FALSE(field->isVisible());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allAreas()->byId("home")->title == c.stored; }));
        EXPECT_EQ(stored("home").title, c.stored);
        // The key that ended the rename was no press of the row as well: the area stays open.
        wait(afterAreaSaves("home"));
        // Waiting for the queue first matters: a toggle still being saved would otherwise go
        // unnoticed.
        EXPECT_TRUE(stored("home").isExpanded);
        EXPECT_TRUE(row->showsProjects());
        // The field opens again on the title as it now is.
        row->rename();
        EXPECT_EQ(row->renameField()->text(), c.stored);
        QTest::keyClick(row->renameField(), Qt::Key_Escape);
    }
}

TEST_F(AreaRowTest, ExpandingAndCollapsingAreKeptAcrossARestart)
{
    auto shown = row("home");
    EXPECT_TRUE(shown->showsProjects());
    // To a screen reader the area is a list item that says whether it is open.
    auto heard = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    // Asserted first, because the query gives null for a widget without an accessible interface
    // and the lines below use the pointer.
    ASSERT_TRUE(heard(shown->row()));
    EXPECT_EQ(heard(shown->row())->role(), QAccessible::ListItem);
    EXPECT_TRUE(heard(shown->row())->state().expandable);
    EXPECT_TRUE(heard(shown->row())->state().expanded);
    QTest::mouseClick(shown->row(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !SharedKey::allAreas()->byId("home")->isExpanded; }));
    EXPECT_FALSE(stored("home").isExpanded);

    // A new run: the store is opened again and the areas loaded from it.
    auto again = StoreTest::openStore(db->configuration().path);
    // Read through a second store opened on the same path, so the collapse must have been saved
    // and not just be known to the manager in use.
    const QList<Area> reloaded = wait(again->fetchAreas());
    const auto home = std::find_if(reloaded.cbegin(), reloaded.cend(), [](const Area& a) { return a.id == "home"; });
    ASSERT_NE(home, reloaded.cend());
    EXPECT_FALSE(home->isExpanded);
    SharedKey::allAreas().set(wait(manager.areaDB.loadAreas()));
    // row() takes the area from the shared list, so the list is reloaded before this row is made.
    auto collapsed = row("home");
    EXPECT_FALSE(collapsed->showsProjects());
    EXPECT_TRUE(heard(collapsed->row())->state().collapsed);
    EXPECT_FALSE(heard(collapsed->row())->state().expanded);
    QTest::mouseClick(collapsed->row(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored("home").isExpanded; }));
}

TEST_F(AreaRowTest, DeletingAsksFirstAndTakesTheAreasProjects)
{
    auto shown = row("home");
    shown->confirmDelete();
    // deleteConfirmation() is null while no question is open, so waiting for it to change covers
    // both opening and closing.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->deleteConfirmation() != nullptr; }));
    auto* alert = shown->deleteConfirmation()->findChild<AlertView*>();
    ASSERT_TRUE(alert);
    alert->cancelButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->deleteConfirmation() == nullptr; }));
    EXPECT_TRUE(wait(db->fetchArea("home")));

    shown->confirmDelete();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->deleteConfirmation() != nullptr; }));
    shown->deleteConfirmation()->findChild<AlertView*>()->actionButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !SharedKey::allAreas()->contains("home"); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->deleteConfirmation() == nullptr; }))
        << "the confirmation stays open after Delete";
    EXPECT_FALSE(wait(db->fetchArea("home")));
    // "garden" has "home" as its area and goes with it; "work" shows that the delete reaches no
    // further.
    EXPECT_FALSE(wait(db->fetchProject("garden")));
    EXPECT_TRUE(wait(db->fetchArea("work")));
}

TEST_F(AreaRowTest, TheAreaEditorOfANewAreaWritesItsChangesToTheStoredArea)
{
    // No view is made here: the sidebar's store is driven directly, and the new area's id comes
    // from the editor state it fills.
    arch::Store<SidebarFeature> sidebar(SidebarFeature::State{}, dependencies());
    sidebar.send(SidebarFeature::CreateAreaButtonAction{SelectionButtonFeature::ButtonTapped{"ignored"}});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->areaEditorState.has_value(); }));
    const QString id = sidebar->areaEditorState->id;
    using Ed = AreaEditorFeature;
    auto edit = [&](Ed::Action a) { sidebar.send(SidebarFeature::AreaEditorAction{std::move(a)}); };
    edit(Ed::ColorButtonTapped{});
    EXPECT_TRUE(sidebar->areaEditorState->showColorPicker);
    edit(Ed::UpdateAreaTitle{QStringLiteral("  Allotment ")});
    edit(Ed::ColorTapped{QStringLiteral("FF9500")});
    edit(Ed::IconTapped{QStringLiteral("leaf")});
    // Unlike a rename in the row, the editor keeps the outer spaces: "  Allotment " is held and
    // stored as typed.
    EXPECT_EQ(sidebar->areaEditorState->area.title, "  Allotment ");
    EXPECT_TRUE(sidebar->areaEditorState->showColorPicker) << "a choice keeps its picker open";
    edit(Ed::ClosePickers{});
    EXPECT_FALSE(sidebar->areaEditorState->showColorPicker);
    // The icon was the last of the three changes sent, so once it is stored the title and colour
    // sent before it are expected to be there too.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored(id).icon == "leaf"; }));
    EXPECT_EQ(stored(id).title, "  Allotment ");
    EXPECT_EQ(stored(id).color, "FF9500");
    edit(Ed::DeleteConfirmationButtonTapped{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !SharedKey::allAreas()->contains(id); }));
    EXPECT_FALSE(wait(db->fetchArea(id)));
}

// The sidebar's rows are made again whenever an area or a project changes: from a pull while a delete
// question is open, or within the answer itself when the store's work is done before it is awaited.
// The open question still deletes what it asked about, and closes.
TEST_F(AreaRowTest, AnOpenDeleteQuestionOutlivesTheRowThatAskedIt)
{
    struct Case {
        const char* what;
        // Opens the question and returns its dialog, or null when the row is not found, so that
        // the assertion fails before the null is used.
        std::function<QDialog*(SidebarUserProjects&)> ask;
        std::function<bool()> deleted;
    };
    const QList<Case> cases{
        {"project",
         [](SidebarUserProjects& list) {
             SidebarButton* garden = nullptr;
             for (SidebarButton* row : list.findChildren<SidebarButton*>())
                 if (row->shownTitle() == "Garden")
                     garden = row;
             if (!garden)
                 return static_cast<QDialog*>(nullptr);
             garden->confirmDelete();
             return garden->deleteConfirmation();
         },
         [this] { return !SharedKey::allProjects()->contains("garden") && !wait(db->fetchProject("garden")); }},
        {"area",
         [](SidebarUserProjects& list) {
             for (SidebarAreaButtonView* row : list.areaRows())
                 if (row->store().state().area.id == "work") {
                     row->confirmDelete();
                     return row->deleteConfirmation();
                 }
             return static_cast<QDialog*>(nullptr);
         },
         [this] { return !SharedKey::allAreas()->contains("work") && !wait(db->fetchArea("work")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = arch::withDependencies(dependencies(), [&] {
            return std::make_unique<SidebarUserProjects>(arch::Store<SidebarFeature>(SidebarFeature::State{}));
        });
        list->resize(240, 400);
        list->show();
        QApplication::processEvents();
        // A QPointer turns null when its dialog is deleted, so a question that went with its row
        // is reported and not used.
        QPointer<QDialog> sheet = c.ask(*list);
        ASSERT_TRUE(sheet);
        // The project rows are made again: another project of the area changed meanwhile; an area
        // changed too, whose row takes the change.
        QList<QPointer<QWidget>> old;
        for (QWidget* row : list->findChildren<SidebarButton*>())
            old.append(row);
        arch::withDependencies(dependencies(), [&] {
            SharedKey::allAreas().withLock([](arch::IdentifiedArray<Area>& all) {
                all.update("home", [](Area& home) { home.color = home.color == "ff0000" ? "00ff00" : "ff0000"; });
            });
            SharedKey::allProjects().withLock([&c](arch::IdentifiedArray<Project>& all) {
                // The id carries the case's name, "shed-project" then "shed-area", so
                // appendIfAbsent has something new to add in both passes.
                Project shed = Build::project(QStringLiteral("shed-") + c.what, 1, "home");
                shed.title = "Shed";
                all.appendIfAbsent(shed);
            });
        });
        // The old project rows must really be gone before the question is looked at, for only then
        // does an open one show that it outlives them.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the app's loop does this
            return std::all_of(old.cbegin(), old.cend(), [](const QPointer<QWidget>& row) { return row.isNull(); });
        })) << "the project rows are not made again";
        ASSERT_TRUE(sheet) << "the question closed with its row";
        sheet->findChild<AlertView*>()->actionButton()->click();
        ASSERT_TRUE(TestSupport::waitUntil(c.deleted));
        // Closing may delete the dialog or just hide it; either counts.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet.isNull() || !sheet->isVisible(); }))
            << "the question stays open after Delete";
    }
}

// The sidebar's drop markers, in light and dark: under the area row and the
// project row that a drag is over.
TEST_F(AreaRowTest, DropMarkersShowUnderTheRowsADragIsOver)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* home = arch::withDependencies(dependencies(), [&] {
        return new SidebarAreaButtonView(*SharedKey::allAreas()->byId("home"), &host);
    });
    auto* work = arch::withDependencies(dependencies(), [&] {
        return new SidebarAreaButtonView(*SharedKey::allAreas()->byId("work"), &host);
    });
    layout->addWidget(home);
    layout->addWidget(work);
    layout->addStretch();
    host.resize(240, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Each entry gives what is dragged, what it is over and the picture's name. "garden" over
    // "work" marks an area row; "other" over "garden" marks a project row inside "home".
    for (const auto& [dragged, over, name] :
         {std::tuple{QStringLiteral("garden"), QStringLiteral("work"), QStringLiteral("SidebarAreaDropMarker")},
          std::tuple{QStringLiteral("other"), QStringLiteral("garden"), QStringLiteral("SidebarProjectDropMarker")}}) {
        SharedKey::draggedProjects().set({dragged});
        SharedKey::dropDestination().set(over);
        QApplication::processEvents();
        // In the second case the marker belongs to the project, so the area row "home" must not
        // show one.
        EXPECT_TRUE(over == "work" ? work->showsDropIndicator() : !home->showsDropIndicator());
        for (bool dark : {false, true}) {
            VelCoreResources::setAppearance(dark ? std::optional(Appearance::dark) : std::nullopt);
            QPalette palette = QApplication::palette();
            // Set anew for each appearance, since the colour is looked up under the one just set.
            palette.setColor(QPalette::Window, Theme::customSidebarBackground());
            if (dark)
                palette.setColor(QPalette::WindowText, Qt::white);
            host.setPalette(palette);
            host.setAutoFillBackground(true);
            host.update();
            QApplication::processEvents();
            TestSupport::saveScreenshot(&host, dark ? name + "-dark" : name);
        }
    }
    // The appearance, the dragged projects and the drop target are shared beyond this test, so
    // they are put back; otherwise a later test would start in the middle of a drag.
    VelCoreResources::setAppearance(std::nullopt);
    SharedKey::draggedProjects().set({});
    SharedKey::dropDestination().set(std::nullopt);
}

} // namespace
