/*
 * Turns the picker's state into the month grid that the day cells draw: the selected date gives
 * the reference month, currentMonthDifference shifts it, and the days from a Sunday on become
 * DaySelection values.
 */
#include "Components/DatePicker/DaySelection.h"

#include "Components/DatePicker/PickerCalendar.h"

#include <QUuid>

MonthGrid MonthGrid::build(const DatePickerFeature::State& state, const arch::CalendarValue& calendar)
{
    MonthGrid grid;
    const QDate reference = PickerCalendar::day(state.selectedDate, calendar);
    const QDate monthStart(reference.year(), reference.month(), 1);
    // Clamped to ten thousand years either way, so the narrowing to int below can't overflow.
    const qint64 months = std::clamp<qint64>(state.currentMonthDifference, -12 * 10000, 12 * 10000);
    grid.shownMonth = monthStart.addMonths(int(months));
    if (!grid.shownMonth.isValid())
        return grid;
    // The last Sunday before the first of the month: a Sunday first gets the
    // whole previous week.
    const int daysToSunday = (7 - grid.shownMonth.dayOfWeek() % 7) % 7;
    // With the first on a Wednesday, dayOfWeek is 3, daysToSunday is 4 and the grid starts 4 - 7 =
    // -3 days away, on a Sunday; with the first on a Sunday it starts 7 days earlier.
    const QDate gridStart = grid.shownMonth.addDays(daysToSunday - 7);
    grid.title = calendar.locale.toString(grid.shownMonth, QStringLiteral("MMMM, yyyy"));
    grid.days.reserve(42);
    for (int i = 0; i < 42; ++i) {
        const QDate day = gridStart.addDays(i);
        const std::optional<Date> start = PickerCalendar::startOfDay(day, calendar);
        if (!start)
            continue;
        DaySelection selection;
        selection.date = *start;
        selection.isSelected = day == reference;
        selection.appearance = selection.isSelected ? DatePickerAppearance::dark : state.appearance;
        if (day.day() == 1)
            selection.monthAbbreviation = calendar.locale.toString(day, QStringLiteral("MMM")).toUpper();
        // A new id on each build makes two builds of the same day compare unequal.
        selection.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        selection.selectedEndDate = state.selectedEndDate;
        selection.selectedStartDate = state.selectedStartDate;
        grid.days.append(std::move(selection));
    }
    return grid;
}
