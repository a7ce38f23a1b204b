/*
 * Drives the project editor sheet and the area picker through their stores and checks both the
 * state and what ends up stored. A test opens the sheet on a copy of a project, sends actions and
 * reads the state at once, while saves and deletions run as effects and are awaited before the
 * database or the shared lists are read. Where an action must change nothing, the test first lets
 * a database save and a turn of the event loop pass, so that a stray effect could show.
 */
#include "ProjectTestSupport.h"

#include "Projects/ProjectEditor/AreaSelectionFeature.h"
#include "Projects/ProjectEditor/ProjectEditorFeature.h"
#include "Style/Icons/IconManager.h"

using namespace ProjectTest;
using F = ProjectEditorFeature;

namespace {

class ProjectEditorTest : public PageFixture {
protected:
    // The state is a snapshot of the stored project taken at this call, so a test has to store its
    // changes before it opens the sheet.
    arch::Store<F> editor(const QString& id = "P") { return storeOf<F>(F::State(storedProject(id))); }
};

TEST_F(ProjectEditorTest, StartsFromTheProjectWithEveryOtherFieldAtItsDefault)
{
    const F::State state(storedProject());
    EXPECT_EQ(state.id, "P");
    EXPECT_EQ(state.title, "Garden");
    EXPECT_EQ(state.notes, "Beds and paths");
    EXPECT_EQ(state.selectedColor, "FF0000");
    EXPECT_EQ(state.selectedIcon, "star");
    EXPECT_EQ(state.availableIcons, IconManager::icons());
    EXPECT_EQ(state.availableIcons.size(), 56);
    EXPECT_FALSE(state.focusedField || state.showColorPicker || state.showIconPicker || state.showDeleteConfirmation);
    // A copy that differs in the highlight alone must compare unequal, so the comparison has to
    // cover more than the project's own values.
    F::State other = state;
    other.highlightedColor = "00FF00";
    EXPECT_NE(state, other);
}

TEST_F(ProjectEditorTest, EachChangeIsSavedAndSavesOfOneProjectLoseNothingOfEachOther)
{
    // Opened before the page types, so the sheet still holds the title Garden while the page goes
    // on to Plot 12. The title check at the end depends on this order.
    auto sheet = editor();
    auto page = this->page();
    // Keystrokes on the page, a colour and an icon in the sheet, all at once:
    // each save replaces only its own fields of the stored project.
    for (int i = 1; i <= 12; ++i)
        page.send(VEL_BINDING(ProjectFeature::State, project.title, QStringLiteral("Plot %1").arg(i)));
    sheet.send(F::ColorTapped{"00AAFF"});
    sheet.send(F::IconTapped{"leaf"});
    sheet.send(VEL_BINDING(F::State, notes, QStringLiteral("Compost")));
    EXPECT_EQ(sheet->selectedColor, "00AAFF");
    EXPECT_EQ(sheet->selectedIcon, "leaf");
    // The notes go out last, so their arrival shows that the sheet's binding was saved; settling
    // then gives the remaining saves time to finish before one final read.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedProject().notes == "Compost"; }));
    settle();
    const Project stored = storedProject();
    EXPECT_EQ(stored.color, "00AAFF") << "a later title save must not write back the old colour";
    EXPECT_EQ(stored.icon, "leaf");
    // The sheet's own binding saves its title, which it took when it opened.
    EXPECT_EQ(stored.title, "Garden");
    EXPECT_EQ(SharedKey::allProjects()->byId("P")->icon, "leaf");
}

TEST_F(ProjectEditorTest, FocusAndPickerFlagsFollowTheirActions)
{
    auto sheet = editor();
    sheet.send(F::IconButtonTapped{});
    EXPECT_TRUE(sheet->showIconPicker);
    EXPECT_EQ(sheet->focusedField, F::Field::icon);
    // Choosing an icon drops the focus, whereas choosing a colour further down keeps it. Both
    // pickers stay open after a choice.
    sheet.send(F::IconTapped{"leaf"});
    EXPECT_FALSE(sheet->focusedField);
    EXPECT_TRUE(sheet->showIconPicker) << "the icon choice stays open";
    sheet.send(F::ColorButtonTapped{});
    EXPECT_EQ(sheet->focusedField, F::Field::color);
    sheet.send(F::ColorTapped{"00AAFF"});
    EXPECT_EQ(sheet->focusedField, F::Field::color);
    EXPECT_TRUE(sheet->showColorPicker);
    sheet.send(F::SetFocusedField{F::Field::title});
    EXPECT_EQ(sheet->focusedField, F::Field::title);
}

TEST_F(ProjectEditorTest, TitleDoneKeepsTheStoredChangeMarkAndSpacesAreKept)
{
    Project p = storedProject();
    wait(manager.projectDB.updateProject(p)); // marks it changed
    auto sheet = editor();
    // Three spaces are stored as typed: a title of blanks is neither trimmed nor refused.
    sheet.send(F::TitleDoneButtonTapped{"   "});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedProject().title == "   "; }));
    EXPECT_EQ(sheet->title, "   ");
}

TEST_F(ProjectEditorTest, DeletingAsksFirstThenDeletesTheProjectWithItsSectionsAndTasksAndCloses)
{
    const Date now = arch::dependency<arch::DateProvider>()();
    // A lies in P outside its sections, B in section S, and C was completed from P, so the
    // deletion has to reach three places. D belongs to Q and shows that it goes no further.
    store({placed("A", "P", 0), placed("B", "S", 0), completed("C", "P", now), placed("D", "Q", 0, "Q")});
    auto sheet = editor();

    sheet.send(F::DeleteButtonTapped{});
    EXPECT_TRUE(sheet->showDeleteConfirmation);
    // There is no change to poll for here, so a finished save and a turn of the event loop give an
    // early deletion the chance to show.
    wait(db->save());
    QCoreApplication::processEvents();
    EXPECT_TRUE(wait(db->fetchProject("P"))) << "the delete row only asks";

    sheet.send(F::DeleteConfirmationButtonTapped{});
    EXPECT_FALSE(sheet->showDeleteConfirmation) << "the question is answered";
    // The flag is awaited first because the checks below need the deletion to be over in the
    // database and in the shared lists.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->isDeleted; })) << "the sheet closes";
    EXPECT_FALSE(wait(db->fetchProject("P")));
    EXPECT_FALSE(SharedKey::allProjects()->contains("P"));
    EXPECT_FALSE(SharedKey::allSections()->contains("S"));
    for (const char* id : {"A", "B", "C"}) {
        EXPECT_FALSE(storedTask(id)) << id << " would be left without its project";
        EXPECT_FALSE(SharedKey::allTasks()->contains(id)) << id;
    }
    EXPECT_TRUE(storedTask("D")) << "other projects keep their tasks";

    // A save that starts after the deletion finds nothing and ends silently.
    sheet.send(F::ColorTapped{"123456"});
    wait(db->save());
    QCoreApplication::processEvents();
    EXPECT_FALSE(wait(db->fetchProject("P")));
}

TEST_F(ProjectEditorTest, TheBuiltInListsAreNeitherSavedNorDeleted)
{
    auto sheet = storeOf<F>(F::State(Project::fromBaseProjectID(Project::inboxID)));
    sheet.send(F::ColorTapped{"123456"});
    // The confirmation goes straight in, without the delete button before it. The inbox must still
    // be left alone, and isDeleted stays false, so the sheet remains open.
    sheet.send(F::DeleteConfirmationButtonTapped{});
    settle(Project::inboxID);
    wait(db->save());
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->isDeleted);
    EXPECT_EQ(sheet->selectedColor, "123456");
    EXPECT_FALSE(wait(db->fetchProject(Project::inboxID)));
}

TEST_F(ProjectEditorTest, AreaSelectionLoadsTheAreasAndChoosingWritesNothing)
{
    using A = AreaSelectionFeature;
    // Added against their indexes, work with 2 before home with 1, so the expected order cannot
    // come from insertion. The third entry, noArea, is not added by this test and comes first.
    wait(db->addArea(Build::area("work", 2)));
    wait(db->addArea(Build::area("home", 1)));
    auto areas = storeOf<A>(A::State{{}, "", "", "sel", "noArea"});
    areas.send(A::UpdateAllAreas{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return areas->allAreas.size() == 3; }));
    EXPECT_EQ(areas->allAreas.ids(), (QList<QString>{"noArea", "home", "work"}));

    areas.send(A::UpdateIsHovering{"home", true});
    EXPECT_EQ(areas->highlightedAreaID, "home");
    areas.send(A::UpdateIsHovering{"work", false});
    EXPECT_TRUE(areas->highlightedAreaID.isEmpty()) << "leaving any area clears the highlight";

    areas.send(A::AreaButtonTapped{"P", "work"});
    EXPECT_EQ(areas->selectedAreaID, "work");
    EXPECT_EQ(areas->projectAreaID, "work");
    // The choice lives in the picker's state alone: even after a save, the stored project and the
    // shared copy both keep noArea.
    wait(db->save());
    EXPECT_EQ(storedProject().areaID, "noArea");
    EXPECT_EQ(SharedKey::allProjects()->byId("P")->areaID, "noArea");
}

} // namespace
