/*
 * Tests how a dragged task is re-ordered, moved to another section or scheduled on the planner. A
 * drag is described by shared keys (dragged tasks, destination, direction, planner date and
 * position), and the drop action reads them, so they must be set before it is sent and be empty
 * afterwards. Results are compared both in the shared task list and in tasks read back from the
 * database. The last test feeds mime data to the delegate, the step that fills in the destination
 * and direction.
 */
#include "TaskTestSupport.h"

#include "Tasks/TaskDropDelegate.h"

#include <QMimeData>

using namespace TaskTest;

namespace {

class TaskDropTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // Project P holds sections S and T, and Q holds only E. No test places a task in E at
        // first, so it serves as the empty target.
        wait(db->addProject(Build::project("P")));
        wait(db->addProject(Build::project("Q")));
        wait(db->addSection(Build::section("S", "P")));
        wait(db->addSection(Build::section("T", "P", 1)));
        wait(db->addSection(Build::section("E", "Q")));
    }

    // Drags `dragged` over the row of `destination` and releases it there;
    // returns when the drag has ended.
    void drop(const QString& dragged, const QString& destination, DragDirection direction)
    {
        const auto tasks = SharedKey::allTasks().value();
        // Null when the destination is a section. The pointer leads into the local list above,
        // which therefore has to stay alive until the row store is built.
        const TaskDo* row = tasks.byId(destination);
        // A section has no task row: any row's store sends the drop.
        auto store = rowStore(row ? *row : *tasks.byId(dragged));
        SharedKey::draggedTasks().set({dragged});
        TaskFeature::taskDropDestinationKey().set(destination);
        TaskFeature::dragDirectionKey().set(direction);
        store.send(TaskFeature::PerformDrop{});
        // The emptied drag key marks the end of the drop. A failed ASSERT returns from this helper
        // only, so the calling test continues.
        ASSERT_TRUE(TestSupport::waitUntil([] { return SharedKey::draggedTasks()->isEmpty(); }));
        EXPECT_TRUE(TaskFeature::taskDropDestinationKey()->isEmpty());
        EXPECT_EQ(*SharedKey::selectedTasks(), QStringList{dragged});
    }
};

TEST_F(TaskDropTest, EveryMoveLeavesBothSectionsDenseAndTheStoreAgrees)
{
    using Sections = QMap<QString, QStringList>;
    // The expected map lists only sections that hold tasks: T and E exist in the abcd cases too
    // but are left out.
    struct Case {
        const char* name;
        QList<TaskDo> tasks;
        QString dragged, destination;
        DragDirection direction;
        Sections expected;
    };
    const QList<TaskDo> abcd{placed("A", "S", 0), placed("B", "S", 1), placed("C", "S", 2), placed("D", "S", 3)};
    const QList<TaskDo> twoSections{placed("S0", "S", 0), placed("S1", "S", 1), placed("S2", "S", 2),
                                    placed("P0", "T", 0), placed("P1", "T", 1), placed("P2", "T", 2)};
    // The direction top places the task above the destination, down places it below, and a drop on
    // a section puts it first. Taking A out of A B C D and dropping it below C gives B C A D. The
    // later cases start from gaps (0, 5, 9) or shared indexes; there B and C both have 1 and must
    // keep their order, so D above B gives A D B C.
    const Case cases[] = {
        {"up within a section", abcd, "D", "B", DragDirection::top, {{"S", {"A", "D", "B", "C"}}}},
        {"down within a section", abcd, "A", "C", DragDirection::down, {{"S", {"B", "C", "A", "D"}}}},
        {"down onto the next one, above it", abcd, "B", "C", DragDirection::top, {{"S", {"A", "B", "C", "D"}}}},
        {"to the first place", abcd, "C", "A", DragDirection::top, {{"S", {"C", "A", "B", "D"}}}},
        {"to the last place", abcd, "A", "D", DragDirection::down, {{"S", {"B", "C", "D", "A"}}}},
        {"across sections, below", twoSections, "S1", "P1", DragDirection::down,
         {{"S", {"S0", "S2"}}, {"T", {"P0", "P1", "S1", "P2"}}}},
        {"across sections, above", twoSections, "S1", "P1", DragDirection::top,
         {{"S", {"S0", "S2"}}, {"T", {"P0", "S1", "P1", "P2"}}}},
        {"across sections to the very end", twoSections, "S0", "P2", DragDirection::down,
         {{"S", {"S1", "S2"}}, {"T", {"P0", "P1", "P2", "S0"}}}},
        {"onto a section", twoSections, "S2", "T", DragDirection::none,
         {{"S", {"S0", "S1"}}, {"T", {"S2", "P0", "P1", "P2"}}}},
        {"into an empty section of another project", twoSections, "S1", "E", DragDirection::none,
         {{"S", {"S0", "S2"}}, {"T", {"P0", "P1", "P2"}}, {"E", {"S1"}}}},
        {"onto its own section", abcd, "C", "S", DragDirection::none, {{"S", {"C", "A", "B", "D"}}}},
        {"gaps in the indexes", {placed("A", "S", 0), placed("B", "S", 5), placed("C", "S", 9)}, "A", "B",
         DragDirection::down, {{"S", {"B", "A", "C"}}}},
        {"duplicate indexes", {placed("A", "S", 0), placed("B", "S", 1), placed("C", "S", 1), placed("D", "S", 2)},
         "D", "B", DragDirection::top, {{"S", {"A", "D", "B", "C"}}}},
        {"duplicates moved down", {placed("A", "S", 1), placed("B", "S", 1), placed("C", "S", 1)}, "A", "C",
         DragDirection::down, {{"S", {"B", "C", "A"}}}},
        {"onto itself", abcd, "B", "B", DragDirection::down, {{"S", {"A", "B", "C", "D"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the same IDs and compare the number of tasks, so leftovers of the
        // previous case have to go first.
        wait(db->removeAll<SDSchemaV1::SDTaskDo>());
        store(c.tasks);
        drop(c.dragged, c.destination, c.direction);

        const QList<TaskDo> shown = SharedKey::allTasks()->toList();
        EXPECT_EQ(shown.size(), c.tasks.size()) << "nothing lost";
        EXPECT_TRUE(dense(shown));
        // Both lists are checked, because a move that is right on screen but not saved would
        // return in the old order at the next start.
        const QList<TaskDo> stored = reopened();
        EXPECT_TRUE(dense(stored));
        EXPECT_EQ(sections(stored), c.expected);
        EXPECT_EQ(sections(shown), c.expected);
        for (const TaskDo& task : stored) // a move between sections keeps the project
            EXPECT_EQ(task.projectID, "P") << qPrintable(task.id);
    }
}

TEST_F(TaskDropTest, APlannerDropSchedulesOneHourWithTimesAndClearsItsKeys)
{
    TaskDo task = placed("A", "S", 0);
    // Set to false so that the true expected after the drop can only come from the drop itself.
    task.endDateIncludesTime = false;
    store({task, placed("B", "S", 1)});
    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    // The 15:00 must not survive: the position of 600 minutes gives 10:00. Clocks go forward that
    // night in New York, so adding 600 minutes to midnight would give 11:00 there; the time has to
    // be set as wall-clock time.
    const QDateTime day(QDate(2026, 3, 8), QTime(15, 0), calendar.timeZone); // a DST day in New York
    SharedKey::plannerDropDate().set(Date::fromQDateTime(day));
    SharedKey::plannerDropPosition().set(600);

    drop("A", "B", DragDirection::down);

    const TaskDo stored = *wait(db->fetchTask("A"));
    EXPECT_EQ(stored.startDate->toQDateTime(calendar.timeZone), QDateTime(QDate(2026, 3, 8), QTime(10, 0), calendar.timeZone));
    EXPECT_EQ(stored.endDate->timeIntervalSince(*stored.startDate), 3600);
    EXPECT_TRUE(stored.startDateIncludesTime);
    EXPECT_TRUE(stored.endDateIncludesTime);
    // A planner drop does not re-order: A keeps index 0 although B was given as the destination
    // with the direction down.
    EXPECT_EQ(stored.index, 0);
    EXPECT_FALSE(SharedKey::plannerDropDate()->has_value());
    EXPECT_FALSE(SharedKey::plannerDropPosition()->has_value());

    // The next drop is a re-order again, not a planner drop.
    drop("A", "B", DragDirection::down);
    // Had the planner keys been left set, this same drop would schedule A again and leave the
    // order at A, B.
    EXPECT_EQ(sections(reopened()), (QMap<QString, QStringList>{{"S", {"B", "A"}}}));
}

TEST_F(TaskDropTest, ADragThatEndsAnywhereElseLeavesNoKeysBehind)
{
    store({placed("A", "S", 0), placed("B", "S", 1)});
    auto a = rowStore(SharedKey::allTasks()->at(0));
    auto b = rowStore(SharedKey::allTasks()->at(1));
    // Starts the drag on A and moves it over B, so the keys are filled by the actions and not by
    // hand.
    a.send(TaskFeature::OnDrag{QPointF(0, 0)});
    b.send(TaskFeature::DropEntered{QPointF(3, 40)});
    SharedKey::plannerDropPosition().set(60);
    // The value does not matter here; the test only asks whether the key is emptied.
    SharedKey::plannerDropDate().set(Date(0));
    ASSERT_EQ(*TaskFeature::taskDropDestinationKey(), "B");

    // Leaving row B: it is no longer the target.
    TaskDropDelegate(b).dropExited();
    EXPECT_TRUE(TaskFeature::taskDropDestinationKey()->isEmpty());

    // Released outside any row.
    TaskFeature::clearDragKeys();
    EXPECT_TRUE(SharedKey::draggedTasks()->isEmpty());
    EXPECT_FALSE(SharedKey::plannerDropPosition()->has_value());
    EXPECT_FALSE(SharedKey::plannerDropDate()->has_value());
}

TEST_F(TaskDropTest, TheDelegateRefusesDataWithNoTaskAndReportsOnlyKnownTasks)
{
    store({placed("A", "S", 0), placed("B", "S", 1)});
    auto b = rowStore(SharedKey::allTasks()->at(1));
    const TaskDropDelegate delegate(b);

    // The text is the ID of a real task, so the refusal must come from the mime type and not from
    // an unknown ID.
    QMimeData foreign;
    foreign.setText("A");
    QMimeData empty;
    // The right type with no content: having the format is not enough to perform a drop.
    empty.setData(TaskDropDelegate::mimeType(), QByteArray());
    EXPECT_FALSE(delegate.performDrop(&foreign));
    EXPECT_FALSE(delegate.performDrop(&empty));
    EXPECT_FALSE(delegate.canAccept(&foreign));

    std::unique_ptr<QMimeData> unknown(TaskDropDelegate::mimeData("Z"));
    // Accepting and reporting are separate: data of the right type is accepted while hovering, but
    // an ID with no task behind it must not set a destination.
    EXPECT_TRUE(delegate.dropUpdated(unknown.get(), QPointF(0, 30)));
    EXPECT_TRUE(TaskFeature::taskDropDestinationKey()->isEmpty()) << "no task Z";

    std::unique_ptr<QMimeData> known(TaskDropDelegate::mimeData("A"));
    EXPECT_EQ(TaskDropDelegate::taskIDs(known.get()), QStringList{"A"});
    delegate.dropEntered(known.get(), QPointF(0, 30));
    EXPECT_EQ(*TaskFeature::taskDropDestinationKey(), "B");
    EXPECT_EQ(*TaskFeature::dragDirectionKey(), DragDirection::down);

    // Over the dragged row itself nothing is reported.
    SharedKey::draggedTasks().set({"B"});
    // Emptied first, since "B" is still there from the call above and would hide whether the next
    // one reported anything.
    TaskFeature::taskDropDestinationKey().set(QString());
    delegate.dropEntered(known.get(), QPointF(0, 90));
    EXPECT_TRUE(TaskFeature::taskDropDestinationKey()->isEmpty());
    // The key is shared beyond this test, so the drag set up by hand is removed again.
    SharedKey::draggedTasks().set({});
}

} // namespace
