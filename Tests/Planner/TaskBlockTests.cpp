/*
 * Drives a planner task block's store with drag actions and checks what reaches the saved task.
 * Each test starts from one task, "t", 09:10 to 10:10 on 5 March 2025, and sends moves or edge
 * drags followed by the action that ends them. The drags change only the block's state; the write
 * comes with PerformLengthUpdate or PerformDrop. Writes land later, so the tests wait for them,
 * and drain the event loop before they trust the count of saves.
 */
#include "BlockTestSupport.h"

#include "Planner/Event/EventUtils.h"

using namespace BlockTest;
using namespace PlannerTest;
using TF = PlannerTaskFeature;

namespace {

class TaskBlockTest : public PlannerFixture {
protected:
    void SetUp() override
    {
        storeTasks({task("t", at(2025, 3, 5, 9, 10), at(2025, 3, 5, 10, 10))});
        // Counts only changes of the start or end, so a write that touches other fields alone
        // leaves saves as it is.
        SharedKey::allTasks().observe(&watcher, [this](const arch::IdentifiedArray<TaskDo>& tasks) {
            if (const TaskDo* t = tasks.byId("t"); t && (t->startDate != seen.first || t->endDate != seen.second)) {
                seen = {t->startDate, t->endDate};
                ++saves;
            }
        });
        // The times just stored are the baseline that the observer compares with.
        const TaskDo* t = SharedKey::allTasks()->byId("t");
        seen = {t->startDate, t->endDate};
    }
    // At 60 points an hour one point of vertical drag is one minute, which makes the translations
    // in the tests read as minutes.
    arch::Store<PlannerTaskFeature> block(double columnWidth = 100)
    {
        TF::State s;
        s.id = "t";
        s.task = *SharedKey::allTasks()->byId("t");
        s.endDate = *s.task.endDate;
        s.eventHours = 1;
        s.taskHeight = 58;
        s.hourHeight = 60;
        s.frameWidth = columnWidth - 8;
        s.dayFrameWidth = columnWidth;
        // The middle of the column: 50 for a width of 100, the origin of the day step test's
        // positions.
        s.xPosition = s.timeXPosition = columnWidth / 2;
        s.yPosition = s.timeYPosition = arch::withDependencies(dependencies(), [&] {
            return EventUtils::yPosition(*s.task.startDate, 58, 60, calendar());
        });
        return arch::Store<PlannerTaskFeature>(s, dependencies());
    }
    std::string stored() const
    {
        // The task must exist and have both dates, as all three are dereferenced unchecked.
        const TaskDo t = *const_cast<TaskBlockTest*>(this)->storedTask("t");
        return text(*t.startDate) + " - " + text(*t.endDate);
    }
    bool storedIs(const std::string& times) { return stored() == times; }

    QObject watcher;
    std::pair<std::optional<Date>, std::optional<Date>> seen;
    int saves = 0;
};

} // namespace

TEST_F(TaskBlockTest, EdgeResizesMoveOneEndOnceWhenTheDragEnds)
{
    struct Case {
        const char* name;
        bool top;
        QList<float> translations;
        std::string times;
    };
    // Translations are totals since the press, not steps: 10, 30, 44, 46 ends at 46, which snaps
    // to 45 and gives 10:55. An edge stops a quarter hour from the other one, so -100 on the
    // bottom gives 09:25 and 300 on the top gives 09:55.
    const QList<Case> cases{
        {"bottom 45 minutes later", false, {10, 30, 44, 46}, "2025-03-05 09:10 - 2025-03-05 10:55"},
        {"top half an hour earlier", true, {-10, -20, -30}, "2025-03-05 08:40 - 2025-03-05 10:10"},
        {"bottom far up keeps a quarter hour", false, {-100}, "2025-03-05 09:10 - 2025-03-05 09:25"},
        {"top far down keeps a quarter hour", true, {300}, "2025-03-05 09:55 - 2025-03-05 10:10"},
    };
    for (const Case& c : cases) {
        // The cases share one database, so each puts the original times back, then reloads the
        // shared list that block() copies from.
        StoreTest::wait(manager.database->updateTask(task("t", at(2025, 3, 5, 9, 10), at(2025, 3, 5, 10, 10)), false));
        SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(StoreTest::wait(manager.database->fetchAllTasks())));
        // Reset after the reload, which itself changes the times left by the case before and may
        // be counted.
        saves = 0;
        auto store = block();
        for (float t : c.translations)
            store.send(c.top ? TF::Action(TF::OnTopDrag{t}) : TF::Action(TF::OnBottomDrag{t}));
        EXPECT_EQ(stored(), "2025-03-05 09:10 - 2025-03-05 10:10") << c.name; // nothing while dragging
        store.send(TF::PerformLengthUpdate{});
        ASSERT_TRUE(TestSupport::waitUntil([&] { return storedIs(c.times); })) << c.name << ": " << stored();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return saves == 1; })) << c.name;
        // Lets a second, late write arrive before the count is checked again.
        arch::drainEventLoop();
        EXPECT_EQ(saves, 1) << c.name;
    }
}

TEST_F(TaskBlockTest, AMoveSnapsToQuarterHoursAndWholeDaysAndSavesOnDrop)
{
    auto store = block(100);
    store.send(TF::OnDrag{"t"});
    store.send(TF::UpdatePosition{30, 10});
    // Again a total: 20 minutes snap to 15. The snap is on the distance moved and not on the
    // clock, so 09:10 becomes 09:25 and not 09:30.
    store.send(TF::UpdatePosition{100, 20});
    EXPECT_TRUE(store->isDragging);
    EXPECT_EQ(store->dateOffset, 1);
    EXPECT_EQ(store->dayOffset, 1); // one column is one day
    EXPECT_EQ(stored(), "2025-03-05 09:10 - 2025-03-05 10:10");
    store.send(TF::PerformDrop{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedIs("2025-03-06 09:25 - 2025-03-06 10:25"); })) << stored();
    EXPECT_FALSE(store->isDragging);
    const TaskDo saved = *storedTask("t");
    EXPECT_TRUE(saved.startDateIncludesTime);
    EXPECT_TRUE(saved.hadChanges);
    arch::drainEventLoop();
    EXPECT_EQ(saves, 1);
}

TEST_F(TaskBlockTest, TheDayStepIsTheColumnsWidth)
{
    // Half a column is enough to reach the next day, in both directions: 49 stays, 50 and -50 move
    // one day, 150 moves two.
    const QList<std::pair<double, int>> steps{{49, 0}, {50, 1}, {100, 1}, {149, 1}, {150, 2}, {-50, -1}, {-120, -1}};
    for (const auto& [x, days] : steps) {
        // A new store for each step, so no earlier move counts.
        auto store = block(100);
        store.send(TF::UpdatePosition{x, 0});
        EXPECT_EQ(store->dayOffset, days) << x;
        EXPECT_EQ(store->timeXPosition, 50 + 100 * days) << x;
    }
}

TEST_F(TaskBlockTest, ADropWithoutAMoveWritesNothingAndAClickSelectsOnlyTheTask)
{
    SharedKey::selectedEvents().set({"e1"});
    SharedKey::selectedTasks().set({"other", "more"});
    auto store = block();
    store.send(TF::TaskTapped{});
    EXPECT_TRUE(SharedKey::selectedEvents()->isEmpty());
    EXPECT_EQ(SharedKey::selectedTasks()->join(',').toStdString(), "t");
    store.send(TF::PerformDrop{});
    // Gives a write time to happen, since there is nothing to wait for when none is expected.
    arch::drainEventLoop();
    EXPECT_EQ(saves, 0);
    // Back to where it started: still saved, times unchanged.
    store.send(TF::UpdatePosition{0, 40});
    store.send(TF::UpdatePosition{0, 0});
    store.send(TF::PerformDrop{});
    // The times end as they began, so saves cannot show this write; hadChanges does.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask("t")->hadChanges; }));
    EXPECT_EQ(stored(), "2025-03-05 09:10 - 2025-03-05 10:10");
}
