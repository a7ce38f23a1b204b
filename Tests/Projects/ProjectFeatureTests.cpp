/*
 * Checks the project page: how its section rows are built, and how its actions reach the database,
 * the shared lists and the task editor opened from the page. Tests send actions to a page's store,
 * read the state that changes at once, and poll for what effects deliver later. Selections and the
 * current project are shared between pages, so a test sets them itself before it relies on them.
 * The selection drives the editor: a test changes it, then sends SelectedTasksChanged to make the
 * page react, and FinishTaskEdit closes the editor again.
 */
#include "ProjectTestSupport.h"

using namespace ProjectTest;
using F = ProjectFeature;

namespace {

// Keeps the order of the rows, so one comparison checks both which rows exist and how they are
// sorted.
QStringList ids(const arch::IdentifiedArray<ProjectSectionFeature::State>& states)
{
    QStringList out;
    for (const auto& state : states)
        out.append(state.id);
    return out;
}

TEST(ProjectSectionRows, AreBuiltUnderNoSectionFirstByIndexWithTheFirstIdWinning)
{
    const Project project = Build::project("P");
    struct Case {
        const char* name;
        QList<ProjectSection> sections;
        QStringList expected;
    };
    // This section belongs to P and also carries P as its own id, the id that the No Section row
    // uses. That row is placed first and wins, so the title Impostor must not appear.
    ProjectSection sameIdAsProject = Build::section("P", "P", 0);
    sameIdAsProject.title = "Impostor";
    // The expected lists start with P, the No Section row, even when there are no sections. In the
    // case of equal indexes, C with 0 comes first, then B and A with 1 in the order given; sorting
    // ties by id would swap them.
    const QList<Case> cases{
        {"no sections", {}, {"P"}},
        {"other projects' sections are left out", {Build::section("X", "Q", 0), Build::section("A", "P", 2)}, {"P", "A"}},
        {"by index", {Build::section("C", "P", 3), Build::section("A", "P", 1), Build::section("B", "P", 2)},
         {"P", "A", "B", "C"}},
        {"equal indexes keep their order",
         {Build::section("B", "P", 1), Build::section("A", "P", 1), Build::section("C", "P", 0)},
         {"P", "C", "B", "A"}},
        {"a stored section with the project's id is not shown", {sameIdAsProject, Build::section("A", "P", 1)},
         {"P", "A"}},
    };
    for (const Case& c : cases) {
        // The rows come from a static function of the project and the sections, so this test needs
        // neither a store nor a database.
        const auto rows = F::sectionStates(project, arch::IdentifiedArray<ProjectSection>(c.sections));
        EXPECT_EQ(ids(rows), c.expected) << c.name;
        // Stops before first() is called on an empty list.
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first().title, "No Section") << c.name;
        EXPECT_EQ(rows.first().projectID, "P") << c.name;
        EXPECT_TRUE(rows.first().color.isEmpty()) << c.name;
    }
}

class ProjectPageTest : public PageFixture {};

TEST_F(ProjectPageTest, StatesOfTheBuiltInListsAndTwoPagesShareTheSelection)
{
    for (const QString& id : {Project::inboxID, Project::completedID, Project::deletedID}) {
        auto store = page(id);
        EXPECT_EQ(store->id, id);
        EXPECT_EQ(store->project, Project::fromBaseProjectID(id));
        // A built-in list starts without section rows, not even the No Section row that a stored
        // project gets.
        EXPECT_TRUE(store->sectionStates.isEmpty());
        EXPECT_FALSE(store->taskEditorState);
        store.send(F::UpdateProject{}); // answered without the store
        EXPECT_EQ(store->project.id, id);
    }
    auto first = page();
    auto second = page("Q");
    // Set through the page of P and read through the page of Q: the selection belongs to no single
    // page, so a change on one is visible on the other at once.
    first->selectedTasks.set({"A"});
    EXPECT_EQ(second->selectedTasks.value(), QStringList{"A"});
}

TEST_F(ProjectPageTest, AppearingRemembersThePageExceptTheCompletedAndDeletedLists)
{
    SharedKey::currentProject().set(std::nullopt);
    struct Case {
        QString page;
        std::optional<QString> expected;
    };
    for (const Case& c : QList<Case>{{"completed", std::nullopt}, {"deleted", std::nullopt}, {"inbox", "inbox"},
                                     {"P", "P"}}) {
        // Cleared for each case, so a page that remembers nothing leaves nullopt behind and not
        // the value of the case before it.
        SharedKey::currentProject().set(std::nullopt);
        auto store = page(c.page);
        store.send(F::OnAppear{});
        EXPECT_EQ(SharedKey::currentProject().value(), c.expected) << c.page.toStdString();
    }
}

TEST_F(ProjectPageTest, NewTaskLandsInNoSectionAndIsDeletedWhenLeftEmpty)
{
    auto store = page();
    store.send(F::UpdateSections{});
    // A stored project has two rows here: the No Section row under the project's own id, then its
    // section S.
    EXPECT_EQ(ids(store->sectionStates), (QStringList{"P", "S"}));

    // Both arguments are made up, and the task must still land in the page's own project.
    store.send(F::AddButtonTapped{"ignored", "ignored too"});
    // The effect selects the task it has added, which is how the test learns the new id.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->selectedTasks.value().size() == 1; }));
    const QString id = store->selectedTasks.value().first();
    const std::optional<TaskDo> added = storedTask(id);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->projectID, "P");
    // A task outside the sections stores the project's id as its section id, matching the id of
    // the No Section row.
    EXPECT_EQ(added->sectionID, "P") << "new tasks start under No Section";
    EXPECT_EQ(added->index, 0);
    EXPECT_TRUE(added->title.isEmpty());
    EXPECT_FALSE(added->done);

    // The selection opens the editor on the new task.
    store.send(F::SelectedTasksChanged{});
    ASSERT_TRUE(store->taskEditorState);
    EXPECT_EQ(store->taskEditorState->id, id);
    EXPECT_TRUE(store->showTaskEditorSheet);

    // Closing the editor and clearing the selection happen at once, while the blank task is
    // removed by an effect, so its disappearance is polled.
    store.send(F::FinishTaskEdit{});
    EXPECT_FALSE(store->taskEditorState);
    EXPECT_FALSE(store->showTaskEditorSheet);
    EXPECT_TRUE(store->selectedTasks.value().isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !SharedKey::allTasks()->contains(id); }));
    EXPECT_FALSE(storedTask(id)) << "a blank new task goes when the editor closes";

    // A task with a title stays.
    store.send(F::AddButtonTapped{"P", "x"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->selectedTasks.value().size() == 1; }));
    const QString kept = store->selectedTasks.value().first();
    TaskDo titled = *storedTask(kept);
    titled.title = "Water the roses";
    // The title is written through the task database before the editor opens, so the task is no
    // longer blank when the edit is finished.
    wait(manager.taskDB.updateTask(titled));
    store.send(F::SelectedTasksChanged{});
    store.send(F::FinishTaskEdit{});
    // Two saves with a turn of the event loop between them give a deletion that starts late the
    // time to land before the task is looked up.
    wait(db->save());
    QCoreApplication::processEvents();
    wait(db->save());
    EXPECT_TRUE(storedTask(kept));
}

TEST_F(ProjectPageTest, NewSectionIsAppendedAndShownAfterNoSection)
{
    auto store = page();
    store.send(F::AddSectionButtonTapped{});
    // The project starts with section S alone, so a size of 2 means the new one has arrived. The
    // page then shows 3 rows, because No Section is counted too.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allSections()->size() == 2; }));
    // The rows are rebuilt from the shared sections by this action, so it has to follow the wait
    // for the new section.
    store.send(F::UpdateSections{});
    ASSERT_EQ(store->sectionStates.size(), 3);
    EXPECT_EQ(store->sectionStates.first().id, "P");
    EXPECT_EQ(wait(db->fetchSections()).size(), 2) << "stored, not only shown";

    // The built-in lists are no stored project: no section is made for them.
    auto inbox = page(Project::inboxID);
    inbox.send(F::AddSectionButtonTapped{});
    wait(db->save());
    QCoreApplication::processEvents();
    EXPECT_EQ(SharedKey::allSections()->size(), 2);
}

TEST_F(ProjectPageTest, TitleAndNotesTypedOnThePageAreSavedInOrderAndTheLastEditWins)
{
    auto store = page();
    for (int i = 1; i <= 30; ++i)
        store.send(VEL_BINDING(F::State, project.title, QStringLiteral("Garden plan").left(i % 11 + 1) + QString::number(i)));
    store.send(VEL_BINDING(F::State, project.notes, QStringLiteral("Tomatoes first")));
    // The sheet's dismissal is a binding too: it saves the same values again.
    store.send(VEL_BINDING(F::State, showProjectEditor, false));
    // The notes are typed after the last title, so they are the value to wait for; settling then
    // lets the save sent by the dismissal finish too.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedProject().notes == "Tomatoes first"; }));
    settle();
    EXPECT_EQ(storedProject().title, "Garden pl30");
    EXPECT_EQ(SharedKey::allProjects()->byId("P")->title, "Garden pl30");
    EXPECT_EQ(storedProject().color, "FF0000") << "the page's saves replace only the title and notes";

    // A refresh after the saves reads what was written last.
    store.send(F::UpdateProject{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->project.title == "Garden pl30"; }));
    EXPECT_EQ(store->project.notes, "Tomatoes first");
}

TEST_F(ProjectPageTest, TitleEditsOnABuiltInListSaveNothing)
{
    auto store = page(Project::inboxID);
    store.send(VEL_BINDING(F::State, project.title, QStringLiteral("Renamed")));
    settle(Project::inboxID);
    // The edit must neither create a stored project for the inbox nor spill over into P.
    EXPECT_FALSE(wait(db->fetchProject(Project::inboxID)));
    EXPECT_EQ(SharedKey::allProjects()->byId("P")->title, "Garden");
}

TEST_F(ProjectPageTest, EmptyingTheCompletedListMovesItsTasksToDeletedAndEmptyingDeletedRemovesThem)
{
    const Date now = arch::dependency<arch::DateProvider>()();
    // A and B are completed tasks of P, while C is open in the same project and must survive both
    // rounds of emptying.
    store({completed("A", "P", now), completed("B", "P", now), placed("C", "P", 0)});

    auto done = page(Project::completedID);
    // On the completed list the tap acts without an alert, since the tasks are moved to the
    // deleted list and still exist afterwards.
    done.send(F::DeleteAllTasksButtonTapped{});
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return SharedKey::allTasks()->byId("A")->projectID == Project::deletedID &&
               SharedKey::allTasks()->byId("B")->projectID == Project::deletedID;
    }));
    EXPECT_EQ(storedTask("A")->projectID, Project::deletedID);
    EXPECT_EQ(storedTask("C")->projectID, "P") << "tasks of other lists stay";

    // Emptying the deleted list waits for the alert's yes.
    auto trash = page(Project::deletedID);
    // On the deleted list the same action just raises the alert; the tasks go with the second
    // action, which also lowers it.
    trash.send(F::DeleteAllTasksButtonTapped{});
    EXPECT_TRUE(trash.state().showDeleteAllAlert);
    trash.send(F::DeleteAllAlertButtonTapped{});
    EXPECT_FALSE(trash.state().showDeleteAllAlert);
    // The count falls from 3 to 1, leaving C.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks()->size() == 1; }));
    EXPECT_FALSE(storedTask("A"));
    EXPECT_FALSE(storedTask("B"));
    EXPECT_TRUE(storedTask("C"));

    // An empty list asks nothing and starts an effect that does nothing.
    trash.send(F::DeleteAllTasksButtonTapped{});
    EXPECT_FALSE(trash.state().showDeleteAllAlert);
    wait(db->save());
    EXPECT_TRUE(storedTask("C"));
}

TEST_F(ProjectPageTest, UndoCompleteRestoresOnlyACompletedTask)
{
    const Date now = arch::dependency<arch::DateProvider>()();
    TaskDo finished = completed("A", "P", now);
    // The section the task had before completion. Undoing has to bring it back to S; without this
    // value the check below could not tell a restored section from a default one.
    finished.beforeDoneSectionID = "S";
    store({finished, placed("B", "P", 0)});
    auto store = page(Project::completedID);

    store.send(F::UndoCompleteTask{"A", "ignored"});
    // The store's toggle waits its second, as a click on the checkbox does.
    const auto clock = arch::testClock();
    // The sleep has to be registered before the clock moves. Advancing earlier would pass the
    // second before anyone waits for it, and the toggle would then hang.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return clock->pendingSleeps() > 0; }));
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !SharedKey::allTasks()->byId("A")->done; }));
    EXPECT_EQ(storedTask("A")->projectID, "P");
    EXPECT_EQ(storedTask("A")->sectionID, "S");
    // Reopening also clears the completion date, so the task carries no trace of having been done.
    EXPECT_FALSE(storedTask("A")->completionDate);

    // An open task is left open: undoing a completion never completes.
    store.send(F::UndoCompleteTask{"B", "P"});
    // A is open again by now, so a plain toggle would complete it a second time.
    store.send(F::UndoCompleteTask{"A", "P"}); // already undone
    // Each round runs pending events, finishes a save and then advances one second, so a toggle
    // started by mistake would get both its turn and its delay. After five rounds the tasks must
    // still be open.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        wait(db->save());
        clock->advance(std::chrono::seconds(1));
    }
    EXPECT_FALSE(storedTask("B")->done);
    EXPECT_EQ(storedTask("B")->projectID, "P");
    EXPECT_FALSE(storedTask("A")->done);
    EXPECT_EQ(storedTask("A")->projectID, "P");
    EXPECT_FALSE(store->showUndoCompleteWarning) << "the banner is hidden by its own action";
}

TEST_F(ProjectPageTest, DeleteKeyRemovesHighlightedSectionsAndTrashesTheSelectionThenRefreshes)
{
    // A sits in the section that will be deleted, B is the task that will be selected, so the two
    // parts of the key's work can be told apart.
    store({placed("A", "S", 0), placed("B", "P", 0)});
    auto store = page();
    store.send(VEL_BINDING(F::State, highlightedSectionsIDs, QStringList{"S"}));
    store->selectedTasks.set({"B"});
    // Renamed in the database after the page was opened, so the page still holds the old title.
    // The new one can reach it through the refresh, which makes the refresh observable.
    Project renamed = storedProject();
    renamed.title = "Renamed meanwhile";
    wait(manager.projectDB.updateProject(renamed));
    store.send(F::DeleteKeyPressed{});
    // The key's effect ends by refreshing the page's project.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->project.title == "Renamed meanwhile"; }));
    // The selected task is moved to the deleted list, not removed, while the highlighted section
    // leaves the shared list altogether.
    EXPECT_EQ(SharedKey::allTasks()->byId("B")->projectID, "deleted");
    EXPECT_FALSE(SharedKey::allSections()->contains("S"));
    EXPECT_EQ(storedTask("A")->sectionID, "S") << "a deleted section's tasks are not trashed by the key";
    EXPECT_EQ(store->selectedTasks.value(), QStringList{"B"}) << "the selection stays";
}

class PageTaskEditorTest : public PageFixture {};

TEST_F(PageTaskEditorTest, OnlyExactlyOneKnownSelectedTaskOpensTheEditor)
{
    store({placed("A", "P", 0), placed("B", "P", 1)});
    auto store = page();
    struct Case {
        QStringList selection;
        bool opens;
    };
    // The case that opens the editor stands last, because an open editor stays when the selection
    // stops being a single task and would spoil the cases after it.
    for (const Case& c : QList<Case>{{{}, false}, {{"A", "B"}, false}, {{"missing"}, false}, {{"A"}, true}}) {
        store->selectedTasks.set(c.selection);
        store.send(F::SelectedTasksChanged{});
        EXPECT_EQ(store->taskEditorState.has_value(), c.opens) << c.selection.join(",").toStdString();
    }
    // The editor opens at once, but its task is polled for the stored title, which may arrive
    // later.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->taskEditorState->task.title == "title of A"; }));

    // Two selected tasks leave the open editor as it is.
    store->selectedTasks.set({"A", "B"});
    store.send(F::SelectedTasksChanged{});
    EXPECT_EQ(store->taskEditorState->id, "A");
    // Another single task replaces it.
    store->selectedTasks.set({"B"});
    // Replacing needs no FinishTaskEdit in between: the new state is there at once and already
    // carries B as its task id.
    store.send(F::SelectedTasksChanged{});
    EXPECT_EQ(store->taskEditorState->id, "B");
    EXPECT_EQ(store->taskEditorState->task.id, "B");
}

TEST_F(PageTaskEditorTest, TheEditorsDeleteAndAMoveElsewhereCloseItAndTheOwnProjectKeepsIt)
{
    store({placed("A", "P", 0), placed("B", "P", 1)});
    auto store = page();
    // Selects one task and opens its editor, as a click in the list would lead to. It returns
    // nothing, which the fatal assertion inside it requires.
    auto open = [&](const QString& id) {
        store->selectedTasks.set({id});
        store.send(F::SelectedTasksChanged{});
        ASSERT_TRUE(store->taskEditorState);
    };
    using TE = TaskEditorFeature;
    using PS = ProjectSelectionFeature;

    open("A");
    // The editor's action reaches the page wrapped in TaskEditorAction, so the page can react to
    // it. Choosing P, where A already is, changes nothing that would call for closing.
    store.send(F::TaskEditorAction{TE::ProjectSelectionAction{PS::ProjectSelectionButtonAction{"P"}}});
    EXPECT_TRUE(store->taskEditorState) << "the page's own project keeps the editor open";

    // Choosing Q takes the task off this page. The editor closes at once, while the move itself is
    // an effect and has to be awaited.
    store.send(F::TaskEditorAction{TE::ProjectSelectionAction{PS::ProjectSelectionButtonAction{"Q"}}});
    EXPECT_FALSE(store->taskEditorState);
    EXPECT_FALSE(store->showTaskEditorSheet);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks()->byId("A")->projectID == "Q"; }));

    open("B");
    // Deleting from the editor also clears the selection, and B ends up in the deleted list, where
    // its record is still found.
    store.send(F::TaskEditorAction{TE::DeleteButtonTapped{}});
    EXPECT_FALSE(store->taskEditorState);
    EXPECT_TRUE(store->selectedTasks.value().isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks()->byId("B")->projectID == "deleted"; }));
}

TEST_F(PageTaskEditorTest, FinishingClearsTheFourListsWithoutAnEditorAndTouchesNoTask)
{
    auto store = page();
    store->selectedTasks.set({"A"});
    store->selectedSections.set({"S"});
    store->draggedTasks.set({"A"});
    store->draggedSections.set({"S"});
    // No editor was opened, so there is no task to examine for a missing title, and the action
    // still has to empty the four lists.
    store.send(F::FinishTaskEdit{});
    EXPECT_TRUE(store->selectedTasks.value().isEmpty());
    EXPECT_TRUE(store->selectedSections.value().isEmpty());
    EXPECT_TRUE(store->draggedTasks.value().isEmpty());
    EXPECT_TRUE(store->draggedSections.value().isEmpty());
    EXPECT_FALSE(store->taskEditorState);
}

} // namespace
