#include "TimedBlocksFixture.h"

#include <gtest/gtest.h>

using namespace PlannerTest;
using F = PlannerFeature;
using namespace TimedBlocksViewTests;

namespace {

TEST_F(TimedBlocksViewTest, TheWeekShowsEventsAndTasksSideBySideAndInvitationsDashed)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    TimedDayBlocks* wednesday = blocks(3);
    ASSERT_TRUE(wednesday);
    // Interviews (the longest), Design review and the report share 10:00, side by side; the call at
    // 11:00 takes the lane the report leaves then. No block covers another.
    QMap<QString, std::pair<int, int>> lanes;
    for (const auto& b : wednesday->eventBlocks())
        lanes.insert(b.store->id, {b.store->sameStartHourCount, b.store->sameStartHourIndex});
    for (const auto& b : wednesday->taskBlocks())
        lanes.insert(b.store->id, {b.store->sameStartHourCount, b.store->sameStartHourIndex});
    EXPECT_EQ(lanes.value("e3"), std::make_pair(3, 0));
    EXPECT_EQ(lanes.value("e2"), std::make_pair(3, 1));
    EXPECT_EQ(lanes.value("t1"), std::make_pair(3, 2));
    EXPECT_EQ(lanes.value("e4"), std::make_pair(3, 2));
    // The night train from Tuesday 22:00 shows its part on each day: to 24:00, and from 00:00 to 01:00.
    EXPECT_EQ(lanes.value("late"), std::make_pair(1, 0));
    const QRectF tuesdayPart = rectOf(2, "late");
    const QRectF wednesdayPart = rectOf(3, "late");
    EXPECT_NEAR(tuesdayPart.top(), PlannerGeometry::minuteY(22 * 60, 60) + 1, 1);
    EXPECT_NEAR(tuesdayPart.height(), 118, 0.5);
    EXPECT_NEAR(wednesdayPart.top(), PlannerGeometry::minuteY(0, 60) + 1, 1);
    EXPECT_NEAR(wednesdayPart.height(), 58, 0.5);
    const QRectF review = rectOf(3, "e2");
    const QRectF interviews = rectOf(3, "e3");
    const QRectF report = rectOf(3, "t1");
    const QRectF call = rectOf(3, "e4");
    EXPECT_LT(interviews.right(), review.left());
    EXPECT_LT(review.right(), report.left());
    for (const QRectF& other : {review, interviews, report})
        EXPECT_FALSE(call.intersects(other));
    EXPECT_LE(call.right(), grid()->columnRect(3).right());
    EXPECT_EQ(review.top(), interviews.top());
    EXPECT_NEAR(review.top(), PlannerGeometry::minuteY(600, 60) + 1, 1);
    EXPECT_NEAR(review.height(), 88, 0.5);

    // Each block is an accessible child, found by name.
    auto* accessible = QAccessible::queryAccessibleInterface(grid());
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessible->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains("Offsite invitation"));
    EXPECT_TRUE(names.contains("Write the report"));

    // The strips: the two-day retreat on Thursday and Friday, not on Saturday.
    const auto strips = view->weekBoard()->findChildren<AllDayEventsView*>();
    QMap<QString, QStringList> titles;
    for (AllDayEventsView* strip : strips)
        titles.insert(strip->objectName(), strip->shownTitles());
    QStringList retreatDays;
    for (AllDayEventsView* strip : strips)
        if (strip->shownTitles().contains("Retreat"))
            retreatDays << strip->store()->date.toQDateTime(newYork()).toString("ddd");
    retreatDays.sort();
    EXPECT_EQ(retreatDays.join(',').toStdString(), "Fri,Thu");
    scrollTo(PlannerGeometry::minuteY(8 * 60, 60));
    screenshots(view.get(), "planner-blocks-week");

    // An untitled event is named as it is drawn.
    SharedKey::allEvents().withLock(
        [](arch::IdentifiedArray<Event>& all) { all.update("inv", [](Event& e) { e.title.clear(); }); });
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (int i = 0; i < accessible->childCount(); ++i)
            if (accessible->child(i)->text(QAccessible::Name) == "New Event")
                return true;
        return false;
    }));
}

TEST_F(TimedBlocksViewTest, TheDayLayoutShowsTheBlocksAndTheAllDayStrip)
{
    open(PlannerLayout::day);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->dayPager() && view->dayPager()->page(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 1; }));
    // Wednesday's five and the part of Tuesday's night train after midnight.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return blocks(0)->eventBlocks().size() == 6; }));
    QScrollArea* scroll = view->dayPager()->page()->findChild<QScrollArea*>();
    if (scroll)
        scroll->verticalScrollBar()->setValue(int(PlannerGeometry::minuteY(8 * 60, 60)));
    screenshots(view.get(), "planner-blocks-day");
}

TEST_F(TimedBlocksViewTest, AClickSelectsABlockAndADragOfAnEventCarriesItsIdNotALink)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    const QRectF review = rectOf(3, "e2");
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, review.center().toPoint());
    EXPECT_EQ(SharedKey::selectedEvents()->join(',').toStdString(), "e2");
    const QRectF report = rectOf(3, "t1");
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, (report.center() + QPointF(10, 0)).toPoint());
    EXPECT_EQ(SharedKey::selectedTasks()->join(',').toStdString(), "t1");
    EXPECT_TRUE(SharedKey::selectedEvents()->isEmpty());

    const QPoint from = rectOf(3, "e2").center().toPoint();
    QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(grid(), from + QPoint(0, 30));
    QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 30));
    // The id, where on the block it was grabbed, and no link.
    ASSERT_EQ(draggedData.size(), 3);
    EXPECT_EQ(draggedData[0].toStdString(), PlannerDayEventsDropDelegate::eventMimeType().toStdString() + "=e2");
    EXPECT_TRUE(draggedData[1].startsWith("application/x-velbin-event-grab-minutes=")) << draggedData[1].toStdString();
    EXPECT_EQ(draggedData[2].toStdString(), "no urls");
    EXPECT_EQ(SharedKey::draggedEvents()->join(',').toStdString(), "e2");
}

TEST_F(TimedBlocksViewTest, AnEdgeDragOnTheGridResizesALocalEventAndAMoveDragMovesATask)
{
    SharedKey::allEvents().set({});
    writeEvent(root, "home", "standup", "Stand-up", "20250305T090000", "20250305T100000");
    loadDay(at(2025, 3, 5));
    const Event local = SharedKey::allEvents()->first();
    SharedKey::allCalendars().withLock([&](arch::IdentifiedArray<UserCalendar>& all) {
        all.set(UserCalendar(AccessRole::owner, "3E95FF", local.calendarID, "Home", CalendarSource::appleCalendar()));
    });
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7 && !blocks(3)->eventBlocks().empty(); }));
    const QRectF block = rectOf(3, local.id);
    const QPoint bottom(int(block.center().x()), int(block.bottom()) - 1);
    QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, bottom);
    for (int dy : {5, 12, 20, 31})
        QTest::mouseMove(grid(), bottom + QPoint(0, dy));
    QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, bottom + QPoint(0, 31));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedEvent(local.eventID)->endDate == at(2025, 3, 5, 10, 30); }));
    EXPECT_EQ(storedEvent(local.eventID)->startDate, at(2025, 3, 5, 9));

    // The report, 10:00 on Wednesday, taken a quarter hour down and one column on.
    const QRectF report = rectOf(3, "t1");
    const double column = grid()->columnRect(3).width();
    const QPoint start = (report.center() + QPointF(10, 0)).toPoint();
    QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(grid(), start + QPoint(20, 8));
    QTest::mouseMove(grid(), start + QPoint(int(column), 16));
    QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, start + QPoint(int(column), 16));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto t = storedTask("t1");
        return t && t->startDate == at(2025, 3, 6, 10, 15);
    }));
    EXPECT_EQ(*storedTask("t1")->endDate, at(2025, 3, 6, 11, 15));
}

// Delete on the block the keyboard is on deletes it as its editor's delete row does: the task goes
// to Deleted; the grid keeps the focus.
TEST_F(TimedBlocksViewTest, DeleteOnABlockDeletesItAsItsEditorDoes)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    grid()->setFocus(Qt::TabFocusReason);
    // To the report: Wednesday's part of the night train, then down in time.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down})
        QTest::keyClick(grid(), key);
    ASSERT_TRUE(grid()->keyItem());
    ASSERT_EQ(grid()->keyItem()->id, "t1");
    QTest::keyClick(grid(), Qt::Key_Delete);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask("t1")->projectID == "deleted"; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto& items = grid()->column(3).blocks->items();
        return std::none_of(items.cbegin(), items.cend(), [](const auto& item) { return item.id == "t1"; });
    })) << "the deleted task stays on the grid";
    EXPECT_EQ(storedTask("t2")->projectID, BlockTest::task("t2", now, now).projectID) << "only the chosen task";
}

// From the keyboard: the grid is a Tab stop, the arrows go from block to block (in
// time within a day, to the nearest in time across days) without turning the week,
// Return opens the block as a click does, and assistive tools follow the focus.
TEST_F(TimedBlocksViewTest, TheArrowsMoveBetweenBlocksAndReturnOpensOne)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_TRUE(grid()->focusPolicy() & Qt::TabFocus);
    grid()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid()->hasFocus());
    const Date weekStart = SharedKey::displayStartDate().value();
    auto keyItem = [&] {
        const auto item = grid()->keyItem();
        return item ? std::to_string(item->column) + "/" + item->id.toStdString() : std::string("(none)");
    };
    EXPECT_EQ(keyItem(), "2/late") << "the first block of the week";

    const struct {
        Qt::Key key;
        const char* item;
    } steps[] = {
        {Qt::Key_Right, "3/late"}, // the night train's part on Wednesday
        {Qt::Key_Down, "3/e1"},    {Qt::Key_Down, "3/e3"}, {Qt::Key_Down, "3/e2"}, {Qt::Key_Down, "3/t1"},
        {Qt::Key_Down, "3/e4"},    {Qt::Key_Right, "4/dec"}, {Qt::Key_Left, "3/e4"}, // 11:00 on both days
        {Qt::Key_Up, "3/t1"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(keyItem(), step.item);
    }
    EXPECT_TRUE(SharedKey::displayStartDate().value() == weekStart) << "the arrows stayed in the grid";

    auto* accessible = QAccessible::queryAccessibleInterface(grid());
    QStringList focused;
    for (int i = 0; i < accessible->childCount(); ++i)
        if (accessible->child(i)->state().focused)
            focused << accessible->child(i)->text(QAccessible::Name);
    EXPECT_EQ(focused, QStringList{"Write the report"});

    QTest::keyClick(grid(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedTasks().value() == QStringList{"t1"}; }));
    grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid(), Qt::Key_Right);
    QTest::keyClick(grid(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedEvents().value() == QStringList{"dec"}; }));
}

} // namespace

// A write of one timed task lays out again only the columns of the days it leaves and reaches:
// after each, every column shows what laying out the whole week again shows.
TEST_F(TimedBlocksViewTest, ATaskWrittenElsewhereLeavesAndReachesItsDaysAsAWholeLayoutWould)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    using Shown = QList<std::tuple<QString, qreal, qreal, qreal, qreal>>;
    const auto shown = [&] {
        QList<Shown> columns;
        for (int c = 0; c < grid()->columnCount(); ++c) {
            Shown items;
            for (const auto& item : grid()->column(c).blocks->items())
                items.append({item.id, item.rect.left(), item.rect.top(), item.rect.width(), item.rect.height()});
            std::sort(items.begin(), items.end());
            columns.append(items);
        }
        return columns;
    };
    const auto daysOf = [&](const QString& id) {
        QList<int> days;
        for (int c = 0; c < grid()->columnCount(); ++c)
            for (const auto& item : grid()->column(c).blocks->items())
                if (item.id == id)
                    days.append(c);
        return days;
    };
    struct Edit {
        const char* name;
        std::function<void(TaskDo&)> change;
        QList<int> days; // the columns showing t1 afterwards (Sunday is 0)
    };
    const Edit edits[] = {
        {"later on its day, beside the review", [](TaskDo& t) { t.startDate = at(2025, 3, 5, 11); t.endDate = at(2025, 3, 5, 12); }, {3}},
        {"to Friday", [](TaskDo& t) { t.startDate = at(2025, 3, 7, 15); t.endDate = at(2025, 3, 7, 16); }, {5}},
        // A task is a block only within one day.
        {"across Monday's midnight", [](TaskDo& t) { t.startDate = at(2025, 3, 3, 23); t.endDate = at(2025, 3, 4, 1); }, {}},
        {"to Monday evening", [](TaskDo& t) { t.endDate = at(2025, 3, 3, 23, 45); }, {1}},
        {"to a deleted project", [](TaskDo& t) { t.projectID = "deleted"; }, {}},
        {"without a time of day", [](TaskDo& t) { t.startDateIncludesTime = false; }, {}},
        {"back at Wednesday 10:00", [](TaskDo& t) { t.startDateIncludesTime = true; t.projectID = "inbox"; t.startDate = at(2025, 3, 5, 10); t.endDate = at(2025, 3, 5, 11); }, {3}},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& all) { all.update("t1", edit.change); });
        QApplication::processEvents();
        const QList<Shown> after = shown();
        grid()->relayout();
        EXPECT_EQ(after, shown()) << "a column kept blocks a whole layout moves";
        EXPECT_EQ(daysOf("t1"), edit.days);
    }
}

// A write lays out the blocks of its day again: those that come out as they were keep their stores
// (and what runs in them), the task written and the blocks it pushes aside start from their new state.
TEST_F(TimedBlocksViewTest, AWriteKeepsTheStoresOfTheBlocksOfItsDayThatItLeavesAsTheyWere)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7 && !blocks(3)->taskBlocks().empty(); }));
    struct Held {
        std::vector<arch::Store<EventFeature>> events;
        std::vector<arch::Store<PlannerTaskFeature>> tasks;
    };
    // Copies hold the stores alive, so a new store cannot take an old one's place.
    const auto hold = [&] {
        Held held;
        for (const auto& block : blocks(3)->eventBlocks())
            held.events.push_back(block.store);
        for (const auto& block : blocks(3)->taskBlocks())
            held.tasks.push_back(block.store);
        return held;
    };
    // Each block now: kept (the same store as before) or new, and whether its state is as before.
    const auto compare = [&](const Held& before, int& kept, int& renewed) {
        kept = renewed = 0;
        auto check = [&](const auto& now, const auto& old) {
            for (const auto& block : now) {
                const auto match = std::find_if(old.begin(), old.end(), [&](const auto& store) {
                    return store.state().id == block.store.state().id;
                });
                if (match == old.end()) {
                    ++renewed;
                    continue;
                }
                const bool same = &match->state() == &block.store.state();
                EXPECT_EQ(same, match->state() == block.store.state()) << block.store.state().id.toStdString();
                same ? ++kept : ++renewed;
            }
        };
        check(blocks(3)->eventBlocks(), before.events);
        check(blocks(3)->taskBlocks(), before.tasks);
    };
    int kept = 0, renewed = 0;

    // The report, Wednesday 10:00, dragged a quarter hour down its day.
    Held before = hold();
    const QRectF report = rectOf(3, "t1");
    const QPoint start = (report.center() + QPointF(10, 0)).toPoint();
    QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(grid(), start + QPoint(0, 8));
    QTest::mouseMove(grid(), start + QPoint(0, 16));
    QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 16));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (const auto& block : blocks(3)->taskBlocks())
            if (block.store.state().id == "t1")
                return block.store.state().task.startDate == at(2025, 3, 5, 10, 15);
        return false;
    }));
    compare(before, kept, renewed);
    EXPECT_GE(kept, 3) << "the stand-up, the night train and the invitation stand apart from the report";
    EXPECT_GE(renewed, 1);

    // Retitled elsewhere: only its own block starts again.
    before = hold();
    SharedKey::allTasks().withLock([](arch::IdentifiedArray<TaskDo>& all) {
        all.update("t1", [](TaskDo& t) { t.title = "Send the report"; });
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (const auto& block : blocks(3)->taskBlocks())
            if (block.store.state().id == "t1")
                return block.store.state().task.title == "Send the report";
        return false;
    }));
    compare(before, kept, renewed);
    EXPECT_EQ(renewed, 1);
    EXPECT_EQ(kept, int(blocks(3)->eventBlocks().size() + blocks(3)->taskBlocks().size()) - 1);
}
