/*
 * Fills the week of 2 March 2025 before a test opens the page. Calendars, events and the selected
 * date go into the shared keys only, while the tasks go through the database as well, so a test
 * can read them back from there.
 */
#include "PlannerViewFixture.h"

namespace PlannerViewTests {

void PlannerViewTest::SetUp()
{
    SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>(
        {UserCalendar(AccessRole::owner, "3E95FF", "home", "Home", CalendarSource::appleCalendar()),
         UserCalendar(AccessRole::owner, "FE3131", "work", "Work", CalendarSource::googleCalendar("me@example.com")),
         UserCalendar(AccessRole::owner, "888888", "hidden", "Hidden",
                      CalendarSource::googleCalendar("me@example.com"))}));
    calendars().update("hidden", [](UserCalendar& c) { c.isVisible = false; });
    // All-day events end at the midnight after their last day: a2 covers 5 March and ends at 00:00
    // on the 6th.
    QList<Event> events{
        event("e1", "Stand-up", at(2025, 3, 5, 9), at(2025, 3, 5, 9, 30), "#3E95FF"),
        event("e2", "Design review", at(2025, 3, 5, 10), at(2025, 3, 5, 11, 30), "#FE3131", "work"),
        event("e3", "Lunch with Ana", at(2025, 3, 5, 12), at(2025, 3, 5, 13), "#34C759"),
        event("e4", "Planning", at(2025, 3, 3, 14), at(2025, 3, 3, 15, 30), "#AF52DE", "work"),
        event("e5", "Dentist", at(2025, 3, 6, 8, 30), at(2025, 3, 6, 9, 15), "#FF9500"),
        event("e6", "Workshop", at(2025, 3, 7, 13), at(2025, 3, 7, 17), "#3E95FF"),
        event("e7", "Hidden thing", at(2025, 3, 5, 15), at(2025, 3, 5, 16), "#888888", "hidden"),
        event("a1", "Conference", at(2025, 3, 4), at(2025, 3, 6), "#5AC8FA", "home", true),
        event("a2", "Mum's birthday", at(2025, 3, 5), at(2025, 3, 6), "#FF2D55", "home", true),
    };
    SharedKey::allEvents().set(arch::IdentifiedArray<Event>(events));
    // t3 has a day but no time, which puts it in the side panel; t1 and t2 are timed.
    TaskDo untimed = Build::task("t3");
    untimed.title = "Call the plumber";
    untimed.startDate = at(2025, 3, 5);
    storeTasks({timedTask("t1", "Write the report", at(2025, 3, 5, 10, 30), 90),
                timedTask("t2", "Pay invoices", at(2025, 3, 4, 16)), untimed});
    SharedKey::selectedDate().set(now);
}

} // namespace PlannerViewTests
