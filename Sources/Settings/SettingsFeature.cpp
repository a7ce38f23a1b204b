/*
 * Joins the three page reducers into one for the settings, each confined to its own member of the
 * state and its own case of the action.
 */
#include "Settings/SettingsFeature.h"

VEL_ACTION_MEMBERS(SettingsFeature)
bool SettingsFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(SettingsFeature::State)

arch::Reducer<SettingsFeature::State, SettingsFeature::Action> SettingsFeature::body()
{
    // A page with state in the store needs an entry here, or its actions reach no reducer.
    return arch::combine<State, Action>({
        arch::scope<AppearanceFeature>(&State::appearanceState, arch::caseOf<Action, AppearanceAction>()),
        arch::scope<GeneralSettingsFeature>(&State::generalSettingsState, arch::caseOf<Action, GeneralSettingsAction>()),
        arch::scope<ProfileFeature>(&State::profileState, arch::caseOf<Action, ProfileAction>()),
    });
}
