#pragma once

#include "Onboarding/OnboardingStage.h"

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Models/PetStore.h"

#include <QString>

#include <optional>
#include <variant>

inline QDebug operator<<(QDebug debug, PetType type)
{
    return debug << petTypeName(type);
}

// The mascot of the first-run flow: what it says on each stage and the pet the
// user has picked.
struct OnboardingPetFeature {
    struct State {
        OnboardingStage stage = OnboardingStage::welcome;
        PetType selectedPet = PetType::dog;
        QString petText;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(stage, selectedPet, petText)
    };

    struct UpdateSelectedPet {
        PetType newPetType;
        bool operator==(const UpdateSelectedPet&) const = default;
        VEL_FIELDS(newPetType)
    };
    struct UpdateStageFields {
        OnboardingStage newStage;
        std::optional<QString> userName;
        bool operator==(const UpdateStageFields&) const = default;
        VEL_FIELDS(newStage, userName)
    };
    VEL_ACTION(UpdateSelectedPet, UpdateStageFields);

    // The bubble's text on a stage; none for the closing stage without a name.
    static std::optional<QString> petText(OnboardingStage stage, const std::optional<QString>& userName);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
