#pragma once

#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"

#include <variant>

// The panel the planner shows beside the grid while exactly one event is
// selected: the event's title, times and calendar. It is the place of the
// event editor, which takes its state and its two planner-facing actions
// (`UpdateEditor`, `UpdateWeeks`) over when it lands.
struct PlannerEventPanelFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<UserCalendar>> allCalendars = SharedKey::allCalendars();
        QString dayId;
        Event event;
        QString id;
        arch::Shared<QStringList> selectedEvents = SharedKey::selectedEvents();

        bool operator==(const State&) const = default;
        VEL_FIELDS(allCalendars, dayId, event, id, selectedEvents)
    };
    // Reload the shown event from the shared event file.
    struct UpdateEditor {
        bool operator==(const UpdateEditor&) const = default;
    };
    // The event's times changed: the planner refreshes its weeks.
    struct UpdateWeeks {
        bool operator==(const UpdateWeeks&) const = default;
    };
    struct CloseButtonTapped {
        bool operator==(const CloseButtonTapped&) const = default;
    };
    using Action = std::variant<UpdateEditor, UpdateWeeks, CloseButtonTapped>;

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
