#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "VelCore/DesignSystem/Color.h"

#include <QString>

#include <variant>

enum class SuggestionType { birthdays, newFeatures, weather };

// One suggestion card of the Today screen. Dismissing the new-features card
// records in the user's record that its notice was seen.
struct SuggestionCardFeature {
    // The notice of this build's new features.
    static QString newFeaturesNotice() { return QStringLiteral("Build1"); }

    struct State {
        QString buttonIcon;
        QString buttonText;
        QString cardAnimation;
        SuggestionType cardType = SuggestionType::newFeatures;
        bool cardVisibility = true;
        Color color;
        QString description;
        QString id;
        bool showSheet = false;
        QString title;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(buttonIcon, buttonText, cardAnimation, cardType, cardVisibility, color, description, id, showSheet,
                   title)
    };

    struct DismissButtonTapped {
        QString id;
        bool operator==(const DismissButtonTapped&) const = default;
        VEL_FIELDS(id)
    };
    struct ActionButtonTapped {
        bool operator==(const ActionButtonTapped&) const = default;
    };
    VEL_ACTION(arch::BindingAction<State>, DismissButtonTapped, ActionButtonTapped);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
