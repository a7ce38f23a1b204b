/*
 * Fills the shared state with a fixed set of calendars, events and tasks around Wednesday 5 March
 * 2025, and replaces the grid's drag with a recorder. Tests rely on the exact overlaps and counts
 * here, so a changed time or an added event can move lanes, keyboard steps and block counts.
 * TearDown puts a real drag back.
 */
#include "TimedBlocksFixture.h"

namespace TimedBlocksViewTests {

void TimedBlocksViewTest::SetUp()
{
    // The two Google accounts differ only in a capital letter, and the calendar list must show
    // them under separate headings.
    SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>(
        {UserCalendar(AccessRole::owner, "3E95FF", "home", "Home", CalendarSource::appleCalendar()),
         UserCalendar(AccessRole::owner, "FE3131", "work", "Work", CalendarSource::googleCalendar("me@example.com")),
         UserCalendar(AccessRole::owner, "34C759", "Team", "Team", CalendarSource::googleCalendar("Me@example.com"))}));
    Event invitation = googleEvent("inv", "Offsite invitation", at(2025, 3, 5, 14), at(2025, 3, 5, 15, 30), "#AF52DE", "work");
    invitation.attendees = {self(ResponseStatus::needsAction)};
    Event declined = googleEvent("dec", "Declined sync", at(2025, 3, 6, 11), at(2025, 3, 6, 12), "#FF9500", "work");
    declined.attendees = {self(ResponseStatus::declined)};
    Event focus = googleEvent("foc", "Focus", at(2025, 3, 6, 13), at(2025, 3, 6, 15), "#5856D6", "work");
    focus.type = EventType::focusTime;
    // The end of an all-day event is exclusive: 6 to 8 March covers Thursday and Friday.
    Event allDayInvite = googleEvent("ai", "Retreat", at(2025, 3, 6), at(2025, 3, 8), "#FF2D55", "work", true);
    allDayInvite.attendees = {self(ResponseStatus::needsAction)};
    // On Wednesday e2, e3 and the task t1 all start at 10:00 and need three lanes; e4 at 11:00
    // fits into the lane t1 leaves. The night train crosses midnight and so has a part on two
    // days.
    SharedKey::allEvents().set(arch::IdentifiedArray<Event>(QList<Event>{
        googleEvent("e1", "Stand-up", at(2025, 3, 5, 9), at(2025, 3, 5, 9, 30), "#3E95FF"),
        googleEvent("e2", "Design review", at(2025, 3, 5, 10), at(2025, 3, 5, 11, 30), "#FE3131", "work"),
        googleEvent("e3", "Interviews", at(2025, 3, 5, 10), at(2025, 3, 5, 12), "#34C759", "Team"),
        googleEvent("e4", "Nested call", at(2025, 3, 5, 11), at(2025, 3, 5, 12), "#FF9500"),
        invitation, declined, focus,
        googleEvent("late", "Night train", at(2025, 3, 4, 22), at(2025, 3, 5, 1), "#5AC8FA"),
        googleEvent("a1", "Conference", at(2025, 3, 4), at(2025, 3, 6), "#5AC8FA", "home", true),
        googleEvent("a2", "Mum's birthday", at(2025, 3, 5), at(2025, 3, 6), "#FF2D55", "home", true),
        allDayInvite,
    }));
    storeTasks({BlockTest::task("t1", at(2025, 3, 5, 10), at(2025, 3, 5, 11)),
                BlockTest::task("t2", at(2025, 3, 6, 16), at(2025, 3, 6, 17))});
    SharedKey::allTasks().withLock([](arch::IdentifiedArray<TaskDo>& all) {
        all.update("t1", [](TaskDo& t) { t.title = "Write the report"; });
        all.update("t2", [](TaskDo& t) { t.title = "Pay invoices"; });
    });
    SharedKey::selectedDate().set(now);
    SharedKey::selectedEvents().set({});
    SharedKey::selectedTasks().set({});
    // A real QDrag::exec would run its own event loop until the drop and hold up the test.
    TimedDayBlocks::setDragStarter([this](QWidget*, QMimeData* data) {
        for (const QString& format : data->formats())
            draggedData << format.toUtf8() + "=" + data->data(format);
        // Comes after the formats, so an event drag with two formats leaves three entries.
        draggedData << (data->hasUrls() ? "urls" : "no urls");
        // The starter owns the data it is given; in the real drag QDrag takes it over.
        delete data;
    });
}

void TimedBlocksViewTest::TearDown()
{
    // The recorder captures this fixture, so it must be gone before the fixture is.
    TimedDayBlocks::setDragStarter([](QWidget* source, QMimeData* data) {
        auto* drag = new QDrag(source);
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
    });
    PlannerFixture::TearDown();
}

} // namespace TimedBlocksViewTests
