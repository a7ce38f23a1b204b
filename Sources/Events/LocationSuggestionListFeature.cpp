/*
 * The list's own reducer answers both of its actions with no effect and leaves the state alone; a
 * chosen location passes through as an action for whoever embeds the feature.
 */
#include "Events/LocationSuggestionListFeature.h"

#include "Arch/Reducer.h"

VEL_ACTION_MEMBERS(LocationSuggestionListFeature)
bool LocationSuggestionListFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(LocationSuggestionListFeature::State)

using E = arch::Effect<LocationSuggestionListFeature::Action>;

arch::Reducer<LocationSuggestionListFeature::State, LocationSuggestionListFeature::Action>
LocationSuggestionListFeature::body()
{
    return arch::combine<State, Action>(
        {arch::bindingReducer<State, Action>(), arch::Reducer<State, Action>(&LocationSuggestionListFeature::reduce)});
}

arch::Effect<LocationSuggestionListFeature::Action> LocationSuggestionListFeature::reduce(State&, const Action& action)
{
    // The visitor needs one lambda for each alternative of the action, so adding an action in the
    // header without one here does not compile.
    return std::visit(arch::Overloaded{
                          [](const arch::BindingAction<State>&) { return E::none(); },
                          [](const LocationSelected&) { return E::none(); },
                      },
                      action);
}
