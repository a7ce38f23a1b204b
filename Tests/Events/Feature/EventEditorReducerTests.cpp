// The editor's own state changes: opening, focus and side panels, the date
// picker toggle, the meeting link, hovering. No calendar is written here.
#include "EventTestSupport.h"

using namespace EventTest;

namespace {

// Has both a location and a meeting link and lasts one hour; the test for an event without them
// resets the two.
Event systemEvent()
{
    Event event;
    event.id = QStringLiteral("entry-1");
    event.eventID = QStringLiteral("home/x");
    event.calendarID = QStringLiteral("home");
    event.source = CalendarSource::appleCalendar();
    event.title = QStringLiteral("Review");
    event.startDate = at(3, 20, 10);
    event.endDate = at(3, 20, 11);
    event.location = QStringLiteral("Room 2");
    event.url = QUrl(QStringLiteral("https://acme.zoom.us/j/42"));
    return event;
}

TEST(EventEditorReducerTest, OpeningFillsTheLocationAndTheLinkFromTheEvent)
{
    Store store{F::State(systemEvent())};
    // The field strings start empty although the event has both values; the actions that follow
    // UpdateEditor fill them.
    EXPECT_TRUE(store.state().locationString.isEmpty());
    EXPECT_TRUE(store.state().urlString.isEmpty());
    store.send(F::UpdateEditor{});
    // UpdateEditor changes no state itself but sets off three actions, expected in this order; the
    // first of them changes nothing for this event.
    store.receive(F::UpdateEventFields{});
    store.receive(F::UpdateLocationString{}, [](F::State& s) { s.locationString = "Room 2"; });
    store.receive(F::UpdateVideoCall{}, [](F::State& s) {
        s.urlString = "https://acme.zoom.us/j/42";
        s.imageOnUrlField = "zoom.icon";
    });
    store.finish();
}

TEST(EventEditorReducerTest, AnEventWithoutLinkOrLocationShowsNeither)
{
    Event event = systemEvent();
    event.url.reset();
    event.location.reset();
    Store store{F::State(event)};
    // Neither action gets a change lambda, since both strings are empty already and must stay so.
    store.send(F::UpdateVideoCall{});
    store.send(F::UpdateLocationString{});
    EXPECT_FALSE(store.state().imageOnUrlField);
}

TEST(EventEditorReducerTest, TheDateButtonOpensThePickerOnTheEventsDayAndClosesItBackToNow)
{
    Store store{F::State(systemEvent())};
    // Read once before the first tap: closing must reset the picker to exactly this value, so the
    // provider has to stand still during the test.
    const Date now = arch::dependency<arch::DateProvider>()();
    store.send(F::DatePickerButtonTapped{}, [](F::State& s) {
        s.focusedField = EditorField::startDate;
        s.datePickerState = F::State::defaultDatePickerState(at(3, 20, 10));
    });
    EXPECT_EQ(store.state().datePickerState.selectedDate, at(3, 20, 10));
    // A month step changes the picker only.
    store.send(F::DatePickerAction{DatePickerFeature::AddToMonthDifference{1}}, [](F::State& s) {
        // One month on from March 2026 gives April 2026; the selected day and the event keep their
        // values.
        s.datePickerState.currentMonthDifference = 1;
        s.datePickerState.monthTitle = "April 2026";
    });
    // The second tap gives up the focus and rebuilds the picker from `now`, which also drops the
    // month step.
    store.send(F::DatePickerButtonTapped{}, [&](F::State& s) {
        s.focusedField.reset();
        s.datePickerState = F::State::defaultDatePickerState(now);
    });
    store.finish();
}

TEST(EventEditorReducerTest, FocusingTheLocationMakesAFreshSuggestionList)
{
    Store store{F::State(systemEvent())};
    store.send(F::SetFocusedField{EditorField::location}, [](F::State& s) {
        s.focusedField = EditorField::location;
        s.locationSuggestionListState = LocationSuggestionListFeature::State{};
    });
    // From here on just the focus changes: the suggestion list made above stays in the state after
    // the location loses it.
    store.send(F::CalendarFieldTapped{}, [](F::State& s) { s.focusedField = EditorField::calendarSelection; });
    store.send(F::CloseSelectors{}, [](F::State& s) { s.focusedField.reset(); });
    store.send(F::DeleteButtonHovered{true}, [](F::State& s) { s.isHoveringDelete = true; });
}

TEST(EventEditorReducerTest, StatesDifferingInThePickersMonthOrTheHoverAreNotEqual)
{
    // The test store compares whole states, so a field missing from this equality could change
    // without any test noticing.
    const F::State base(systemEvent());
    F::State month = base;
    month.datePickerState.currentMonthDifference = 2;
    F::State hover = base;
    hover.isHoveringDelete = true;
    EXPECT_FALSE(base == month);
    EXPECT_FALSE(base == hover);
    // Rules out a comparison that calls every pair unequal.
    EXPECT_TRUE(base == F::State(base));
}

} // namespace
