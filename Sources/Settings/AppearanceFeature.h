/*
 * Declares the state, the actions and the text-size scale behind the Appearance page. Both state
 * fields are shared values, while the typography choice has no field here: its action carries the
 * design, and FontManager holds the current one.
 */
#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "Settings/AppIcon.h"
#include "Style/Fonts/FontManager.h"

#include <QStringList>

#include <variant>

// The text size and the typography of the whole app, and the app icon.
struct AppearanceFeature {
    struct State {
        arch::Shared<double> fontSizeFactor = SharedKey::fontSizeFactor();
        arch::Shared<QString> appIcon = AppIcons::setting();
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(fontSizeFactor, appIcon)
    };
    struct FontDesignButtonTapped {
        FontDesign design;
        bool operator==(const FontDesignButtonTapped&) const = default;
    };
    struct AppIconButtonTapped {
        AppIcon icon;
        bool operator==(const AppIconButtonTapped&) const = default;
    };
    VEL_ACTION(arch::BindingAction<State>, FontDesignButtonTapped, AppIconButtonTapped);

    // The text-size scale.
    static constexpr double minimumFactor = 0.95;
    static constexpr double maximumFactor = 1.15;
    // With evenly spaced marks the step is (1.15 - 0.95) / 4 = 0.05, so the second mark, Default,
    // is 1.00. tickLabels() must return this many labels.
    static constexpr int numberOfTickMarks = 5;
    static QStringList tickLabels();

    static arch::BindingAction<State> setFontSizeFactor(double factor);

    static arch::Effect<Action> reduce(State& state, const Action& action);
    static arch::Reducer<State, Action> body();
};
