#pragma once

#include "Arch/Action.h"
#include "Arch/Feature.h"
#include "Components/ClearButton/ClearButton.h"
#include "VelCore/Date.h"

#include <QString>

#include <optional>
#include <variant>

// The colour scheme the embedding screen draws the picker in.
enum class DatePickerAppearance { light, dark };

// The month date picker: the chosen date, the month shown and its title, the
// start-time text of the date, and the marked range. Embedded by the task
// editor, the event editor and the planner under their `datePickerAction`
// case; they take the chosen day from `DateSelected`.
struct DatePickerFeature {
    struct State {
        DatePickerAppearance appearance = DatePickerAppearance::dark;
        std::optional<ClearButton::State> clearButtonState = ClearButton::State{};
        qint64 currentMonthDifference = 0; // months from the month of selectedDate to the one shown
        std::optional<bool> includeTimeSelected = false;
        QString monthTitle;
        bool pickerVisibility = false;
        Date selectedDate;
        // The marked range: handed in by the embedding feature, which may
        // change them at any time; the picker only reads them.
        arch::Shared<Date> selectedEndDate;
        arch::Shared<Date> selectedStartDate;
        QString startTimeString; // "HH:mm" or "Invalid"
        arch::CalendarValue calendar; // the `calendar` dependency when the state is made

        State(Date selectedDate, arch::Shared<Date> selectedEndDate, arch::Shared<Date> selectedStartDate);
        // Stand-in of a scoped store whose parent no longer holds the state.
        State() : State(Date(), arch::Shared<Date>(Date()), arch::Shared<Date>(Date())) {}
        // A range of its own: two new shared dates holding now.
        static State withNewRange(Date selectedDate);

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(appearance, clearButtonState, currentMonthDifference, includeTimeSelected, monthTitle,
                   pickerVisibility, selectedDate, selectedEndDate, selectedStartDate, startTimeString, calendar)
    };

    struct AddToMonthDifference {
        qint64 value;
        bool operator==(const AddToMonthDifference&) const = default;
        VEL_FIELDS(value)
    };
    struct ClearButtonAction {
        ClearButton::Action action;
        bool operator==(const ClearButtonAction&) const = default;
    };
    struct DateSelected {
        Date date;
        bool operator==(const DateSelected&) const = default;
        VEL_FIELDS(date)
    };
    struct CheckForSelectedDate { bool operator==(const CheckForSelectedDate&) const = default; };
    struct ClearButtonTapped { bool operator==(const ClearButtonTapped&) const = default; };
    struct ClearTimeButtonTapped { bool operator==(const ClearTimeButtonTapped&) const = default; };
    struct OnAppear { bool operator==(const OnAppear&) const = default; };
    struct UpdateStartTimeString { bool operator==(const UpdateStartTimeString&) const = default; };

    VEL_ACTION(AddToMonthDifference, arch::BindingAction<State>, ClearButtonAction, DateSelected,
               CheckForSelectedDate, ClearButtonTapped, ClearTimeButtonTapped, OnAppear,
               UpdateStartTimeString);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);

    // "MMMM yyyy" of selectedDate moved by currentMonthDifference months; empty
    // when that month cannot be formed.
    static QString monthTitle(const State& state);
    // A typed start time in the form "HH:mm", or "Invalid".
    static QString normalizedStartTime(const QString& text, const arch::CalendarValue& calendar);
};
