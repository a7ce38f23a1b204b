/*
 * Sends actions to a Today store and checks three things afterwards: the feature's state, the
 * shared keys for selection, tasks and warnings, and the rows in the database. The tests write a
 * shared key first and then send the matching change action themselves, so the order of those two
 * lines matters. State that changes within a send is checked directly, and results that arrive
 * through effects are polled with waitUntil. One test uses the stricter arch::TestStore instead,
 * where the follow-up actions are listed in the order they arrive.
 */
#include "TodayTestSupport.h"

#include "Arch/TestStore.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>

using namespace TodayTest;
using F = TodayFeature;

namespace {

class TodayFeatureTest : public TodayFixture {
protected:
    // Drains background work first so that the changes it makes are part of the save, then turns
    // the event loop once for what those two have posted. A failed drain ends this helper only,
    // not the test that called it.
    void settle()
    {
        ASSERT_TRUE(background->drain());
        wait(db->save());
        QCoreApplication::processEvents();
    }
    // Reads the database rather than the shared task list, and gives nullopt when there is no such
    // row.
    std::optional<TaskDo> stored(const QString& id) { return wait(db->fetchTask(id)); }
};

TEST_F(TodayFeatureTest, NewTaskOpensTheEditorAtOnceAndIsStoredInTheInbox)
{
    auto store = todayStore();
    store.send(F::AddTaskButtonTapped{});
    // Before the store has answered: selected alone and open in the editor.
    ASSERT_TRUE(store->taskEditorState);
    // Copied, because the second tap below replaces the editor state that holds it.
    const QString id = store->taskEditorState->id;
    EXPECT_TRUE(id.startsWith(QStringLiteral("00000000-0000-0000-0000-"))) << "a new id of the uuid dependency";
    EXPECT_EQ(SharedKey::selectedTasks().value(), QStringList{id});
    // A reference into the editor's state, so it may only be read before the second tap.
    const TaskDo& shown = store->taskEditorState->task;
    EXPECT_EQ(shown.projectID, "inbox");
    EXPECT_EQ(shown.sectionID, "inbox");
    EXPECT_EQ(shown.coins, 1);
    EXPECT_EQ(shown.priority, 1);
    EXPECT_EQ(shown.startDate, now);
    EXPECT_EQ(shown.creationDate, now);
    // One check for five optional dates: a single one that is set makes the whole expression true.
    EXPECT_FALSE(shown.deadline || shown.reminder || shown.endDate || shown.completionDate);

    // The editor opens before the insert has finished, so the row is read only once the task has
    // reached the shared list. Without the wait, the optional dereferenced next could be empty.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks().value().contains(id); }));
    EXPECT_EQ(stored(id)->projectID, "inbox");

    // A second "New Task" replaces the editor with a fresh one on the next task.
    store.send(F::AddTaskButtonTapped{});
    EXPECT_NE(store->taskEditorState->id, id);
    // Two entries: opening the second editor leaves the first task in the list.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allTasks().value().size() == 2; }));
}

TEST_F(TodayFeatureTest, ARefusedNewTaskClosesTheEditorAndShowsTheWarning)
{
    // Must come before the tap, since the tap is what starts the insert.
    failInserts("SDTaskDo");
    auto store = todayStore();
    // The refusal may already have arrived when the send returns, so only the outcome is checked.
    store.send(F::AddTaskButtonTapped{});
    // The warning and the closing of the editor are waited for one by one, so the test depends on
    // neither coming first.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::warning().value().has_value(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->taskEditorState.has_value(); }))
        << "the editor must not stay on a task that is not stored";
    EXPECT_TRUE(SharedKey::selectedTasks().value().isEmpty());
    EXPECT_TRUE(SharedKey::allTasks().value().isEmpty());
    ASSERT_TRUE(SharedKey::warning().value());
    EXPECT_EQ(SharedKey::warning().value()->type, WarningType::error);
}

TEST_F(TodayFeatureTest, ClosingTheEditorDropsATaskLeftEmptyAndKeepsOneWithADeadline)
{
    TaskDo empty = placed("E", "inbox", 0, "inbox");
    empty.title.clear();
    empty.notes.clear();
    // Copied after title and notes were cleared, so the two tasks differ only in id and deadline,
    // and the deadline alone must explain why one stays.
    TaskDo dated = empty;
    dated.id = "D";
    dated.deadline = at(1, 12, 0);
    // The fixture's store function has to be called before the local store is declared, because
    // the local variable hides it from then on.
    store({empty, dated});
    auto store = todayStore();
    for (const QString& id : {QStringLiteral("E"), QStringLiteral("D")}) {
        SharedKey::selectedTasks().set(QStringList{id});
        store.send(F::OnSelectedTasksChange{});
        ASSERT_TRUE(store->taskEditorState);
        // Any id will do: it is planted so that the empty list below proves that finishing clears
        // the event selection too.
        SharedKey::selectedEvents().set(QStringList{"some event"});
        store.send(F::FinishTaskEdit{});
        EXPECT_FALSE(store->taskEditorState);
        EXPECT_TRUE(SharedKey::selectedTasks().value().isEmpty());
        EXPECT_TRUE(SharedKey::selectedEvents().value().isEmpty());
    }
    // The removal of E can be waited for, but the staying of D cannot. Settling afterwards lets a
    // deletion of D that is still under way show up before the rows are read.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !SharedKey::allTasks().value().contains("E"); }));
    settle();
    EXPECT_FALSE(stored("E"));
    EXPECT_TRUE(stored("D")) << "a task with only a deadline stays";
}

TEST_F(TodayFeatureTest, TheTaskEditorFollowsTheSelection)
{
    TaskDo a = placed("A", "inbox", 0, "inbox");
    TaskDo b = placed("B", "inbox", 1, "inbox");
    store({a, b});
    auto store = todayStore();

    SharedKey::selectedTasks().set(QStringList{"A"});
    store.send(F::OnSelectedTasksChange{});
    ASSERT_TRUE(store->taskEditorState);
    EXPECT_EQ(store->taskEditorState->task.id, "A");

    // Another single task: the same editor, pointed at the new task.
    store.send(F::TaskEditorAction{TaskEditorFeature::DeleteButtonHovered{true}});
    SharedKey::selectedTasks().set(QStringList{"B"});
    store.send(F::OnSelectedTasksChange{});
    // The editor exists throughout, so the wait is on its id. Checking only that an editor is open
    // would already pass with A in it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->taskEditorState->id == "B"; }));
    EXPECT_EQ(store->taskEditorState->task.title, "title of B");
    EXPECT_TRUE(store->taskEditorState->isHoveringDelete) << "kept its own state";

    // The selection goes from B to A and B: an editor needs exactly one selected task, and B still
    // being among them is not enough.
    SharedKey::selectedTasks().set(QStringList{"A", "B"});
    store.send(F::OnSelectedTasksChange{});
    EXPECT_FALSE(store->taskEditorState) << "two tasks close it";
    SharedKey::selectedTasks().set(QStringList{"A"});
    store.send(F::OnSelectedTasksChange{});
    ASSERT_TRUE(store->taskEditorState) << "one of them again reopens it";
    EXPECT_EQ(store->taskEditorState->id, "A");
    SharedKey::selectedTasks().set(QStringList{"unknown"});
    store.send(F::OnSelectedTasksChange{});
    EXPECT_EQ(store->taskEditorState->id, "A") << "an unknown id changes nothing";
}

TEST_F(TodayFeatureTest, AnEventSelectedAloneOpensTheEventEditorsPlace)
{
    auto store = todayStore();
    // Not in the system calendar (a Google event, or gone): nothing opens.
    SharedKey::selectedEvents().set(QStringList{"google-1"});
    // The id stays selected although nothing opens. Selecting alone creates no editor state; that
    // takes a found event, which the next step supplies by hand.
    store.send(F::OnSelectedEventsChange{});
    EXPECT_FALSE(store->eventEditorState);

    // Found while still the one selected: a fresh editor state for the event.
    Event event;
    event.id = "E1";
    event.title = "Dentist";
    event.location = "Main Street 4";
    // Selected before the answer is sent, because an answer counts only while its event is
    // selected. The last lines of this test send the same event with an empty selection, and it is
    // dropped.
    SharedKey::selectedEvents().set(QStringList{"E1"});
    store.send(F::SelectedEventFound{event});
    ASSERT_TRUE(store->eventEditorState);
    EXPECT_TRUE(store->showEventEditorSheet);
    EXPECT_EQ(store->eventEditorState->event.id, "E1");
    EXPECT_EQ(store->eventEditorState->event.title, "Dentist");
    EXPECT_FALSE(store->eventEditorState->focusedField);
    // The editor takes up its event: the location field shows the event's.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->eventEditorState->locationString == "Main Street 4"; }));

    // The same event again: a fresh editor state, not the edited one.
    store.send(F::EventEditorAction{EventEditorFeature::DeleteButtonHovered{true}});
    // Makes sure the flag really was raised, as otherwise its being false after the next send
    // would prove nothing.
    ASSERT_TRUE(store->eventEditorState->isHoveringDelete);
    store.send(F::SelectedEventFound{event});
    EXPECT_FALSE(store->eventEditorState->isHoveringDelete);

    SharedKey::selectedEvents().set(QStringList{});
    store.send(F::OnSelectedEventsChange{});
    EXPECT_FALSE(store->eventEditorState) << "no selection closes it";
    EXPECT_FALSE(store->showEventEditorSheet);
    store.send(F::SelectedEventFound{event});
    EXPECT_FALSE(store->eventEditorState) << "a late answer for a selection that has gone";
}

TEST_F(TodayFeatureTest, EachAppearanceClearsTheCurrentProjectAndRunsOneReminderPass)
{
    // The application version belongs to the whole process, so the test ends by setting it back to
    // empty. Here 2.1 differs from the 2.0 last seen, which is what raises the new features flag.
    QCoreApplication::setApplicationVersion("2.1");
    UserInfo user = SharedKey::userInfo().value();
    user.updateNotification = "2.0";
    SharedKey::userInfo().set(user);
    SharedKey::showNewFeatures().set(false);
    // Set so that there is a current project for the appearance to clear.
    TodayKey::currentProject().set(QStringLiteral("P"));
    TaskDo reminded = placed("R", "inbox", 0, "inbox");
    // Tomorrow at 09:05, which is still ahead of the test's now and so gives the reminder pass one
    // notification to request.
    reminded.reminder = at(1, 9, 5);
    store({reminded});

    // The receives below must keep this order. A lambda names the state change expected with its
    // action, and an action without one is expected to change nothing.
    arch::TestStore<F> store(F::State{}, dependencies());
    store.send(F::OnAppear{}, [](F::State& s) { s.currentProject.set(std::nullopt); });
    store.receive(F::SetupNotifications{});
    store.receive(F::UpdateEvents{}); // access refused still refreshes
    store.receive(F::PlannerDayAction{PlannerDayFeature::UpdateDay{now}}); // the same day: nothing to do
    store.receive(F::UpdateNewFeaturesValues{}, [](F::State& s) { s.showNewFeatures.set(true); });
    store.finish();
    // The reminder pass does its work in the background, so it is drained before the requests are
    // counted.
    ASSERT_TRUE(background->drain());
    ASSERT_EQ(center->pendingNotificationRequests().size(), 1);

    // The same version as the one last seen leaves the flag alone, also when false.
    user.updateNotification = "2.1";
    SharedKey::userInfo().set(user);
    SharedKey::showNewFeatures().set(false);
    store.send(F::UpdateNewFeaturesValues{});
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(TodayFeatureTest, TheTimelineStartsOnTodayAndMovesOnAfterMidnight)
{
    F::State state;
    // A default state takes its day from the test's clock, which is why it can be compared with
    // now exactly.
    EXPECT_EQ(state.plannerDayState.day, now);
    EXPECT_FALSE(state.plannerDayState.showDateTitle);
    EXPECT_EQ(state.plannerDayState.hourHeight, 60);
    // Made yesterday and shown again today.
    state.plannerDayState.day = at(-1, 23, 0);
    // The day is held twice, in the planner day and in its events state. Both are put back to
    // yesterday, and both must reach now.
    state.plannerDayState.plannerDayEventsState.day = at(-1, 23, 0);
    auto store = todayStore(state);
    store.send(F::OnAppear{});
    // Waits for the inner day, by which time the outer one is expected to have moved as well.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->plannerDayState.plannerDayEventsState.day == now; }));
    EXPECT_EQ(store->plannerDayState.day, now);
    // Lets the work started by the appearance end before the test does.
    ASSERT_TRUE(background->drain());
}

TEST_F(TodayFeatureTest, TheDeleteKeyTrashesTheSelectionInOrder)
{
    store({placed("A", "inbox", 0, "inbox"), placed("B", "inbox", 1, "inbox")});
    auto store = todayStore();
    SharedKey::selectedTasks().set(QStringList{"A", "B"});
    store.send(F::DeleteKeyPressed{});
    // The emptied selection is the sign that the deletion is through, so the rows are read only
    // after it. Deleting here moves a task to the project "deleted" and keeps its row, so both
    // reads still find one.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedTasks().value().isEmpty(); }));
    EXPECT_EQ(stored("A")->projectID, "deleted");
    EXPECT_EQ(stored("B")->projectID, "deleted");
}

} // namespace
