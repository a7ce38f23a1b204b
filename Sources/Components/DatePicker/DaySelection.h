#pragma once

#include "Components/DatePicker/DatePickerFeature.h"

#include <QList>
#include <QString>

#include <optional>

// One day of the month grid.
struct DaySelection {
    DatePickerAppearance appearance = DatePickerAppearance::dark;
    Date date; // 00:00 of the day
    QString id;
    bool isSelected = false;
    std::optional<QString> monthAbbreviation; // "JAN" on the first of a month
    arch::Shared<Date> selectedEndDate;
    arch::Shared<Date> selectedStartDate;

    bool operator==(const DaySelection&) const = default;
    VEL_FIELDS(appearance, date, id, isSelected, monthAbbreviation, selectedEndDate, selectedStartDate)
};

// The first day of the picker's weeks (1 = Sunday); week views shown beside a
// picker start their weeks on it too, so the two mark the same days.
inline constexpr int kMonthGridFirstWeekday = 1;

// The six weeks around the month the picker shows, each week Sunday to
// Saturday whatever the locale's first weekday, and the month's title.
struct MonthGrid {
    QList<DaySelection> days; // 42, in date order
    QString title;            // "MMMM, yyyy" of the month shown
    QDate shownMonth;         // its first day

    static MonthGrid build(const DatePickerFeature::State& state, const arch::CalendarValue& calendar);
};
