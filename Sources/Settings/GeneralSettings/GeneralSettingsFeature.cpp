/*
 * Turns the two display switches into binding actions on shared values and leaves their handling
 * to the generic binding reducer. body() lists that reducer first, then reduce(), which adds no
 * effect of its own.
 */
#include "Settings/GeneralSettings/GeneralSettingsFeature.h"

#include "Settings/SharedBinding.h"

VEL_ACTION_MEMBERS(GeneralSettingsFeature)
bool GeneralSettingsFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(GeneralSettingsFeature::State)

arch::BindingAction<GeneralSettingsFeature::State> GeneralSettingsFeature::setShowPet(bool on)
{
    return settings::sharedBinding(QStringLiteral("showPet"), &State::showPet, on);
}

arch::BindingAction<GeneralSettingsFeature::State> GeneralSettingsFeature::setShowDaySummary(bool on)
{
    return settings::sharedBinding(QStringLiteral("showDaySummary"), &State::showDaySummary, on);
}

arch::Effect<GeneralSettingsFeature::Action> GeneralSettingsFeature::reduce(State&, const Action& action)
{
    using E = arch::Effect<Action>;
    // Another alternative in VEL_ACTION needs its own branch here, or the visit does not compile.
    return std::visit(arch::Overloaded{
                          [&](const arch::BindingAction<State>&) { return E::none(); },
                      },
                      action);
}

arch::Reducer<GeneralSettingsFeature::State, GeneralSettingsFeature::Action> GeneralSettingsFeature::body()
{
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &GeneralSettingsFeature::reduce});
}
