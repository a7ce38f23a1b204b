/*
 * Checks how the planner works out its weeks and how its reducer moves between them. The first
 * tests call the week planning directly and compare midnights as text. The others put the selected
 * date, layout or selection into shared values, build a state or store under test dependencies,
 * send actions, and read the result from both the store and the shared values. The shared values
 * come first because a new state takes its display range from the selected date. Week contents
 * arrive after an action returns, so those tests wait for the dates and drain the background work.
 */
#include "PlannerTestSupport.h"

#include "Arch/TestStore.h"
#include "Planner/PlannerFeature.h"

using namespace PlannerTest;
using F = PlannerFeature;

namespace {

// Joins the dates into one string, so a single comparison covers their number, order and times. An
// empty list gives an empty string.
std::string days(const QList<Date>& dates)
{
    QStringList out;
    for (Date d : dates)
        out << QString::fromStdString(text(d));
    return out.join(", ").toStdString();
}

TEST(PlannerWeekPlan, TheWeekFollowsTheFirstWeekday)
{
    // Weekdays count from 1 for Sunday to 7 for Saturday, and the end is the midnight that begins
    // the seventh day, not the one after it. The Wednesday is weekday 4: with first weekday 5 the
    // start lies six days back, on 27 February, and with 4 it is the day itself.
    struct Case {
        int firstWeekday;
        const char* start;
        const char* end;
    };
    // Wednesday 5 March 2025, 10:15.
    const Case cases[] = {{1, "2025-03-02 00:00", "2025-03-08 00:00"}, {2, "2025-03-03 00:00", "2025-03-09 00:00"},
                          {3, "2025-03-04 00:00", "2025-03-10 00:00"}, {4, "2025-03-05 00:00", "2025-03-11 00:00"},
                          {5, "2025-02-27 00:00", "2025-03-05 00:00"}, {6, "2025-02-28 00:00", "2025-03-06 00:00"},
                          {7, "2025-03-01 00:00", "2025-03-07 00:00"}};
    for (const Case& c : cases) {
        const auto p = PlannerWeekFeature::plan(at(2025, 3, 5, 10, 15), calendar(c.firstWeekday));
        EXPECT_EQ(text(p.weekStart), c.start) << c.firstWeekday;
        EXPECT_EQ(text(p.weekEnd), c.end) << c.firstWeekday;
        // Stops the test here on a wrong size, because first() and last() below need a filled
        // list.
        ASSERT_EQ(p.weekDates.size(), 7);
        EXPECT_EQ(text(p.weekDates.first()), c.start);
        EXPECT_EQ(text(p.weekDates.last()), c.end);
        // The neighbouring weeks must join the shown one without a gap: the previous begins 7 days
        // before its start, and the next ends 7 + 6 = 13 days after it.
        EXPECT_EQ(text(p.previousWeekDates.first()), text(PlannerGeometry::addingDays(p.weekStart, -7, calendar())));
        EXPECT_EQ(text(p.nextWeekDates.last()), text(PlannerGeometry::addingDays(p.weekStart, 13, calendar())));
        // The fetch range hangs on the week's start, not on the date passed in. With first weekday
        // 5 that is 27 February, although the date is in March.
        EXPECT_EQ(p.googleRange, CalendarFetchRange::month(p.weekStart));
    }
}

TEST(PlannerWeekPlan, DatesAreMidnightsAcrossSummerTimeAndTheNewYear)
{
    // Summer time starts on Sunday 9 March 2025 in New York.
    const auto spring = PlannerWeekFeature::plan(at(2025, 3, 12), calendar(2));
    EXPECT_EQ(days(spring.weekDates), "2025-03-10 00:00, 2025-03-11 00:00, 2025-03-12 00:00, 2025-03-13 00:00, "
                                      "2025-03-14 00:00, 2025-03-15 00:00, 2025-03-16 00:00");
    // Weeks from Saturday: the change lies inside the week.
    const auto dst = PlannerWeekFeature::plan(at(2025, 3, 10), calendar(7));
    EXPECT_EQ(text(dst.weekStart), "2025-03-08 00:00");
    // The week runs from 8 to 14 March and loses an hour on the 9th, so its first and last
    // midnights are six days less 3600 seconds apart.
    EXPECT_EQ(dst.weekEnd.timeIntervalSince(dst.weekStart), 6 * 86400 - 3600);
    // Index 1 is 9 March, the 23-hour day. Stepping by a fixed 86400 seconds would give 01:00 on
    // the 10th instead of midnight.
    EXPECT_EQ(dst.weekDates[2].timeIntervalSince(dst.weekDates[1]), 23 * 3600);
    const auto newYear = PlannerWeekFeature::plan(at(2025, 1, 2), calendar(2));
    EXPECT_EQ(text(newYear.weekStart), "2024-12-30 00:00");
    EXPECT_EQ(text(newYear.weekEnd), "2025-01-05 00:00");
    EXPECT_EQ(text(newYear.previousWeekDates.first()), "2024-12-23 00:00");
    EXPECT_EQ(text(newYear.nextWeekDates.last()), "2025-01-12 00:00");
}

class PlannerNavigation : public PlannerFixture {};

TEST_F(PlannerNavigation, PreviousNextTodayAndAPickedDateMoveTheShownDayOrWeek)
{
    using Step = std::variant<F::PreviousButtonTapped, F::NextButtonTapped, F::TodayButtonTapped, Date>;
    struct Case {
        const char* name;
        PlannerLayout layout;
        int firstWeekday;
        Date selected;
        // A plain Date stands for a date picked in the month picker; the other alternatives are
        // sent as they are.
        Step step;
        const char* expected;     // the selected date after the step
        const char* weekStart;    // the display range after it (none: unchanged)
        const char* weekEnd;
    };
    // 19:00 in New York is already midnight UTC on 1 January, so the Today cases also fail if the
    // day is worked out in UTC.
    const Date today = at(2025, 12, 31, 19, 0);
    // Month and year layouts step by seven days too. From 2 January 2025, previous gives 26
    // December 2024, whose board starts on Sunday the 22nd even though the calendar's weeks start
    // on Monday.
    const Case cases[] = {
        // A week later on the same wall clock, across the start of summer time.
        {"week next", PlannerLayout::week, 1, at(2025, 3, 5, 10, 15), F::NextButtonTapped{}, "2025-03-12 10:15",
         "2025-03-09 00:00", "2025-03-15 00:00"},
        {"week previous over a month end", PlannerLayout::week, 1, at(2025, 3, 5, 10, 15), F::PreviousButtonTapped{},
         "2025-02-26 10:15", "2025-02-23 00:00", "2025-03-01 00:00"},
        // A calendar whose weeks start on Monday: the board still takes the month picker's
        // Sunday, so the picker marks its week in one row.
        {"month next moves the board", PlannerLayout::month, 2, at(2025, 3, 5, 10, 15), F::NextButtonTapped{},
         "2025-03-12 10:15", "2025-03-09 00:00", "2025-03-15 00:00"},
        {"year previous over the new year", PlannerLayout::year, 2, at(2025, 1, 2, 9, 0), F::PreviousButtonTapped{},
         "2024-12-26 09:00", "2024-12-22 00:00", "2024-12-28 00:00"},
        {"year next over the new year", PlannerLayout::year, 2, at(2024, 12, 30, 9, 0), F::NextButtonTapped{},
         "2025-01-06 09:00", "2025-01-05 00:00", "2025-01-11 00:00"},
        // The day before a 23-hour day: the next day, not two days on.
        {"day next before summer time", PlannerLayout::day, 1, at(2025, 3, 8, 23, 30), F::NextButtonTapped{},
         "2025-03-09 23:30", nullptr, nullptr},
        {"day previous after winter time", PlannerLayout::day, 1, at(2025, 11, 3, 0, 30), F::PreviousButtonTapped{},
         "2025-11-02 00:30", nullptr, nullptr},
        {"day next over a year end", PlannerLayout::day, 1, at(2025, 12, 31, 8, 0), F::NextButtonTapped{},
         "2026-01-01 08:00", nullptr, nullptr},
        {"today in the week", PlannerLayout::week, 1, at(2025, 3, 5, 10, 15), F::TodayButtonTapped{},
         "2025-12-31 19:00", "2025-12-28 00:00", "2026-01-03 00:00"},
        {"today in the month layout moves the board", PlannerLayout::month, 1, at(2025, 3, 5), F::TodayButtonTapped{},
         "2025-12-31 19:00", "2025-12-28 00:00", "2026-01-03 00:00"},
        {"today in the day layout", PlannerLayout::day, 1, at(2025, 3, 5), F::TodayButtonTapped{},
         "2025-12-31 19:00", nullptr, nullptr},
        {"a picked date", PlannerLayout::week, 2, at(2025, 3, 5), at(2025, 8, 31, 12, 0), "2025-08-31 12:00",
         "2025-08-31 00:00", "2025-09-06 00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedKey::plannerLayout().set(c.layout);
        SharedKey::selectedDate().set(c.selected);
        auto deps = dependencies(c.firstWeekday, today);
        // Left empty so that both the state and the store are constructed inside withDependencies.
        std::optional<arch::Store<F>> store;
        arch::withDependencies(deps, [&] { store.emplace(F::State(std::nullopt, 60), deps); });
        // Read after the state has set the range and before the step, as the value that a move in
        // the day layout must leave alone.
        const Date rangeStart = *SharedKey::displayStartDate();
        // For a Date the first lambda wins over the generic one, which takes the three button
        // actions.
        std::visit(arch::Overloaded{
                       [&](Date picked) { store->send(F::DatePickerAction{DatePickerFeature::DateSelected{picked}}); },
                       [&](const auto& action) { store->send(action); },
                   },
                   c.step);
        EXPECT_EQ(text(*SharedKey::selectedDate()), c.expected);
        if (c.weekStart) {
            // A new state has no week dates, so a filled list shows that the step's week has
            // arrived.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !(*store)->plannerWeekState.weekDates.isEmpty(); }));
            EXPECT_EQ(text((*store)->plannerWeekState.day), c.expected);
            EXPECT_EQ(text(*SharedKey::displayStartDate()), c.weekStart);
            EXPECT_EQ(text(*SharedKey::displayEndDate()), c.weekEnd);
            EXPECT_EQ(text((*store)->plannerWeekState.weekDates.first()), c.weekStart);
            // Lets this case's reads end before the next pass changes the shared values and builds
            // another store.
            background->drain();
        } else {
            // The day layout has no list to wait for, so the wait is on the day itself.
            ASSERT_TRUE(TestSupport::waitUntil(
                [&] { return text((*store)->plannerDayState.day) == c.expected; }));
            EXPECT_EQ(text((*store)->plannerDayState.plannerDayEventsState.day), c.expected);
            EXPECT_EQ(*SharedKey::displayStartDate(), rangeStart);
        }
    }
}

TEST_F(PlannerNavigation, AMoveRefreshesTheShownWeekAndBothNeighboursFromTheCalendarStore)
{
    // Sunday-first weeks around Wednesday 12 March 2025: 2-8, 9-15, 16-22 March.
    writeEvent(root, "home", "before", "Before", "20250303T090000", "20250303T100000");
    writeEvent(root, "home", "shown", "Shown", "20250312T090000", "20250312T100000");
    writeEvent(root, "home", "after", "After", "20250321T090000", "20250321T100000");
    // Falls in the week of 23 March, one beyond the next neighbour, so it must stay out of the
    // result.
    writeEvent(root, "home", "later", "Later", "20250326T090000", "20250326T100000");
    SharedKey::plannerLayout().set(PlannerLayout::week);
    SharedKey::selectedDate().set(at(2025, 3, 5, 10, 15));
    auto deps = dependencies();
    std::optional<arch::Store<F>> store;
    arch::withDependencies(deps, [&] { store.emplace(F::State(std::nullopt, 60), deps); });
    store->send(F::NextButtonTapped{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !(*store)->plannerWeekState.weekDates.isEmpty(); }));
    // The shown week's dates can be there before the neighbours' events are, so the titles are
    // read only after the drain.
    ASSERT_TRUE(background->drain());
    QStringList titles;
    for (const Event& e : SharedKey::allEvents().value())
        titles << e.title;
    // The order in which the three weeks are read does not matter here; a missing or extra title
    // still changes the joined string.
    titles.sort();
    EXPECT_EQ(titles.join(" ").toStdString(), "After Before Shown");
}

TEST_F(PlannerNavigation, ANewStateShowsTheWeekOfTheSelectedDate)
{
    SharedKey::selectedDate().set(at(2025, 3, 5, 10, 15));
    // Monday-first calendar; the week is the month picker's, from Sunday.
    auto deps = dependencies(2);
    arch::withDependencies(deps, [] {
        F::State state(std::nullopt, 60);
        EXPECT_EQ(text(*SharedKey::displayStartDate()), "2025-03-02 00:00");
        EXPECT_EQ(text(*SharedKey::displayEndDate()), "2025-03-08 00:00");
        // The picker keeps a range of its own until the page appears.
        EXPECT_NE(state.datePickerState.selectedStartDate.key(), SharedKey::displayStartDate().key());
        EXPECT_EQ(state.plannerDayState.allDayEventsHeight, 20);
        // Building the state plans no week; the tests that wait for week dates rely on this.
        EXPECT_TRUE(state.plannerWeekState.weekDates.isEmpty());
    });
}

TEST_F(PlannerNavigation, SelectionOpensAndClosesTheEditorsAndTheBackgroundClearsIt)
{
    Event event;
    event.id = "E1";
    event.title = "Review";
    SharedKey::allEvents().set(arch::IdentifiedArray<Event>({event}));
    storeTasks({Build::task("A"), Build::task("B")});
    auto deps = dependencies();
    std::optional<arch::Store<F>> store;
    arch::withDependencies(deps, [&] { store.emplace(F::State(std::nullopt, 60), deps); });

    // The action carries no ids: the reducer takes them from the shared selection, which must
    // therefore be set before the send.
    SharedKey::selectedEvents().set({"E1"});
    store->send(F::OnSelectedEventsChange{});
    ASSERT_TRUE((*store)->eventEditorState);
    EXPECT_EQ((*store)->eventEditorState->event.title, "Review");
    EXPECT_TRUE((*store)->showEventEditorSheet);
    // The editor serves a single event, so a second selected id closes it.
    SharedKey::selectedEvents().set({"E1", "E2"});
    store->send(F::OnSelectedEventsChange{});
    EXPECT_FALSE((*store)->eventEditorState);
    // An id not (yet) in the event file leaves the editor as it was.
    SharedKey::selectedEvents().set({"unknown"});
    store->send(F::OnSelectedEventsChange{});
    EXPECT_FALSE((*store)->eventEditorState);

    SharedKey::selectedTasks().set({"A"});
    store->send(F::OnSelectedTasksChange{});
    ASSERT_TRUE((*store)->taskEditorState);
    EXPECT_EQ((*store)->taskEditorState->id, "A");
    SharedKey::selectedTasks().set({"B"});
    store->send(F::OnSelectedTasksChange{});
    // Going from one task straight to another keeps an editor open. The wait is on the task it
    // holds, which may follow later than the send.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (*store)->taskEditorState->task.id == "B"; }));
    EXPECT_EQ((*store)->taskEditorState->id, "B");

    // Set by hand so that the tap has a drag to clear, along with the task selection and its
    // editor.
    SharedKey::draggedEvents().set({"E1"});
    store->send(F::BackgroundTapped{});
    EXPECT_FALSE((*store)->taskEditorState);
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
    EXPECT_TRUE(SharedKey::draggedEvents()->isEmpty());
    background->drain();
}

TEST_F(PlannerNavigation, TheLayoutAndCalendarListsExcludeEachOther)
{
    auto deps = dependencies();
    std::optional<arch::TestStore<F>> store;
    arch::withDependencies(deps, [&] { store.emplace(F::State(std::nullopt, 60), deps); });
    store->send(F::SelectPlannerLayoutButtonTapped{}, [](F::State& s) { s.showPlannerLayoutSelection = true; });
    // Opening either list must close the other in the same action. Both directions are tried, each
    // starting with the other list open.
    store->send(F::CalendarSelectionButtonTapped{}, [](F::State& s) {
        s.showCalendarSelection = true;
        s.showPlannerLayoutSelection = false;
    });
    store->send(F::SelectPlannerLayoutButtonTapped{}, [](F::State& s) {
        s.showPlannerLayoutSelection = true;
        s.showCalendarSelection = false;
    });
    // Choosing a layout both stores it in the shared value and closes the list.
    store->send(F::UpdatePlannerLayout{PlannerLayout::day}, [](F::State& s) {
        s.plannerLayout.set(PlannerLayout::day);
        s.showPlannerLayoutSelection = false;
    });
    // Unchanged date: nothing moves.
    store->send(F::NewDaySelected{*SharedKey::selectedDate()});
    store->finish();
}

} // namespace
