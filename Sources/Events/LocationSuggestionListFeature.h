#pragma once

#include "Events/StructuredLocation.h"

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Feature.h"

#include <variant>

// The suggestion list under the location field: it holds nothing; the parent
// shows it while its state exists and takes the chosen location.
struct LocationSuggestionListFeature {
    struct State {
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS()
    };
    struct LocationSelected {
        StructuredLocation location;
        bool operator==(const LocationSelected&) const = default;
    };
    VEL_ACTION(arch::BindingAction<State>, LocationSelected);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
