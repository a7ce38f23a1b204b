/*
 * Tests the feature behind one task row: which way a drag points, how selection and drag
 * bookkeeping change, and what a check-off does. The first two tests use a TestStore, where the
 * closure after an action makes the changes that action is expected to make. Selection and drag
 * state live in shared keys, so one row's action is seen by another row. The check-off test uses a
 * database and a test clock, because the row changes at once and the write follows after a pause.
 */
#include "TaskTestSupport.h"

#include "Arch/TestStore.h"

#include <sqlite3.h>

using namespace TaskTest;
using F = TaskFeature;

namespace {

TaskDo row(const QString& id) { return placed(id, "S", 0); }

// From 105.1 a step back to 100.1 is 5 and keeps the direction; 100 is 5.1 away and turns it to
// top. A position is recorded only when it counts, so small moves add up.
TEST(TaskFeature, TheDirectionFollowsVerticalMovesOfMoreThanFivePoints)
{
    struct Step {
        QPointF position;
        DragDirection direction;
        QPointF recorded;
    };
    // From the start at (0, 100): exactly 5 changes nothing, 5.1 does; x never counts.
    const Step steps[] = {
        {{0, 105}, DragDirection::none, {0, 100}}, {{0, 105.1}, DragDirection::down, {0, 105.1}},
        {{300, 105.1}, DragDirection::down, {0, 105.1}}, {{0, 100.1}, DragDirection::down, {0, 105.1}},
        {{0, 100}, DragDirection::top, {0, 100}},
    };
    F::initialDragPositionKey().set(QPointF(0, 100));
    arch::TestStore<F> store(F::State(false, row("B")));
    for (const Step& step : steps) {
        // Worked out before send, which changes these keys. A step within five points must set the
        // drop destination alone.
        const bool moves = step.direction != *F::dragDirectionKey() || step.recorded != *F::initialDragPositionKey();
        store.send(F::DropEntered{step.position}, [&](F::State& s) {
            if (moves) {
                s.dragDirection.set(step.direction);
                s.initialDragPosition.set(step.recorded);
            }
            s.taskDropDestination.set("B");
        });
    }
    store.finish();
}

TEST(TaskFeature, SelectionAndDragBookkeepingMoveThroughTheSharedKeys)
{
    SharedKey::selectedEvents().set({"event"});
    arch::TestStore<F> a(F::State(false, row("A")));
    arch::TestStore<F> b(F::State(false, row("B")));
    a.send(F::TaskTapped{"A", false}, [](F::State& s) {
        s.selectedTasks.set({"A"});
        SharedKey::selectedEvents().set({});
    });
    b.send(F::ShiftHighlight{"B"}, [](F::State& s) { s.selectedTasks.set({"A", "B"}); });
    b.send(F::ShiftHighlight{"B"}, [](F::State& s) { s.selectedTasks.set({"A", "B", "B"}); });
    a.send(F::OnDrag{QPointF(0, 0)}, [](F::State& s) {
        s.selectedTasks.set({});
        s.draggedTasks.set({"A"});
    });
    // Over the dragged row itself nothing changes.
    a.send(F::DropEntered{QPointF(0, 50)});
    b.send(F::DropEntered{QPointF(0, 50)}, [](F::State& s) {
        s.dragDirection.set(DragDirection::down);
        s.initialDragPosition.set(QPointF(0, 50));
        s.taskDropDestination.set("B");
    });
    // Row B ends the drag that row A began, as the keys are shared; the dragged tasks become the
    // selection.
    b.send(F::FinishTaskDrag{}, [](F::State& s) {
        s.selectedTasks.set({"A"});
        s.draggedTasks.set({});
        s.taskDropDestination.set("");
    });
    // Nothing dragged: a drop starts nothing.
    b.send(F::PerformDrop{});
    a.finish();
    b.finish();
}

class CheckboxTest : public StoreFixture {
protected:
    void SetUp() override
    {
        PetStore pet = Build::pet("pet", 5);
        pet.userID = "U";
        wait(db->addPetStore(pet));
        UserInfo user = Build::user("U");
        user.completedTasks = 3;
        wait(db->addUser(user));
        SharedKey::userInfo().set(user);
        wait(db->addProject(Build::project("P")));
        wait(db->addSection(Build::section("S", "P")));
        store({placed("A", "S", 0)});
    }
    qint64 coins() { return wait(db->fetchPetStores()).first().userCoins; }
    TaskDo stored() { return *wait(db->fetchTask("A")); }
    // Makes every update of a task fail, as a full disk would.
    void failWrites(bool fail)
    {
        // A second connection puts the trigger into the database file itself, so it also stops the
        // updates of the store's own connection. The calls must come in pairs: the trigger lasts
        // until it is dropped, and dropping one that is not there is an SQL error.
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
        const char* sql = fail ? "CREATE TRIGGER failUpdate BEFORE UPDATE ON SDTaskDo BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
                               : "DROP TRIGGER failUpdate";
        EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
};

TEST_F(CheckboxTest, ACheckOffPaysACoinAnUndoTakesItBackAndAFailureIsShownAndReverted)
{
    auto store = rowStore(SharedKey::allTasks()->at(0));
    SharedKey::selectedTasks().set({"A"});

    store.send(F::DoneButtonTapped{"P"});
    EXPECT_TRUE(store->task.done) << "at once, before the store";
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
    // The pause before the write runs on the test clock, so nothing is stored until the clock is
    // moved on.
    arch::testClock()->advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored().projectID == "completed"; }));
    EXPECT_TRUE(stored().done);
    EXPECT_EQ(coins(), 6);
    EXPECT_EQ(SharedKey::allTasks()->byId("A")->projectID, "completed");

    // The tap names the project the task is in now. P, where the undo puts it back, is not part of
    // the action.
    store.send(F::DoneButtonTapped{"completed"});
    EXPECT_FALSE(store->task.done);
    arch::testClock()->advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored().projectID == "P"; }));
    EXPECT_FALSE(stored().done);
    EXPECT_EQ(coins(), 5);

    // The store refuses: the row goes back and the warning shows.
    failWrites(true);
    store.send(F::DoneButtonTapped{"P"});
    EXPECT_TRUE(store->task.done);
    arch::testClock()->advance(std::chrono::seconds(1));
    // The check mark was set within send, so its going away again is the revert after the refused
    // write.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->task.done; }));
    ASSERT_TRUE(SharedKey::warning()->has_value());
    EXPECT_EQ((*SharedKey::warning())->title.key, "Error completing task");
    EXPECT_EQ((*SharedKey::warning())->type, WarningType::error);
    failWrites(false);
    EXPECT_FALSE(stored().done);
    EXPECT_EQ(coins(), 5);
}

} // namespace
