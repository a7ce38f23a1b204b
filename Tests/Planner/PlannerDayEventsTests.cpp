/*
 * Tests how the timed area of a day turns pointer positions into times, and how drops, drags and
 * clicks travel from there to the stored tasks and calendar files. The geometry tests call the
 * conversions alone, with fixed numbers. The delegate tests check which mime data is accepted and
 * that callbacks reach the feature's store through the event loop, which is why state is read
 * after waitUntil. The fixture tests follow one item from performDrop or a double click to its
 * stored copy. Selections, drag keys and the offered slot are shared keys outside the store, so
 * tests set them directly.
 */
#include "PlannerTestSupport.h"

#include "Arch/TestStore.h"

#include "Planner/PlannerDayEvents/PlannerDayEventsDropDelegate.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsFeature.h"
#include "Tasks/TaskDropDelegate.h"

#include <QMimeData>

using namespace PlannerTest;
using F = PlannerDayEventsFeature;

namespace {

// The hour height is 60, so one point is one minute. Clicks and drops do not round alike: a click
// at 625 centres its hour on 10:15, while a drop at 629 still gives 10:00. Numbers of one table
// cannot be reused in the other.
TEST(PlannerGeometry, ClicksDropsAndDragSlotsStayWithinTheDay)
{
    // The start is in hours, so 9.75 is 9:45. The end of the new hour limits it too: 1469 is at
    // the foot of the day and gives 23, the last start whose hour still fits.
    struct Click {
        double y;
        float start;
    };
    // 616 rounds to 10:00 and centres the hour on it; near the top the start
    // would be on the day before, near the bottom the end on the next day.
    for (const Click& c : {Click{616, 9.5f}, Click{625, 9.75f}, Click{23, 0}, Click{9, 0}, Click{0, 0},
                           Click{-40, 0}, Click{1469, 23}, Click{1400, 22.5f}})
        EXPECT_FLOAT_EQ(PlannerGeometry::doubleClickStart(c.y, 60), c.start) << c.y;

    // The minute counts from midnight. With the 10:00 line at 622.5, a y of 631 is 608.5 minutes
    // and goes to 615, while 629 is 606.5 and goes to 600. At the foot the latest start is 1440
    // less the duration, 1350 for 90 minutes; a duration of 2000 would make that negative, so it
    // stops at 0.
    struct Drop {
        double y;
        int duration;
        int minute;
    };
    // The quarter hour nearest the time under the pointer, late in the day as early (the 10:00 line
    // is at 622.5, the 22:00 line at 1342.5); an item that would run past midnight ends at it.
    for (const Drop& d : {Drop{624, 60, 600}, Drop{84, 60, 60}, Drop{629, 60, 600}, Drop{631, 60, 615},
                          Drop{1342.5, 60, 1320}, Drop{1342.5 - 7, 60, 1320}, Drop{1342.5 - 8, 30, 1305},
                          Drop{0, 60, 0}, Drop{-100, 60, 0}, Drop{1469, 60, 1380}, Drop{1469, 90, 1350},
                          Drop{1469, 2000, 0}})
        EXPECT_EQ(PlannerGeometry::dropMinute(d.y, 60, d.duration), d.minute) << d.y << " " << d.duration;
    // Larger hour labels (a larger text size) move every line down by half their growth.
    EXPECT_EQ(PlannerGeometry::dropMinute(PlannerGeometry::minuteY(22 * 60, 60, 26), 60, 60, 26), 1320);
    // A quarter hour is 22.5 points high here instead of 15, and 22:00 must still survive the way
    // to y and back. The label height is passed to minuteY alone; dropMinute uses its default.
    EXPECT_EQ(PlannerGeometry::dropMinute(PlannerGeometry::minuteY(22 * 60, 90, 13), 90, 60), 1320);

}

// The minutes are a wall-clock reading, not time elapsed since midnight. Adding 600 elapsed
// minutes to midnight would give 11:00 on the short day and 09:00 on the long one. The 15:00 in
// the date passed in has no effect; only its day counts.
TEST(PlannerGeometry, TimesOnADayKeepTheWallClockAcrossSummerTime)
{
    const auto cal = calendar();
    // 9 March 2025 has 23 hours in New York, 2 November 2025 has 25.
    EXPECT_EQ(text(PlannerGeometry::timeOnDay(at(2025, 3, 9, 15), 600, cal)), "2025-03-09 10:00");
    EXPECT_EQ(text(PlannerGeometry::timeOnDay(at(2025, 11, 2, 15), 600, cal)), "2025-11-02 10:00");
    // 1440 is the end of the day, which is the next midnight. As this day has 23 hours, 1440
    // elapsed minutes would run on to 01:00.
    EXPECT_EQ(text(PlannerGeometry::timeOnDay(at(2025, 3, 9), 1440, cal)), "2025-03-10 00:00");
    // 2:30 does not exist that night: it moves forward.
    EXPECT_EQ(text(PlannerGeometry::timeOnDay(at(2025, 3, 9), 150, cal)), "2025-03-09 03:30");
}

// An item is a kind and a QUrl, and for tasks and events the URL holds the bare id. The factories
// hand over ownership of the mime data, so the test keeps it in unique_ptr.
TEST(PlannerDayEventsDropDelegate, ReadsTasksEventsAndLinksAndRefusesEverythingElse)
{
    using Item = PlannerDayEventsDropDelegate::Item;
    std::unique_ptr<QMimeData> task(TaskDropDelegate::mimeData("T1"));
    std::unique_ptr<QMimeData> event(PlannerDayEventsDropDelegate::eventMimeData("E1"));
    QMimeData link;
    link.setUrls({QUrl("https://example.com/agenda")});
    // The same text as the task's id, but as plain text: the format decides the kind, so this must
    // not be read as a task.
    QMimeData plain;
    plain.setText("T1");
    QMimeData emptyEvent;
    // The event format is present but holds no id, so there is nothing to move.
    emptyEvent.setData(PlannerDayEventsDropDelegate::eventMimeType(), "");

    EXPECT_EQ(PlannerDayEventsDropDelegate::item(task.get()), (Item{PlannerDropKind::task, QUrl("T1")}));
    EXPECT_EQ(PlannerDayEventsDropDelegate::item(event.get()), (Item{PlannerDropKind::event, QUrl("E1")}));
    EXPECT_EQ(PlannerDayEventsDropDelegate::item(&link),
              (Item{PlannerDropKind::link, QUrl("https://example.com/agenda")}));
    EXPECT_FALSE(PlannerDayEventsDropDelegate::item(&plain));
    EXPECT_FALSE(PlannerDayEventsDropDelegate::item(&emptyEvent));
    EXPECT_FALSE(PlannerDayEventsDropDelegate::item(nullptr));
}

// The delegate clears the shared slot keys within the callback itself, but the store hears of the
// drag only once the event loop runs. The test therefore reads the keys at once and waits for the
// store.
TEST(PlannerDayEventsDropDelegate, SendsAfterTheCallbackAndClearsTheOfferedSlot)
{
    arch::Store<F> store(F::State(at(2025, 3, 5), "day"));
    PlannerDayEventsDropDelegate delegate(store);
    SharedKey::plannerDropPosition().set(585);
    SharedKey::plannerDropDate().set(at(2025, 3, 5));

    delegate.dropEntered(QPointF(10, 100));
    EXPECT_FALSE(store->isDragging); // not yet: queued on the GUI thread
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->isDragging; }));
    EXPECT_EQ(store->dragOverLocation, QPointF(10, 100));

    QMimeData foreign;
    foreign.setText("nothing of ours");
    // A refused drop returns false and must leave no trace; droppedURL is checked at the end,
    // after the event loop has run.
    EXPECT_FALSE(delegate.performDrop(&foreign, QPointF(10, 120)));

    delegate.dropExited();
    EXPECT_EQ(*SharedKey::plannerDropPosition(), std::nullopt);
    EXPECT_EQ(*SharedKey::plannerDropDate(), std::nullopt);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->isDragging; }));
    EXPECT_EQ(store->dragOverLocation, std::nullopt);
    EXPECT_EQ(store->droppedURL, std::nullopt);
}

// The members depend on their order: the store is built from day, and the delegate from the store.
// This happens while the fixture is constructed, before gtest calls SetUp.
class DayEventsDrop : public PlannerFixture {
protected:
    Date day = at(2025, 3, 5);
    arch::Store<F> store{F::State(day, "day"), dependencies()};
    PlannerDayEventsDropDelegate delegate{store};

    // Returns once the store holds this drop's location. Two drops in a row need different y
    // values, because with the same one the wait would pass on the earlier drop.
    void drop(QMimeData* data, double y)
    {
        ASSERT_TRUE(delegate.performDrop(data, QPointF(30, y)));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return store->dropLocation == QPointF(30, y); }));
    }
    // Checks without waiting, so it belongs after drop(). It applies to accepted, link and refused
    // drops alike, since each of them ends the drag.
    void expectDragKeysCleared()
    {
        EXPECT_TRUE(SharedKey::draggedTasks()->isEmpty());
        EXPECT_TRUE(SharedKey::draggedEvents()->isEmpty());
        EXPECT_EQ(*SharedKey::plannerDropPosition(), std::nullopt);
        EXPECT_EQ(*SharedKey::plannerDropDate(), std::nullopt);
        EXPECT_FALSE(store->isDragging);
        EXPECT_EQ(store->dragOverLocation, std::nullopt);
    }
};

// The task is stored once and moved three times, so only the first case starts from an all-day
// task; the later ones start from the hour the case before gave it. At 1469 the pointer is past
// minute 1440, and the start is held at 1380, or 23:00.
TEST_F(DayEventsDrop, ATaskGetsAnHourAtTheDropTimeOnThisDayEvenAtTheEdges)
{
    struct Case {
        double y;
        const char* start;
        const char* end;
    };
    // An all-day task, or one with other times, becomes a timed hour; at the
    // top it starts at midnight of this day, at the bottom it ends by midnight.
    const Case cases[] = {{608, "2025-03-05 09:45", "2025-03-05 10:45"}, // just below the 9:45 line
                          {0, "2025-03-05 00:00", "2025-03-05 01:00"},
                          {1469, "2025-03-05 23:00", "2025-03-06 00:00"}};
    TaskDo task = Build::task("T1");
    task.startDate = at(2025, 3, 1);
    task.startDateIncludesTime = false;
    storeTasks({task});
    for (const Case& c : cases) {
        SharedKey::draggedTasks().set({"T1"});
        // An offered slot that matches none of the expected starts: the time must come from the
        // drop's own y, and the key must be gone afterwards.
        SharedKey::plannerDropPosition().set(100);
        SharedKey::plannerDropDate().set(day);
        std::unique_ptr<QMimeData> data(TaskDropDelegate::mimeData("T1"));
        drop(data.get(), c.y);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            const auto t = SharedKey::allTasks()->byId("T1");
            return t && t->startDate && text(*t->startDate) == c.start;
        })) << c.y;
        const TaskDo stored = *storedTask("T1");
        EXPECT_EQ(text(*stored.startDate), c.start);
        EXPECT_EQ(text(*stored.endDate), c.end);
        EXPECT_TRUE(stored.startDateIncludesTime);
        EXPECT_TRUE(stored.endDateIncludesTime);
        expectDragKeysCleared();
    }
}

TEST_F(DayEventsDrop, AnEventKeepsItsLengthAndALinkMovesNothingWhateverIsLeftInTheDragKeys)
{
    writeEvent(root, "home", "meeting", "Review", "20250305T090000", "20250305T103000");
    writeEvent(root, "home", "other", "Lunch", "20250305T120000", "20250305T130000");
    loadDay(day);
    const auto events = SharedKey::allEvents().value();
    ASSERT_EQ(events.size(), 2);
    QString meetingID, otherID;
    // Events are told apart by title because their ids are known only after loading.
    for (const Event& e : events)
        (e.title == "Review" ? meetingID : otherID) = e.id;

    // A link from elsewhere while a stale event drag key names "Lunch".
    SharedKey::draggedEvents().set({otherID});
    QMimeData link;
    link.setUrls({QUrl("https://example.com/notes")});
    drop(&link, 624);
    EXPECT_EQ(store->droppedURL, QUrl("https://example.com/notes"));
    expectDragKeysCleared();

    // The event of this program, dropped on the 9:45 line: 90 minutes to 11:15.
    std::unique_ptr<QMimeData> data(PlannerDayEventsDropDelegate::eventMimeData(meetingID));
    drop(data.get(), 608);
    const QString identifier = SharedKey::allEvents()->byId(meetingID)->eventID;
    // The move is finished after drop() returns, so the stored event is polled. Its end and the
    // untouched lunch are read only once the new start is there.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto moved = storedEvent(identifier);
        return moved && text(moved->startDate) == "2025-03-05 09:45";
    }));
    EXPECT_EQ(text(storedEvent(identifier)->endDate), "2025-03-05 11:15");
    const QString lunch = SharedKey::allEvents()->byId(otherID)->eventID;
    EXPECT_EQ(text(storedEvent(lunch)->startDate), "2025-03-05 12:00");
    expectDragKeysCleared();
}

TEST_F(DayEventsDrop, AnEventOfAReadOnlyCalendarIsRefusedWithTheWarning)
{
    writeEvent(root, "holidays", "fixed", "Holiday", "20250305T090000", "20250305T100000");
    loadDay(day);
    const Event event = SharedKey::allEvents()->first();
    // The calendar needs the id that the loaded event carries, so the day is loaded first. The
    // reader role is what makes the drop end in a warning.
    SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>(
        {UserCalendar(AccessRole::reader, "FF0000", event.calendarID, "Holidays", CalendarSource::appleCalendar())}));
    const QByteArray before = [&] {
        QFile f(root + "/holidays/fixed.ics");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    std::unique_ptr<QMimeData> data(PlannerDayEventsDropDelegate::eventMimeData(event.id));
    drop(data.get(), 624);
    ASSERT_TRUE(SharedKey::warning()->has_value());
    EXPECT_EQ(SharedKey::warning()->value().title, LocalizedText("Error moving event"));
    // Background work is drained before the file is read again, so that a late write would show up
    // in the comparison.
    background->drain();
    QFile after(root + "/holidays/fixed.ics");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(text(storedEvent(event.eventID)->startDate), "2025-03-05 09:00");
    expectDragKeysCleared();
}

// The click at 616 centres the hour on 10:00, so it runs from 9:30 to 10:30. The new event becomes
// the only selected one, which is how the test finds its id.
TEST_F(DayEventsDrop, ADoubleClickMakesAnHourInTheDefaultCalendarAtTheClickedQuarter)
{
    SharedKey::selectedEvents().set({"earlier"});
    SharedKey::selectedTasks().set({"task"});
    store.send(F::DoubleTappedBackground{day, QPointF(30, 616)});
    EXPECT_FLOAT_EQ(store->newItemStartDate, 9.5f);
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
    // The old selection also has one entry, but "earlier" is no stored event, so the lookup below
    // fails unless the new event has replaced it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedEvents()->size() == 1; }));
    const QString id = SharedKey::selectedEvents()->first();
    const Event* created = SharedKey::allEvents()->byId(id) ? &*SharedKey::allEvents()->byId(id) : nullptr;
    ASSERT_TRUE(created);
    const Event event = *SharedKey::allEvents()->byId(id);
    EXPECT_EQ(text(event.startDate), "2025-03-05 09:30");
    EXPECT_EQ(text(event.endDate), "2025-03-05 10:30");
    EXPECT_TRUE(event.title.isEmpty());
    // Written to the writable calendar's folder.
    EXPECT_EQ(QDir(root + "/home").entryList({"*.ics"}).size(), 1);
    EXPECT_EQ(QDir(root + "/holidays").entryList({"*.ics"}).size(), 0);

    // At the very top of the day: midnight, not the evening before.
    store.send(F::DoubleTappedBackground{day, QPointF(30, 4)});
    // One event is already selected from the first click, so the size alone would pass at once;
    // the id has to change too.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedEvents()->size() == 1
                                                     && SharedKey::selectedEvents()->first() != id; }));
    const Event top = *SharedKey::allEvents()->byId(SharedKey::selectedEvents()->first());
    EXPECT_EQ(text(top.startDate), "2025-03-05 00:00");
    EXPECT_EQ(text(top.endDate), "2025-03-05 01:00");
}

// Each closure turns the state before the action into the one expected after it; a send without a
// closure expects no change.
TEST(PlannerDayEventsFeature, ClicksSelectTheDayAndClearTheSelections)
{
    SharedKey::selectedEvents().set({"E"});
    SharedKey::selectedTasks().set({"T"});
    const Date day = at(2025, 3, 5);
    arch::TestStore<F> store(F::State(day, "day"));
    // The action carries 1 January, yet the day that comes back is the state's own, 5 March.
    store.send(F::BackgroundTapped{at(2025, 1, 1)}, [](F::State& s) {
        s.isSelected = true;
        s.selectedEvents.set({});
        s.selectedTasks.set({});
    });
    store.receive(F::DaySelected{day});
    store.send(F::NewEventButtonTapped{});
    store.send(F::DragEntered{QPointF(1, 2)}, [](F::State& s) {
        s.dragOverLocation = QPointF(1, 2);
        s.isDragging = true;
    });
    store.send(F::DragUpdated{QPointF(1, 5)}, [](F::State& s) { s.dragOverLocation = QPointF(1, 5); });
    store.send(F::DragExited{}, [](F::State& s) {
        s.dragOverLocation.reset();
        s.isDragging = false;
    });
    store.finish();
}

// The id leaves out the time and the year, so the same day of two years gives the same id. It
// tells columns apart within a week, not across years.
TEST(PlannerDayEventsFeature, WeekColumnsAreNamedByDayAndMonth)
{
    arch::withDependencies([](arch::DependencyValues& d) { d.set<arch::CalendarProvider>(calendar()); }, [] {
        EXPECT_EQ(F::State::weekColumnID(at(2025, 3, 3, 15)), "planner-day-events-view-3-March");
        EXPECT_EQ(F::State::weekColumnID(at(2026, 3, 3)), "planner-day-events-view-3-March");
    });
}

} // namespace
