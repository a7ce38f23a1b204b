/*
 * Handles the actions of the Appearance page. The slider's value arrives as a binding action,
 * which is left to bindingReducer; the two button taps are handled in reduce(). A typography tap
 * changes the shared FontManager and saves the design's name, leaving State untouched. An icon tap
 * stores the icon's text in State and returns an effect that applies the icon.
 */
#include "Settings/AppearanceFeature.h"

#include "Settings/SharedBinding.h"
#include "Utilities/UserDefaultsManager.h"

VEL_ACTION_MEMBERS(AppearanceFeature)
bool AppearanceFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(AppearanceFeature::State)

QStringList AppearanceFeature::tickLabels()
{
    return {QStringLiteral("Small"), QStringLiteral("Default"), QStringLiteral("Large"), QStringLiteral("X-Large"),
            QStringLiteral("XX-Large")};
}

// No clamping happens here; the caller keeps the factor between minimumFactor and maximumFactor.
arch::BindingAction<AppearanceFeature::State> AppearanceFeature::setFontSizeFactor(double factor)
{
    return settings::sharedBinding(QStringLiteral("fontSizeFactor"), &State::fontSizeFactor, factor);
}

arch::Effect<AppearanceFeature::Action> AppearanceFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const arch::BindingAction<State>&) { return E::none(); },
                          [&](const FontDesignButtonTapped& a) {
                              FontManager::shared().setFontDesign(a.design);
                              const auto userDefaults = arch::dependency<UserDefaultsManager>();
                              userDefaults.saveValue(UserDefaultsKeys::fontDesign, QVariant(fontDesignName(a.design)));
                              return E::none();
                          },
                          [&](const AppIconButtonTapped& a) {
                              state.appIcon.set(AppIcons::storedName(a.icon));
                              // Looked up while the reducer runs and captured by value, as is the
                              // icon, because the effect may run when the action is already gone.
                              const auto manager = arch::dependency<AppIconManagerProvider>();
                              const AppIcon icon = a.icon;
                              return E::run([manager, icon](arch::Send<Action>) -> QCoro::Task<> {
                                  manager->apply(icon);
                                  co_return;
                              });
                          },
                      },
                      action);
}

arch::Reducer<AppearanceFeature::State, AppearanceFeature::Action> AppearanceFeature::body()
{
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &AppearanceFeature::reduce});
}
