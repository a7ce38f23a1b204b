/*
 * Describes the two display switches as state and actions: both fields start from shared keys
 * instead of local values, and a caller changes them by sending what setShowPet() or
 * setShowDaySummary() returns through a store that runs body().
 */
#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"

#include <variant>

// The display switches of the General page: pets and day summaries.
struct GeneralSettingsFeature {
    struct State {
        arch::Shared<bool> showPet = SharedKey::showPet();
        arch::Shared<bool> showDaySummary = SharedKey::showDaySummary();
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(showPet, showDaySummary)
    };
    VEL_ACTION(arch::BindingAction<State>);

    static arch::BindingAction<State> setShowPet(bool on);
    static arch::BindingAction<State> setShowDaySummary(bool on);

    static arch::Effect<Action> reduce(State& state, const Action& action);
    static arch::Reducer<State, Action> body();
};
