/*
 * Checks a project's sections on two levels: the reducer alone through arch::TestStore, and real
 * widgets driven by clicks, keys and drop delegates. The base fixture stores project P with
 * section S; a test adds its tasks and then builds a state or a view from the shared lists.
 * Selection, drags and drop destinations travel between stores through SharedKey, which is how an
 * action sent to one section shows in another. Database writes finish later, so results are
 * awaited before the stored rows are compared.
 */
#include "ProjectTestSupport.h"

#include "Arch/TestStore.h"
#include "Components/Alert/AlertView.h"
#include "Components/Lists/DragDestinationIndicator.h"
#include "Projects/ProjectFeature/ProjectView.h"
#include "Projects/ProjectSection/ProjectSectionFeature.h"
#include "Projects/ProjectSection/ProjectSectionView.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskDropDelegate.h"
#include "Tasks/TaskListModel.h"
#include "Tasks/TaskListView.h"
#include "VelCore/DesignSystem/VelCoreAssets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStyle>
#include <QTest>

#include <sqlite3.h>

using namespace ProjectTest;
using S = ProjectSectionFeature;

namespace {

// By the time a test body runs, the base has stored P, section S at index 1 and project Q. The
// helpers take a section from the shared list and give each store and view the fixture's own data
// manager.
class SectionTest : public PageFixture {
protected:
    void TearDown() override
    {
        // The shared keys outlive a test's stores and views, so a selection or drag left here
        // would be seen by the next test.
        SharedKey::selectedSections().set({});
        SharedKey::draggedSections().set({});
        SharedKey::sectionDropDestination().set(QString());
        SharedKey::taskDropDestination().set(QString());
        SharedKey::draggedTasks().set({});
        // A failed ASSERT leaves a test body at once and skips its own restoring lines, so the
        // dark scheme is undone here as well.
        VelCoreResources::setAppearance(std::nullopt);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    arch::DependencyModifier dependencies()
    {
        // The lambda captures a copy of the manager and not the fixture, so a store can keep the
        // modifier without holding on to `this`.
        DataManager m = manager;
        return [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); };
    }
    // A stored section's state; the project's id gives its tasks in no section.
    S::State section(const QString& id = "S")
    {
        // The list is kept in a local because `found` points into it until the state has been
        // made.
        const auto sections = SharedKey::allSections().value();
        const ProjectSection* found = sections.byId(id);
        return S::State(found ? *found : SectionDatabase::noSection(id));
    }
    std::unique_ptr<ProjectSectionView> view(const S::State& state)
    {
        // Starts from the values current in the test and replaces only the data provider, so
        // everything else stays as the test environment has it.
        arch::DependencyValues values = arch::DependencyValues::current();
        dependencies()(values);
        auto made = std::make_unique<ProjectSectionView>(state, values);
        made->resize(420, made->sizeHint().height());
        made->show();
        QApplication::processEvents();
        return made;
    }
};

TEST_F(SectionTest, AFirstClickSelectsASecondEditsAndDragsMarkOnlyOtherSections)
{
    // B lies in S and A in no section; the drag of B further down depends on that.
    store({placed("A", "P", 0), placed("B", "S", 0)});
    SharedKey::selectedTasks().set({"A"});
    arch::TestStore<S> store(section(), dependencies());
    // Nothing is selected yet, so this tap only selects. The second tap finds S selected and
    // starts the editing instead.
    store.send(S::TitleTapped{}, [](S::State& s) { s.selectedSections.set({"S"}); });
    store.receive(S::FinishTaskEdit{}, [](S::State& s) { s.selectedTasks.set({}); });
    store.send(S::TitleTapped{}, [](S::State& s) { s.isEditing = true; });
    // The first tap already emptied the picked tasks, so this time the same action has nothing to
    // change.
    store.receive(S::FinishTaskEdit{});

    arch::TestStore<S> other(section("P") /* no section */, dependencies());
    // A double tap does both steps at once, and it replaces the selection: S goes out as P comes
    // in.
    other.send(S::TitleDoubleTapped{}, [](S::State& s) {
        s.isEditing = true;
        s.selectedSections.set({"P"});
    });
    other.receive(S::FinishTaskEdit{});
    // Rename goes on as a title tap. P is selected and being edited by now, so neither action is
    // expected to change the state.
    other.send(S::RenameButtonTapped{});
    other.receive(S::TitleTapped{});
    other.receive(S::FinishTaskEdit{});

    // A section is never its own drop destination; another section is.
    store.send(S::OnDrag{}, [](S::State& s) { s.draggedSections.set({"S"}); });
    // The dragged id is S, the id of this very store, so no destination is set.
    store.send(S::SectionDropEntered{});
    other.send(S::SectionDropEntered{}, [](S::State& s) { s.sectionDropDestination.set("P"); });
    // A task marks only a section it is not in.
    SharedKey::draggedTasks().set({"B"});
    // B's section is S, so S gets no mark, while P, which stands for the tasks in no section, does
    // in the next line.
    store.send(S::TaskDropEntered{});
    other.send(S::TaskDropEntered{}, [](S::State& s) { s.taskDropDestination.set("P"); });
    store.send(S::DropEntered{});
    // The drag's end leaves no key behind.
    store.send(S::DragEnded{}, [](S::State& s) {
        // Both destinations were set through the other store. This one can clear them because they
        // are shared keys and not fields of one section.
        s.draggedSections.set({});
        s.sectionDropDestination.set(QString());
        s.taskDropDestination.set(QString());
    });
    store.finish();
    other.finish();
}

TEST_F(SectionTest, TitleEditsAreSavedInTheOrderTypedAndNoSectionSavesNothing)
{
    arch::TestStore<S> store(section(), dependencies());
    // The follow-up actions of each edit are not listed one by one; what counts here is the value
    // stored in the end.
    store.setExhaustive(false);
    // The edits include an empty title and end with one that has two spaces on each side. A save
    // that ran out of turn would leave "Beds" or nothing in the row instead of the last text.
    for (const QString& title :
         {QStringLiteral("B"), QStringLiteral("Be"), QStringLiteral("Beds"), QString(), QStringLiteral("  Beds  ")})
        store.send(VEL_BINDING(S::State, title, title), [&](S::State& s) { s.title = title; });
    store.finish();
    // Waiting for a save lets the writes queued by the edits finish before the row is read.
    wait(db->save());
    const ProjectSection stored = *wait(db->fetchSection("S"));
    EXPECT_EQ(stored.title, "  Beds  ") << "the last edit wins, as typed";
    // Saving a title must leave the other columns alone; project P and index 1 are what the
    // fixture stored.
    EXPECT_EQ(stored.projectID, "P");
    EXPECT_EQ(stored.index, 1);
    EXPECT_EQ(SharedKey::allSections()->byId("S")->title, "  Beds  ");

    // This state carries the project's id as its own, so a save by mistake would create a section
    // row with the id P. The fetch below shows that there is none.
    arch::TestStore<S> none(S::State(SectionDatabase::noSection("P")), dependencies());
    none.setExhaustive(false);
    none.send(VEL_BINDING(S::State, title, QStringLiteral("Renamed")), [](S::State& s) { s.title = "Renamed"; });
    none.finish();
    EXPECT_FALSE(wait(db->fetchSection("P")));
}

TEST_F(SectionTest, DeletingAsksWhileTheSectionHasTasksAndTakesThemInOneTransaction)
{
    // S has index 1, so this second section stands below it. It gets no tasks, which is the case
    // that needs no question.
    wait(db->addSection(Build::section("Empty", "P", 2)));
    TaskDo b = placed("B", "S", 0);
    TaskDo c = placed("C", "S", 1);
    store({placed("A", "P", 0), b, c});

    // An empty section goes at once.
    arch::TestStore<S> empty(section("Empty"), dependencies());
    empty.setExhaustive(false);
    empty.send(S::DeleteButtonTapped{});
    empty.finish();
    // Drops the actions that came back from the deletion; only the state and the stored row are
    // compared.
    empty.skipReceivedActions();
    EXPECT_FALSE(empty.state().showDeleteAlert);
    EXPECT_FALSE(wait(db->fetchSection("Empty")));

    // From here the test goes through the view, because the alert with its texts and buttons is a
    // widget.
    auto shown = view(section());
    shown->requestDelete();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->deleteAlert() != nullptr; }));
    auto* alert = shown->deleteAlert()->findChild<AlertView*>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titleLabel()->text(), "Delete Section?");
    EXPECT_EQ(alert->descriptionLabel()->text(), "The section tasks will also be deleted.");
    // Cancel closes it and deletes nothing.
    alert->cancelButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->deleteAlert() == nullptr; }));
    // The flag in the state has to fall together with the widget.
    EXPECT_FALSE(shown->store()->showDeleteAlert);
    EXPECT_TRUE(wait(db->fetchSection("S")));
    EXPECT_EQ(storedTask("B")->sectionID, "S");

    // A failure part-way writes nothing at all: the tasks stay with their section, and the user is told.
    failDeletes("SDProjectSection");
    // The trigger stops deletes from the section table only, while task rows can still be written.
    // B and C staying in S therefore shows that the tasks' change is undone together with the
    // failed delete.
    shown->requestDelete();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->deleteAlert() != nullptr; }));
    shown->deleteAlert()->findChild<AlertView*>()->actionButton()->click();
    // That nothing changed cannot be waited for, so the warning serves as the sign that the
    // attempt is over.
    ASSERT_TRUE(TestSupport::waitUntil([] { return SharedKey::warning().value().has_value(); }));
    EXPECT_EQ(*SharedKey::warning().value(),
              (Warning{std::nullopt, LocalizedText("Error deleting section"), WarningType::error}));
    // Two saves with an event round between them: a write that is started only from the event loop
    // would be finished too before the rows are read.
    wait(db->save());
    QApplication::processEvents();
    wait(db->save());
    EXPECT_TRUE(wait(db->fetchSection("S")));
    EXPECT_EQ(storedTask("B")->sectionID, "S");
    EXPECT_EQ(storedTask("C")->sectionID, "S");
}

TEST_F(SectionTest, AConfirmedDeletionTrashesTheTasksThenRemovesTheSection)
{
    store({placed("A", "P", 0), placed("B", "S", 0), placed("C", "S", 1)});
    auto shown = view(section());
    shown->requestDelete();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->deleteAlert() != nullptr; }));
    shown->deleteAlert()->findChild<AlertView*>()->actionButton()->click();
    // The section leaving the shared list marks the end of the deletion; the rows are compared
    // only after that.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !SharedKey::allSections()->contains("S"); }));
    for (const QString id : {"B", "C"}) {
        // The tasks are moved to the deleted list and not erased, and both the stored rows and the
        // shared list have to say so.
        EXPECT_EQ(storedTask(id)->sectionID, Project::deletedID) << id.toStdString();
        EXPECT_EQ(SharedKey::allTasks()->byId(id)->projectID, Project::deletedID);
    }
    // A belongs to the same project but to no section, so its section id is P and the deletion
    // must pass it by.
    EXPECT_EQ(storedTask("A")->sectionID, "P");
    // A second store opened on the same path reads what has reached the file, not objects the
    // first one still holds.
    auto again = StoreTest::openStore(db->configuration().path);
    EXPECT_FALSE(wait(again->fetchSection("S")));
    EXPECT_EQ(wait(again->fetchTask("B"))->projectID, Project::deletedID);
}

// Posted layout passes run before a picture is taken.
void settleLayout()
{
    // One layout pass can post the next, so a single round may leave the geometry unfinished.
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
}

// The application palette of a scheme, from the theme's colours.
QPalette schemePalette(bool dark)
{
    QPalette p = QApplication::style()->standardPalette();
    if (!dark)
        return p;
    // The caller sets the appearance before it asks for the palette, so that the theme's colours
    // are those of the wanted scheme.
    p.setColor(QPalette::Window, Theme::customBackground());
    p.setColor(QPalette::Base, Theme::customSecondaryBackground());
    p.setColor(QPalette::Button, Theme::customSecondaryBackground());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, Qt::white);
    return p;
}

TEST_F(SectionTest, APageShowsItsSectionsWithDropMarkersAndTakesDrops)
{
    // With U the page has three section views: 0 holds the tasks in no section, 1 is S and 2 is U.
    // The indexes used below rely on this order.
    wait(db->addSection(Build::section("U", "P", 2)));
    TaskDo a = placed("A", "P", 0);
    a.title = "Rake the leaves";
    TaskDo b = placed("B", "S", 0);
    b.title = "Order bulbs";
    TaskDo c = placed("C", "U", 0);
    c.title = "Plant tulips";
    TaskDo d = placed("D", "U", 1);
    d.title = "Water the lawn";
    store({a, b, c, d});
    Project garden = *wait(db->fetchProject("P"));
    garden.icon = "folder.fill";
    wait(manager.projectDB.updateProject(garden));
    auto makePage = [&] {
        auto store = page();
        // The view is made inside withDependencies so that the stores it creates while being built
        // use this test's database too.
        auto made = arch::withDependencies(dependencies(), [&] { return std::make_unique<ProjectView>(store); });
        made->resize(900, 560);
        made->show();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return made->sectionViews().size() == 3; }));
        QApplication::processEvents();
        return made;
    };
    QMimeData task;
    // The payload is the dragged id as plain bytes under the delegate's own type: task C here,
    // section S below.
    task.setData(TaskDropDelegate::mimeType(), QByteArray("C"));
    QMimeData section;
    section.setData(SectionDropDelegate::mimeType(), QByteArray("S"));
    using P = SectionDropDelegate::Position;

    // A task from another section over the first section, then a section on
    // its way to land after the last one; light and dark.
    for (bool dark : {false, true}) {
        VelCoreResources::setAppearance(dark ? std::optional(Appearance::dark) : std::nullopt);
        QApplication::setPalette(schemePalette(dark));
        auto shown = makePage();
        const QList<ProjectSectionView*> sections = shown->sectionViews();
        // No pointer drag runs here; setting the key makes it look as if C were being dragged out
        // of U, so S may be marked.
        SharedKey::draggedTasks().set({"C"});
        sections[1]->dropDelegate(P::center).dropEntered();
        EXPECT_EQ(sections[1]->dropDelegate(P::center).dropUpdated(&task), Qt::MoveAction);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return sections[1]->taskDropMarker()->isVisible(); }));
        settleLayout();
        TestSupport::saveScreenshot(shown.get(), dark ? "ProjectSectionsTaskDrop-dark" : "ProjectSectionsTaskDrop");
        sections[1]->dropDelegate(P::center).dropExited();
        SharedKey::draggedTasks().set({});
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !sections[1]->taskDropMarker()->isVisible(); }));

        // OnDrag puts S into the dragged sections, as a real drag of its header would.
        sections[1]->store().send(S::OnDrag{});
        sections[2]->dropDelegate(P::bottom).dropUpdated(&section);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return sections[2]->sectionDropMarker()->isVisible(); }));
        EXPECT_FALSE(sections[1]->taskList()->isVisible()) << "a dragged section shows its header only";
        // U is not dragged and yet folds up: while a section is on its way, each section with a
        // header hides its tasks.
        EXPECT_FALSE(sections[2]->taskList()->isVisible());
        EXPECT_TRUE(sections[0]->taskList()->isVisible()) << "the tasks in no section stay";
        settleLayout();
        TestSupport::saveScreenshot(shown.get(), dark ? "ProjectSectionsSectionDrop-dark" : "ProjectSectionsSectionDrop");
        // No drop is performed in this loop, so the drag has to be ended by hand, or the next
        // round would begin with folded sections.
        sections[1]->store().send(S::DragEnded{});
        ASSERT_TRUE(TestSupport::waitUntil([&] { return sections[2]->taskList()->isVisible(); }));
        EXPECT_FALSE(sections[2]->sectionDropMarker()->isVisible());
    }
    VelCoreResources::setAppearance(std::nullopt);
    QApplication::setPalette(QApplication::style()->standardPalette());

    // A new page in the standard appearance; the pages of the loop were destroyed with their
    // rounds, and so were their section views.
    auto shown = makePage();
    QList<ProjectSectionView*> sections = shown->sectionViews();
    EXPECT_FALSE(sections[0]->header());
    ASSERT_TRUE(sections[1]->header());
    EXPECT_EQ(sections[1]->titleLabel()->text(), "Section S");
    EXPECT_EQ(sections[2]->taskListView()->model()->rowCount(), 2);
    // A click selects the section, a second one edits its title in place.
    QTest::mouseClick(sections[1]->header(), Qt::LeftButton);
    EXPECT_EQ(SharedKey::selectedSections().value(), QStringList{"S"});
    EXPECT_FALSE(sections[1]->titleField()->isVisible());
    QTest::mouseClick(sections[1]->header(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sections[1]->titleField()->isVisible(); }));
    sections[1]->titleField()->selectAll();
    QTest::keyClicks(sections[1]->titleField(), "Bulbs");
    // Typing saves as it goes, so the row may hold "Bul" for a moment. The wait is for the
    // complete word.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchSection("S"))->title == "Bulbs"; }));
    // The section is named by its title; one without a title by the word alone.
    EXPECT_EQ(sections[1]->accessibleName(), "Section Bulbs");
    sections[1]->titleField()->selectAll();
    QTest::keyClick(sections[1]->titleField(), Qt::Key_Backspace);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sections[1]->store()->title.isEmpty(); }));
    EXPECT_EQ(sections[1]->accessibleName(), "Section");
    // The names differ on an empty title: the section falls back to "Section", its header to the
    // placeholder "New Section".
    EXPECT_EQ(sections[1]->header()->accessibleName(), "New Section");
    QTest::keyClicks(sections[1]->titleField(), "Bulbs");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchSection("S"))->title == "Bulbs"; }));
    QTest::keyClick(sections[1]->titleField(), Qt::Key_Return);
    EXPECT_FALSE(sections[1]->titleField()->hasFocus());
    EXPECT_TRUE(sections[1]->titleField()->isVisible()) << "the field stays until editing ends";
    // The field, still up but without the focus, is the header's handle: a press that moves drags
    // the section; one that does not goes back into the field.
    {
        QLineEdit* field = sections[1]->titleField();
        const QPoint at(8, field->height() / 2);
        // The drag is over, and the key empty again, when the release returns. The observer
        // therefore keeps the last list that was not empty.
        QStringList dragged;
        // The observer is tied to this object. Being declared after `dragged`, it is destroyed
        // first, so no late notice writes to a list that is gone.
        QObject watch;
        SharedKey::draggedSections().observe(&watch, [&](const QStringList& ids) {
            if (!ids.isEmpty())
                dragged = ids;
        });
        QTest::mousePress(field, Qt::LeftButton, {}, at);
        // Thirty pixels are well past Qt's default drag distance of ten, so the move counts as a
        // drag and not as a shaky click.
        QTest::mouseMove(field, at + QPoint(30, 0));
        QTest::mouseRelease(field, Qt::LeftButton, {}, at + QPoint(30, 0));
        EXPECT_EQ(dragged, QStringList{"S"}) << "a press on the field does not drag its section";
        EXPECT_FALSE(field->hasFocus());
        EXPECT_TRUE(SharedKey::draggedSections()->isEmpty());
        // The same move over a focused field would select text; nothing selected means the press
        // was taken as a drag.
        EXPECT_EQ(field->selectedText(), "");
        QTest::mouseClick(field, Qt::LeftButton, {}, at);
        EXPECT_TRUE(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Return);
    }
    // "Rename" from the menu selects the section and opens its field.
    sections[2]->rename();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sections[2]->titleField()->isVisible(); }));
    EXPECT_EQ(SharedKey::selectedSections().value(), QStringList{"U"});
    EXPECT_FALSE(sections[1]->titleField()->isVisible()) << "shown only while selected";

    // A task dropped on a section goes to its top; both sections close up.
    SharedKey::draggedTasks().set({"C"});
    // performDrop gets no mime data, so dropUpdated has to come before it with the task that is
    // carried.
    sections[1]->dropDelegate(P::top).dropUpdated(&task);
    EXPECT_TRUE(sections[1]->dropDelegate(P::top).performDrop());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask("C")->sectionID == "S"; }));
    // C takes index 0 in S and pushes B from 0 to 1; in U, D moves up from 1 to 0 to fill the gap.
    EXPECT_EQ(storedTask("C")->index, 0);
    EXPECT_EQ(storedTask("B")->index, 1);
    EXPECT_EQ(storedTask("D")->index, 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sections[1]->taskListView()->model()->rowCount() == 2; }));
    EXPECT_EQ(sections[1]->taskListView()->model()->index(0, 0).data().toString(), "Plant tulips");

    // A section dropped after another lands right behind it; each view keeps its store.
    sections[1]->store().send(S::OnDrag{});
    // Even the top position puts the section behind its target. The indexes go from S 1 and U 2 to
    // U 0 and S 1.
    sections[2]->dropDelegate(P::top).dropUpdated(&section);
    sections[2]->dropDelegate(P::top).performDrop();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wait(db->fetchSection("S"))->index == 1; }));
    EXPECT_EQ(wait(db->fetchSection("U"))->index, 0);
    // value() gives null for an index out of range, so polling holds even if the list is short for
    // a moment. The same view has to turn up at its new place, which shows that views are moved
    // and not rebuilt.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->sectionViews().value(2) == sections[1]; }));
    EXPECT_EQ(shown->sectionViews().value(1), sections[2]);
    EXPECT_TRUE(SharedKey::draggedSections()->isEmpty());
}

} // namespace
