#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Settings/AppearanceFeature.h"
#include "Settings/GeneralSettings/GeneralSettingsFeature.h"
#include "Settings/ProfileFeature.h"

#include <variant>

// The settings, shown in the settings window and held by the detail column
// for the whole run: the pages that keep their state in the store.
struct SettingsFeature {
    struct State {
        AppearanceFeature::State appearanceState;
        GeneralSettingsFeature::State generalSettingsState;
        ProfileFeature::State profileState;
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(appearanceState, generalSettingsState, profileState)
    };
    struct AppearanceAction {
        AppearanceFeature::Action action;
        bool operator==(const AppearanceAction&) const = default;
    };
    struct GeneralSettingsAction {
        GeneralSettingsFeature::Action action;
        bool operator==(const GeneralSettingsAction&) const = default;
    };
    struct ProfileAction {
        ProfileFeature::Action action;
        bool operator==(const ProfileAction&) const = default;
    };
    VEL_ACTION(AppearanceAction, GeneralSettingsAction, ProfileAction);

    static arch::Reducer<State, Action> body();
};
