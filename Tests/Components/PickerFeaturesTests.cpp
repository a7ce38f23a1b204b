/*
 * Checks the logic behind the date, time and recurrence pickers without showing a widget. Features
 * run in a TestStore: each action is sent with a closure that edits the state into what the action
 * should leave behind, follow-up actions are received in order, and finish() ends the sequence.
 * Grids, time lists and text parsing are called directly, mostly with tables of input and expected
 * result. Dates are made with at() and read back with local() and hm() in one test zone, and many
 * expected values depend on its clock changes on 8 March and 1 November 2026.
 */
#include "Arch/TestStore.h"
#include "Components/DatePicker/DatePickerFeature.h"
#include "Components/DatePicker/DaySelection.h"
#include "Components/DatePicker/PickerCalendar.h"
#include "Components/RecurrencePicker/RecurrenceSelectionFeature.h"
#include "Components/TimeFields/TimeInput.h"
#include "Components/TimePicker/TimePickerFeature.h"
#include "PickerTestSupport.h"

#include <gtest/gtest.h>

using namespace PickerTest;
using DP = DatePickerFeature;

namespace {

// The chosen day also serves as both ends of the range. Each end gets its own Shared object, so a
// test can move one and leave the other.
DP::State pickerOn(Date selected)
{
    return DP::State(selected, arch::Shared<Date>(selected), arch::Shared<Date>(selected));
}

// ---- date picker feature ----

TEST(DatePickerFeature, TheTitleFollowsTheMonthShownAndAChosenDayShowsItsMonthAgain)
{
    arch::TestStore<DP> store(pickerOn(at(2025, 12, 10, 9, 5)));
    store.send(DP::OnAppear{}, [](DP::State& s) { s.monthTitle = QStringLiteral("December 2025"); });
    // The steps add up, so after twelve the offset is 12. Up to the eleventh the expected title
    // comes from DP::monthTitle itself; the twelfth is written out, which pins the change of year
    // to a fixed text.
    for (int i = 1; i <= 12; ++i) {
        store.send(DP::AddToMonthDifference{1}, [i](DP::State& s) {
            s.currentMonthDifference = i;
            s.monthTitle = i == 12 ? QStringLiteral("December 2026") : DP::monthTitle(s);
        });
    }
    // The grid sends the day's start; the title waits for the grid's next drawing.
    store.send(DP::DateSelected{at(2026, 3, 4)}, [](DP::State& s) {
        // Choosing a day sets the offset back to 0, as months are counted from the selected date.
        // The closure leaves monthTitle alone, so it still reads "December 2026" after this
        // action.
        s.selectedDate = at(2026, 3, 4);
        s.currentMonthDifference = 0;
    });
    // The binding stores the text exactly as given, with the comma the grid uses. The feature's
    // own titles have no comma, as the next step shows.
    store.send(VEL_BINDING(DP::State, monthTitle, QStringLiteral("March, 2026")),
               [](DP::State& s) { s.monthTitle = QStringLiteral("March, 2026"); });
    // The offset now counts from March, the newly selected month, so -1 gives February 2026 and
    // not November.
    store.send(DP::AddToMonthDifference{-1}, [](DP::State& s) {
        s.currentMonthDifference = -1;
        s.monthTitle = QStringLiteral("February 2026");
    });
    store.finish();

    // The 31st moved by a month falls back to the last day of February.
    DP::State january = pickerOn(at(2024, 1, 31, 12));
    january.currentMonthDifference = 1;
    EXPECT_EQ(DP::monthTitle(january), QStringLiteral("February 2024"));
    // An offset far beyond any date gives an empty title instead of overflowing.
    january.currentMonthDifference = std::numeric_limits<qint64>::max();
    EXPECT_EQ(DP::monthTitle(january), QString());
}

TEST(DatePickerFeature, StartTimeTextOfTheDateAndOfATypedText)
{
    arch::TestStore<DP> store(pickerOn(at(2026, 2, 3, 9, 5)));
    store.send(DP::CheckForSelectedDate{}, [](DP::State& s) { s.startTimeString = QStringLiteral("09:05"); });
    // Selecting a date leaves startTimeString at "09:05"; the text follows only when
    // CheckForSelectedDate is sent.
    store.send(DP::DateSelected{at(2026, 2, 3, 17, 30)}, [](DP::State& s) { s.selectedDate = at(2026, 2, 3, 17, 30); });
    store.send(DP::CheckForSelectedDate{}, [](DP::State& s) { s.startTimeString = QStringLiteral("17:30"); });
    // Typing keeps the raw text, spaces and all. Only UpdateStartTimeString rewrites it as
    // "14:30", so the field does not change under the user's hands.
    store.send(VEL_BINDING(DP::State, startTimeString, QStringLiteral(" 14 : 30 h")),
               [](DP::State& s) { s.startTimeString = QStringLiteral(" 14 : 30 h"); });
    store.send(DP::UpdateStartTimeString{}, [](DP::State& s) { s.startTimeString = QStringLiteral("14:30"); });
    store.finish();

    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    // A bare hour gets zero minutes and two digits, so "9" becomes "09:00". Hours above 23,
    // minutes above 59 and text that is no time all give the word "Invalid", never an empty
    // string.
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"9:05", "09:05"}, {"09:05", "09:05"}, {" 14 : 30 h", "14:30"}, {"23:59", "23:59"}, {"9", "09:00"},
        {"0", "00:00"},    {"24", "Invalid"},  {"25:00", "Invalid"},    {"", "Invalid"},     {"abc", "Invalid"},
        {"12:60", "Invalid"}, {"nine", "Invalid"},
    };
    // The typed text is added to the failure message, because all rows share one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(DP::normalizedStartTime(QString::fromUtf8(c.typed), calendar), QString::fromUtf8(c.expected))
            << c.typed;
}

TEST(DatePickerFeature, TheClearButtonTellsTheEmbeddingFeatureAndStoresItsHover)
{
    arch::TestStore<DP> store(pickerOn(at(2026, 2, 3)));
    store.send(DP::ClearButtonAction{ClearButton::UpdateIsHovering{true}},
               [](DP::State& s) { s.clearButtonState->isHovering = true; });
    // No closure is passed: the click changes no state here and shows only as the
    // ClearButtonTapped that must be received next. The time is switched off by a separate action.
    store.send(DP::ClearButtonAction{ClearButton::ButtonClicked{}});
    store.receive(DP::ClearButtonTapped{});
    store.send(DP::ClearTimeButtonTapped{}, [](DP::State& s) { s.includeTimeSelected = false; });
    store.finish();

    // Without the button's state a click still reaches the embedding feature.
    DP::State bare = pickerOn(at(2026, 2, 3));
    bare.clearButtonState.reset();
    // Switched on so that the clearing below has a visible change to make.
    bare.includeTimeSelected = true;
    arch::TestStore<DP> without(bare);
    // With no button state there is nowhere to store the hover, so the action must leave the state
    // as it is.
    without.send(DP::ClearButtonAction{ClearButton::UpdateIsHovering{true}});
    without.send(DP::ClearButtonAction{ClearButton::ButtonClicked{}});
    without.receive(DP::ClearButtonTapped{});
    without.send(DP::ClearTimeButtonTapped{}, [](DP::State& s) { s.includeTimeSelected = false; });
    without.finish();
}

TEST(DatePickerFeature, StatesDifferingOnlyInASharedRangeDateAreUnequal)
{
    // The two states hold different Shared objects with equal dates, so the first check shows that
    // they are compared by value and not by identity.
    DP::State a = pickerOn(at(2026, 2, 3));
    DP::State b = pickerOn(at(2026, 2, 3));
    EXPECT_EQ(a, b);
    b.selectedEndDate.set(at(2026, 2, 9));
    EXPECT_NE(a, b);
    // The new range starts at the provider's current date, not at the date passed in. Comparing
    // the two needs a provider that gives the same date on each call.
    EXPECT_EQ(DP::State::withNewRange(at(2026, 2, 3)).selectedStartDate.value(),
              arch::dependency<arch::DateProvider>()());
}

// ---- month grid ----

TEST(MonthGrid, SixWeeksFromTheSundayBeforeTheFirstForMonthsStartingOnEachWeekday)
{
    // The three parts of a grid add up to 42 cells. For February 2026 that is 7 leading, 28 own
    // and 7 trailing days; for August 2026 it is 6, 31 and 5.
    const struct {
        int year, month;
        // Runs from 1 to 7 and is never 0: a month that starts on a Sunday shows the whole week
        // before it, so the first of the month is never in the first cell.
        int leading;    // days of the month before
        int length;     // days of the month shown
        const char* title;
        const char* next; // the short name on the first of the next month
    } cases[] = {
        {2026, 2, 7, 28, "February, 2026", "MAR"},  // a Sunday: the whole previous week first
        {2026, 6, 1, 30, "June, 2026", "JUL"},      // Monday
        {2026, 9, 2, 30, "September, 2026", "OCT"}, // Tuesday
        {2026, 4, 3, 30, "April, 2026", "MAY"},     // Wednesday
        {2026, 1, 4, 31, "January, 2026", "FEB"},   // Thursday
        {2026, 5, 5, 31, "May, 2026", "JUN"},       // Friday
        {2026, 8, 6, 31, "August, 2026", "SEP"},    // Saturday: 6 before, 5 after
        {2024, 2, 4, 29, "February, 2024", "MAR"},  // leap February
        {2025, 12, 1, 31, "December, 2025", "JAN"}, // into the next year
        {2026, 3, 0 + 7, 31, "March, 2026", "APR"}, // a Sunday, and the clocks change on the 8th
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The grid is built from the 15th at 10:00, so it has to find the first of the month and
        // midnight by itself.
        const MonthGrid grid = MonthGrid::build(pickerOn(at(c.year, c.month, 15, 10)), arch::dependency<arch::CalendarProvider>());
        // Fatal on failure, because the loop below reads all 42 cells by index.
        ASSERT_EQ(grid.days.size(), 42);
        EXPECT_EQ(grid.title, QString::fromUtf8(c.title));
        const QDate first(c.year, c.month, 1);
        EXPECT_EQ(local(grid.days.first().date).date(), first.addDays(-c.leading));
        EXPECT_EQ(local(grid.days.first().date).date().dayOfWeek(), Qt::Sunday);
        QStringList marked;
        for (int i = 0; i < 42; ++i) {
            const QDateTime day = local(grid.days.at(i).date);
            // Cell i is i - leading days from the first. In February 2026 cell 0 is 25 January and
            // cell 7 is 1 February.
            EXPECT_EQ(day.date(), first.addDays(i - c.leading)) << i;
            // Each cell must start at local midnight. In March 2026, adding 24 hours at a time
            // would land on 01:00 from the 9th on, so the days have to be counted on the calendar.
            EXPECT_EQ(day.time(), QTime(0, 0)) << i;
            if (grid.days.at(i).monthAbbreviation)
                marked << QString::number(i) + u'=' + *grid.days.at(i).monthAbbreviation;
        }
        // Exactly two cells carry a month name: the first of the shown month and the first of the
        // next. February 2026 gives "7=FEB" and "35=MAR"; a name on any other cell would lengthen
        // the list.
        EXPECT_EQ(marked, (QStringList{QString::number(c.leading) + u'=' + first.toString(QStringLiteral("MMM")).toUpper(),
                                       QString::number(c.leading + c.length) + u'=' + QString::fromUtf8(c.next)}));
    }
}

TEST(MonthGrid, BrowsingAcrossTheYearEndKeepsTheSelectedDayMarkedWhereItIsShown)
{
    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    // The time of 18:00 differs from the cells' midnight, so the selected cell must be found by
    // day and not by equal instants.
    DP::State state = pickerOn(at(2025, 12, 30, 18));
    state.appearance = DatePickerAppearance::light;
    // The state is captured by reference and the grid rebuilt on each call, so later changes to
    // the offset take effect. Returning a list also exposes a day marked twice.
    auto selectedIndexes = [&] {
        QList<int> found;
        const MonthGrid grid = MonthGrid::build(state, calendar);
        for (int i = 0; i < grid.days.size(); ++i)
            if (grid.days.at(i).isSelected)
                found << i;
        return found;
    };
    // December 2025 starts on a Monday: the 30th is index 30.
    EXPECT_EQ(selectedIndexes(), QList<int>{30});
    const MonthGrid december = MonthGrid::build(state, calendar);
    // The selected cell takes the opposite appearance, dark in a light picker, while its neighbour
    // keeps the picker's own.
    EXPECT_EQ(december.days.at(30).appearance, DatePickerAppearance::dark);
    EXPECT_EQ(december.days.at(29).appearance, DatePickerAppearance::light);
    // January 2026 (Thursday first): the 30th is a leading day, index 2.
    state.currentMonthDifference = 1;
    EXPECT_EQ(MonthGrid::build(state, calendar).title, QStringLiteral("January, 2026"));
    // The grid starts on Sunday 28 December, so the 30th is two cells later. A selected day stays
    // marked even when it belongs to the month before the one shown.
    EXPECT_EQ(selectedIndexes(), QList<int>{2});
    // February 2026 shows none of December.
    state.currentMonthDifference = 2;
    EXPECT_TRUE(selectedIndexes().isEmpty());
    // Twelve months on: December 2026, whose grid does not reach the 30th of 2025.
    state.currentMonthDifference = 12;
    EXPECT_EQ(MonthGrid::build(state, calendar).title, QStringLiteral("December, 2026"));
    // This grid has a 30 December of its own, at index 31. Matching only day and month would mark
    // it, so the year has to count too.
    EXPECT_TRUE(selectedIndexes().isEmpty());
    state.currentMonthDifference = -11;
    EXPECT_EQ(MonthGrid::build(state, calendar).title, QStringLiteral("January, 2025"));
}

TEST(MonthGrid, WeeksBeginOnSundayWhateverTheFirstWeekday)
{
    // Only the locale and the first weekday vary; the zone stays the same. 1 June 2026 is a
    // Monday, so a grid that followed a first weekday of 2 would not begin on Sunday 31 May.
    for (const auto& [locale, firstWeekday] : {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), 1},
                                               std::pair{QLocale(QLocale::English, QLocale::UnitedKingdom), 2},
                                               std::pair{QLocale(QLocale::German, QLocale::Germany), 2}}) {
        arch::CalendarValue calendar{zone(), locale, firstWeekday};
        const MonthGrid grid = MonthGrid::build(pickerOn(at(2026, 6, 10)), calendar);
        ASSERT_EQ(grid.days.size(), 42);
        EXPECT_EQ(local(grid.days.first().date).date(), QDate(2026, 5, 31)) << locale.name().toStdString();
    }
}

// ---- time picker ----

TEST(TimePickerFeature, HoverTapAndModeChange)
{
    using TP = TimePickerFeature;
    arch::TestStore<TP> store(TP::State{std::nullopt, at(2026, 2, 3, 10), false, at(2026, 2, 3, 9)});
    store.send(TP::TimeButtonHovered{true, at(2026, 2, 3, 11)},
               [](TP::State& s) { s.highlightedDate = at(2026, 2, 3, 11); });
    // Leaving any row clears the highlight.
    store.send(TP::TimeButtonHovered{false, at(2026, 2, 3, 12)}, [](TP::State& s) { s.highlightedDate.reset(); });
    store.send(TP::TimeButtonTapped{at(2026, 2, 3, 14)}, [](TP::State& s) { s.selectedDate = at(2026, 2, 3, 14); });
    // A second tap on the same time has no closure: the selection stays and is not toggled off.
    store.send(TP::TimeButtonTapped{at(2026, 2, 3, 14)});
    // Mode and start change together, and the time already selected is kept.
    store.send(TP::UpdateForEndTime{true, at(2026, 2, 3, 9, 10)}, [](TP::State& s) {
        s.isForEndTime = true;
        s.startDate = at(2026, 2, 3, 9, 10);
    });
    store.finish();
}

TEST(TimePickerFeature, TheDayListAroundMidnightAndAcrossClockChanges)
{
    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    auto titles = [&](const QList<Date>& dates) {
        QStringList out;
        for (Date d : dates)
            out << hm(d);
        return out;
    };
    // An ordinary day: 96 quarter hours of the start's own day.
    const QList<Date> day = TimePickerFeature::timeOptions({std::nullopt, std::nullopt, false, at(2026, 2, 3, 16, 40)},
                                                           calendar);
    // Four entries an hour for 24 hours. The start of 16:40 picks only the day; it neither shifts
    // the list off the quarter hours nor cuts its beginning.
    ASSERT_EQ(day.size(), 96);
    EXPECT_EQ(day.first(), at(2026, 2, 3, 0, 0));
    EXPECT_EQ(day.last(), at(2026, 2, 3, 23, 45));
    // Late in the evening still lists that day, not the next.
    EXPECT_EQ(TimePickerFeature::timeOptions({std::nullopt, std::nullopt, false, at(2026, 2, 3, 23, 59)}, calendar), day);

    // 8 March 2026: 02:00 to 03:00 does not exist; each time is listed once.
    const QList<Date> spring = TimePickerFeature::timeOptions({std::nullopt, std::nullopt, false, at(2026, 3, 8, 12)},
                                                              calendar);
    // The day has only 23 hours, and 23 * 4 = 92.
    EXPECT_EQ(spring.size(), 92);
    // Index 6 is 01:30 at four entries an hour, so the slice spans the missing hour.
    EXPECT_EQ(titles(spring).mid(6, 4), (QStringList{"01:30", "01:45", "03:00", "03:15"}));
    EXPECT_EQ(spring.at(8).timeIntervalSince(spring.at(7)), 15 * 60); // 01:45 EST to 03:00 EDT
    // 1 November 2026: 01:00 to 02:00 happens twice; the first one is listed.
    const QList<Date> autumn = TimePickerFeature::timeOptions({std::nullopt, std::nullopt, false, at(2026, 11, 1, 12)},
                                                              calendar);
    // The day really lasts 25 hours, or 100 quarters, but the repeated hour is listed once and the
    // count stays at 96.
    ASSERT_EQ(autumn.size(), 96);
    EXPECT_EQ(titles(autumn).mid(4, 5), (QStringList{"01:00", "01:15", "01:30", "01:45", "02:00"}));
    // An offset of -4 hours is daylight time, which marks this as the first 01:00; the second
    // would be at -5.
    EXPECT_EQ(local(autumn.at(4)).offsetFromUtc(), -4 * 3600);
    // From the first 01:45 to 02:00 there are 15 minutes plus the 60 of the repeated hour that is
    // left out.
    EXPECT_EQ(autumn.at(8).timeIntervalSince(autumn.at(7)), 75 * 60);
    // Strictly rising instants rule out both duplicates and a step back at the clock change.
    for (qsizetype i = 1; i < autumn.size(); ++i)
        EXPECT_LT(autumn.at(i - 1), autumn.at(i));
}

TEST(TimePickerFeature, TheEndListFollowsTheStartPastMidnightWithItsDurations)
{
    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    const Date start = at(2026, 2, 3, 9, 10);
    const QList<Date> ends = TimePickerFeature::timeOptions({std::nullopt, std::nullopt, true, start}, calendar);
    // The list starts 15 minutes after the start and stops before a full day: 95 * 15 minutes is
    // 23h45m, which from 09:10 ends at 08:55 the next day. Unlike the day list, it keeps the
    // start's odd minutes.
    ASSERT_EQ(ends.size(), 95);
    EXPECT_EQ(ends.first(), at(2026, 2, 3, 9, 25));
    EXPECT_EQ(ends.last(), at(2026, 2, 4, 8, 55));
    EXPECT_FALSE(ends.contains(start));
    EXPECT_EQ(TimePickerFeature::durationText(start, ends.first()), QStringLiteral("15m"));
    // Entry i lies (i + 1) * 15 minutes after the start, so index 3 is 60 minutes, index 4 is 75
    // and index 8 is 135.
    EXPECT_EQ(TimePickerFeature::durationText(start, ends.at(3)), QStringLiteral("1h"));
    EXPECT_EQ(TimePickerFeature::durationText(start, ends.at(4)), QStringLiteral("1h15m"));
    EXPECT_EQ(TimePickerFeature::durationText(start, ends.at(8)), QStringLiteral("2h15m"));
    EXPECT_EQ(TimePickerFeature::durationText(start, ends.last()), QStringLiteral("23h45m"));

    // From 23:30 the list crosses midnight at once.
    const QList<Date> late =
        TimePickerFeature::timeOptions({std::nullopt, std::nullopt, true, at(2026, 2, 3, 23, 30)}, calendar);
    EXPECT_EQ(late.at(1), at(2026, 2, 4, 0, 0));
    EXPECT_EQ(TimePickerFeature::durationText(at(2026, 2, 3, 23, 30), late.at(1)), QStringLiteral("30m"));
    // Across the spring change the steps stay 15 real minutes: 01:45 then 03:00.
    const QList<Date> spring =
        TimePickerFeature::timeOptions({std::nullopt, std::nullopt, true, at(2026, 3, 8, 1, 30)}, calendar);
    // The count is still 95 on the short day, since an end list is stepped in elapsed time and not
    // by the clock face.
    ASSERT_EQ(spring.size(), 95);
    EXPECT_EQ(hm(spring.at(0)), QStringLiteral("01:45"));
    EXPECT_EQ(hm(spring.at(1)), QStringLiteral("03:00"));
    // The clock moves from 01:30 to 03:00, but only 30 minutes pass, and the duration text gives
    // the time passed.
    EXPECT_EQ(TimePickerFeature::durationText(at(2026, 3, 8, 1, 30), spring.at(1)), QStringLiteral("30m"));

    // Seconds are cut off, not rounded: 59.9 gives "0m" and 3659 gives "1h". A part that is zero
    // is left out, except that a duration without hours always shows its minutes.
    const struct {
        double seconds;
        const char* text;
    } durations[] = {{0, "0m"}, {59.9, "0m"}, {60, "1m"}, {2700, "45m"}, {3600, "1h"}, {3659, "1h"},
                     {3660, "1h1m"}, {7200, "2h"}, {85500, "23h45m"}};
    for (const auto& d : durations)
        EXPECT_EQ(TimePickerFeature::durationText(Date(0), Date(d.seconds)), QString::fromUtf8(d.text)) << d.seconds;
}

// ---- recurrence picker ----

TEST(RecurrenceSelectionFeature, ChoicesTheirTextsAndTheMarkedRow)
{
    using RF = RecurrenceSelectionFeature;
    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    // 5 March 2024 is a Tuesday, which supplies the weekday, the ordinal and the month in the
    // subtitles below.
    const std::optional<Date> tuesday = at(2024, 3, 5, 10);
    const struct {
        const char* key;
        const char* title;
        std::optional<QString> subtitle;
    } rows[] = {
        {"Daily", "Every day", std::nullopt},
        {"Weekly", "Every week", QStringLiteral("On Tuesday")},
        {"Monthly", "Every month", QStringLiteral("On the 5th")},
        {"Yearly", "Every year", QStringLiteral("On March 5th")},
    };
    RF::State state(std::nullopt, tuesday);
    // The rows leave out "Custom...", although the state's list of intervals ends with it.
    EXPECT_EQ(RF::rowIntervals(state), (QStringList{"Daily", "Weekly", "Monthly", "Yearly"}));
    EXPECT_EQ(state.intervals.last(), QStringLiteral("Custom..."));
    for (const auto& row : rows) {
        EXPECT_EQ(RF::title(QString::fromUtf8(row.key)), QString::fromUtf8(row.title));
        EXPECT_EQ(RF::subtitle(QString::fromUtf8(row.key), tuesday, calendar), row.subtitle) << row.key;
        // Without a date there is nothing to name, so no interval has a subtitle.
        EXPECT_EQ(RF::subtitle(QString::fromUtf8(row.key), std::nullopt, calendar), std::nullopt);
    }
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3, while 21, 22 and 31 follow their
    // last digit. January has 31 days, so each of these dates exists.
    for (const auto& [day, ordinal] : {std::pair{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {11, "11th"}, {12, "12th"},
                                      {13, "13th"}, {21, "21st"}, {22, "22nd"}, {31, "31st"}})
        EXPECT_EQ(RF::subtitle(QStringLiteral("Monthly"), at(2024, 1, day), calendar),
                  QStringLiteral("On the ") + QString::fromUtf8(ordinal));

    // The comparison ignores case, so an interval stored in lower case still marks its row. An
    // empty selection marks none.
    EXPECT_TRUE(RF::isSelected(QStringLiteral("Monthly"), QStringLiteral("monthly")));
    EXPECT_FALSE(RF::isSelected(QStringLiteral("Monthly"), QString()));
    EXPECT_FALSE(RF::isSelected(QStringLiteral("Weekly"), QStringLiteral("Custom...")));

    arch::TestStore<RF> store(RF::State(QStringLiteral("Weekly"), tuesday));
    store.send(RF::IntervalButtonTapped{QStringLiteral("Yearly")},
               [](RF::State& s) { s.selectedInterval = QStringLiteral("Yearly"); });
    store.send(RF::IntervalButtonTapped{QStringLiteral("Yearly")}); // again: the same state
    store.finish();
}

// ---- typed times ----

TEST(TimeInput, AcceptedAndRefusedTexts)
{
    using HM = TimeInput::HourMinute;
    // Minutes need exactly two digits, and a bare hour means the full hour. A suffix works only on
    // a bare hour: pm adds 12 except to 12 itself, and 12am is 0. "13pm" is refused, and so is
    // "-3pm", although adding 12 would bring it into range. The twenty-digit number must be
    // refused, not wrapped into a valid hour.
    const struct {
        const char* text;
        std::optional<HM> time;
    } cases[] = {
        {"09:30", HM{9, 30}},   {"9:30", HM{9, 30}},    {"00:00", HM{0, 0}},    {"23:59", HM{23, 59}},
        {"9", HM{9, 0}},        {"09", HM{9, 0}},       {"+9", HM{9, 0}},       {"0", HM{0, 0}},
        {"23", HM{23, 0}},      {" 10:30", HM{10, 30}}, {"10:30\n", HM{10, 30}}, {"\t7 ", HM{7, 0}},
        {"9pm", HM{21, 0}},     {"9 pm", HM{21, 0}},    {"9PM", HM{21, 0}},     {"12am", HM{0, 0}},
        {"12pm", HM{12, 0}},    {"13am", HM{13, 0}},    {"11 P M", std::nullopt}, {"0am", HM{0, 0}},
        // refused
        {"24", std::nullopt},   {"24:00", std::nullopt}, {"930", std::nullopt}, {"9:30pm", std::nullopt},
        {"13pm", std::nullopt}, {"-3pm", std::nullopt},  {"-1", std::nullopt},  {"9:5", std::nullopt},
        {"09:60", std::nullopt}, {"9h30", std::nullopt}, {"", std::nullopt},    {"   ", std::nullopt},
        {"abc", std::nullopt},  {"am", std::nullopt},    {"99999999999999999999pm", std::nullopt},
        {"9.30", std::nullopt}, {"٩", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeInput::readTime(QString::fromUtf8(c.text)), c.time) << c.text;
}

TEST(TimeInput, AnEndLiesOnTheStartsDayOrTheNextUnlessALaterDayWasChosen)
{
    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    // While the end is on the start's day or the next, the result is the first typed time after
    // the start: from 22:00, typing 23:00 stays on that day and 01:00 goes to the next. With an
    // end further away its day is kept and only the time changes.
    const struct {
        const char* name;
        Date start, end;
        TimeInput::HourMinute typed;
        Date expected;
    } cases[] = {
        {"after the start, same day", at(2026, 2, 2, 22), at(2026, 2, 2, 23), {23, 30}, at(2026, 2, 2, 23, 30)},
        {"past midnight", at(2026, 2, 2, 22), at(2026, 2, 2, 23), {1, 0}, at(2026, 2, 3, 1, 0)},
        {"the start's time: a whole day", at(2026, 2, 2, 22), at(2026, 2, 2, 23), {22, 0}, at(2026, 2, 3, 22, 0)},
        // The end already past midnight: the typed time is not moved a second day.
        {"end on the next day", at(2026, 2, 2, 22), at(2026, 2, 3, 1), {2, 0}, at(2026, 2, 3, 2, 0)},
        {"end on the next day, back before midnight", at(2026, 2, 2, 22), at(2026, 2, 3, 1), {23, 0},
         at(2026, 2, 2, 23, 0)},
        // An event the user spread over days keeps its end's day.
        {"a chosen later day", at(2026, 2, 2, 9), at(2026, 2, 4, 10), {11, 0}, at(2026, 2, 4, 11, 0)},
        {"a chosen later day, earlier time", at(2026, 2, 2, 9), at(2026, 2, 4, 10), {8, 0}, at(2026, 2, 4, 8, 0)},
        // 02:30 on 8 March does not exist: the next time that does.
        {"into the spring gap", at(2026, 3, 7, 22), at(2026, 3, 7, 23), {2, 30}, at(2026, 3, 8, 3, 0)},
    };
    for (const auto& c : cases) {
        const std::optional<Date> placed = TimeInput::placeEnd(c.typed, c.start, c.end, calendar);
        // Checked first because the lines below dereference the result.
        ASSERT_TRUE(placed) << c.name;
        EXPECT_EQ(local(*placed).toString(Qt::ISODate), local(c.expected).toString(Qt::ISODate)) << c.name;
        // Holds for every row: a typed time equal to the start's moves a whole day on instead of
        // giving an empty event.
        EXPECT_GT(*placed, c.start) << c.name;
    }
    // A start is placed on its own day; on 1 November 01:30 is its first occurrence.
    EXPECT_EQ(TimeInput::placeStart({1, 30}, at(2026, 11, 1, 9), calendar), at(2026, 11, 1).addingTimeInterval(5400));
    // The 5400 seconds above are one and a half hours from midnight, which reaches the first
    // 01:30. The offset confirms it, as the second would be at -5 hours.
    EXPECT_EQ(local(*TimeInput::placeStart({1, 30}, at(2026, 11, 1, 9), calendar)).offsetFromUtc(), -4 * 3600);
}

TEST(PickerCalendar, WallTimesInGapsAndOverlapsAndDayStarts)
{
    const arch::CalendarValue calendar = arch::dependency<arch::CalendarProvider>();
    // A time inside the gap moves to the first moment after it, so 02:15 gives 03:00 and not
    // 03:15.
    EXPECT_EQ(PickerCalendar::dateAt(QDate(2026, 3, 8), 2, 15, calendar), at(2026, 3, 8, 3, 0));
    EXPECT_EQ(PickerCalendar::dateAt(QDate(2026, 3, 8), 3, 0, calendar), at(2026, 3, 8, 3, 0));
    // One hour after midnight is the first 01:00; the repeated one would be 7200 seconds away.
    EXPECT_EQ(PickerCalendar::dateAt(QDate(2026, 11, 1), 1, 0, calendar)->timeIntervalSince(at(2026, 11, 1, 0, 0)), 3600);
    // Hour 24 is refused and not read as midnight of the next day.
    EXPECT_EQ(PickerCalendar::dateAt(QDate(2026, 2, 3), 24, 0, calendar), std::nullopt);
    // A zone whose clocks skip midnight: the day starts at 01:00.
    arch::CalendarValue santiago{QTimeZone("America/Santiago"), QLocale(QLocale::English, QLocale::UnitedStates), 1};
    const std::optional<Date> start = PickerCalendar::startOfDay(QDate(2026, 9, 6), santiago);
    ASSERT_TRUE(start);
    // The result is read in Santiago's own zone, since the test zone would show another clock
    // time.
    EXPECT_EQ(start->toQDateTime(santiago.timeZone).time(), QTime(1, 0));
}

} // namespace
