/*
 * Tests how the feature for one planner day drives its two children, the timed events and the
 * all-day events. A change of day goes through UpdateDay to SetupDay, which gives both children
 * the new date and fresh ids, and a click in the timed child comes back as a chain of actions
 * ending in NewDaySelected. The state is built inside withDependencies so that it finds the
 * calendar.
 */
#include "PlannerTestSupport.h"

#include "Arch/TestStore.h"
#include "Planner/PlannerDay/PlannerDayFeature.h"

using namespace PlannerTest;
using F = PlannerDayFeature;
using Events = PlannerDayEventsFeature;

namespace {

arch::DependencyModifier newYorkCalendar()
{
    return [](arch::DependencyValues& d) { d.set<arch::CalendarProvider>(calendar()); };
}

// Days are compared by calendar, not by time passed: 23:59 on the 5th is the same day as 9:00,
// while 00:01 on the 6th is another.
TEST(PlannerDayFeature, AnotherDayRebuildsBothChildrenAndTheSameDayChangesNothing)
{
    // An optional, so that the store can be built inside the dependency scope and used after it.
    std::optional<arch::TestStore<F>> store;
    arch::withDependencies(newYorkCalendar(), [&] {
        store.emplace(F::State(at(2025, 3, 5, 9), 20, true, 60), newYorkCalendar());
    });
    const QString firstID = store->state().plannerDayEventsState.id;
    store->send(F::UpdateDay{at(2025, 3, 5, 23, 59)});
    store->send(F::UpdateDay{at(2025, 3, 6, 0, 1)}, [](F::State& s) { s.day = at(2025, 3, 6, 0, 1); });
    store->receive(F::SetupDay{}, [](F::State& s) {
        s.plannerDayEventsState = Events::State(at(2025, 3, 6, 0, 1), "00000000-0000-0000-0000-000000000002", 10);
        s.allDayEventsState.date = at(2025, 3, 6, 0, 1);
        s.allDayEventsState.id = "00000000-0000-0000-0000-000000000003";
    });
    store->finish();
    EXPECT_NE(store->state().plannerDayEventsState.id, firstID);
    EXPECT_EQ(store->state().plannerDayEventsState.allDayEventsHeight, 10);
}

// SetupDay runs first to give the children known ids. The order of the received actions is part of
// the test: the day, then events, then tasks, then the parent's own selection.
TEST(PlannerDayFeature, ClicksInTheTimedAreaClearBothSelectionsInOrder)
{
    SharedKey::selectedEvents().set({"E"});
    SharedKey::selectedTasks().set({"T"});
    std::optional<arch::TestStore<F>> store;
    arch::withDependencies(newYorkCalendar(), [&] {
        store.emplace(F::State(at(2025, 3, 5, 9), 20, true, 60), newYorkCalendar());
    });
    store->send(F::SetupDay{}, [](F::State& s) {
        s.plannerDayEventsState = Events::State(at(2025, 3, 5, 9), "00000000-0000-0000-0000-000000000002", 10);
        s.allDayEventsState.date = at(2025, 3, 5, 9);
        s.allDayEventsState.id = "00000000-0000-0000-0000-000000000003";
    });
    const Date day = store->state().day;
    store->send(F::PlannerDayEventsAction{Events::BackgroundTapped{at(2020, 1, 1)}}, [](F::State& s) {
        s.plannerDayEventsState.isSelected = true;
        s.selectedEvents.set({});
        SharedKey::selectedTasks().set({});
    });
    store->receive(F::PlannerDayEventsAction{Events::DaySelected{day}});
    store->receive(F::PlannerDayEventsAction{Events::DeselectAllEvents{}});
    store->receive(F::PlannerDayEventsAction{Events::DeselectAllTasks{}});
    store->receive(F::NewDaySelected{day});
    store->send(F::DayAppeared{day});
    store->send(F::AllDayEventsAction{AllDayEventsFeature::OnAppear{}});
    store->finish();
}

// 9:00 in New York is 14:00 UTC in early March. The id keeps the time, so two hours of one day
// have different ids.
TEST(PlannerDayFeature, TheIdIsTheDayInUTC)
{
    arch::withDependencies(newYorkCalendar(), [] {
        EXPECT_EQ(F::State(at(2025, 3, 5, 9), 0, true, 60).id(), "2025-03-05T14:00:00Z");
        EXPECT_NE(F::State(at(2025, 3, 5, 9), 0, true, 60).id(), F::State(at(2025, 3, 5, 10), 0, true, 60).id());
    });
}

} // namespace
