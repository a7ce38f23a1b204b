#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"

#include <variant>

// The planner's list of calendars to show: a click flips one calendar's
// `isVisible` in the shared calendar file, and the views that draw events
// follow it. Nothing else of the list or of the events changes.
struct CalendarSelectionFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<UserCalendar>> allCalendars = SharedKey::allCalendars();
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allCalendars)
    };
    struct ToggleCalendarVisibility {
        QString id;
        bool operator==(const ToggleCalendarVisibility&) const = default;
        VEL_FIELDS(id)
    };
    VEL_ACTION(ToggleCalendarVisibility);

    // The system store's calendars, then each account's by e-mail (plain order), each in list order.
    struct Group {
        QString heading; // empty for the system group
        QList<UserCalendar> calendars;
        bool operator==(const Group&) const = default;
    };
    static QList<Group> groups(const arch::IdentifiedArray<UserCalendar>& calendars);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
