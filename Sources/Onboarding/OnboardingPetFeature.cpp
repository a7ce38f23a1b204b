/*
 * Turns a stage into the mascot's words and stores them, with the chosen pet, in the mascot's
 * state. The reducer asks petText for the text and keeps the old one when there is none. Texts are
 * translated at that moment and stored as finished strings, so a later change of language shows
 * only after the next UpdateStageFields.
 */
#include "Onboarding/OnboardingPetFeature.h"

#include "Models/LocalizedText.h"

#include <QCoreApplication>

// These three lines are the counterparts of what the header declares for the actions, the
// comparison and the differences. The defaulted comparison covers stage, selectedPet and petText.
VEL_ACTION_MEMBERS(OnboardingPetFeature)
bool OnboardingPetFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(OnboardingPetFeature::State)

namespace {
// The English text is itself the lookup key, line breaks and spaces included, so altering one
// character loses its translations. Qt returns the key when it finds no translation.
QString localized(const char* key)
{
    return QCoreApplication::translate(localizedTextContext, key);
}
} // namespace

std::optional<QString> OnboardingPetFeature::petText(OnboardingStage stage, const std::optional<QString>& userName)
{
    // There is no default case, which lets a compiler warn when a new stage has no text.
    switch (stage) {
    case OnboardingStage::welcome:
        return localized("Welcome to \n Velbin!");
    case OnboardingStage::servicesSignIn:
        return localized("First of all,\nlet's log you in!");
    case OnboardingStage::emailSignIn:
        return localized("Do you already\nhave an account?");
    case OnboardingStage::emailLogIn:
        return localized("Let's log into\nyour account!");
    case OnboardingStage::emailCreation:
        return localized("Let's create\nan account!");
    case OnboardingStage::emailForgot:
        return localized("Let's recover\nyour account!");
    case OnboardingStage::recoveryCode:
        return localized("This is your\nrecovery code");
    case OnboardingStage::recoveryCodeRequest:
        return localized("We need your\nrecovery code");
    case OnboardingStage::name:
        return localized("Now, how can\nI call you?");
    case OnboardingStage::petSelection:
        return localized("Now, let's select \na pet for you:");
    case OnboardingStage::permissions:
        return localized("Nice! Now we might need \nsome permissions...");
    case OnboardingStage::privacy:
        return localized("Lastly, here's an overview \nof our privacy policy:");
    case OnboardingStage::betaTesting:
        return localized("Oh! It looks like you are \na beta tester");
    case OnboardingStage::allSet:
        // Tests for a missing name only; an empty one still counts as a name.
        if (!userName)
            return std::nullopt;
        // One text with the name as its argument (not a concatenation), so a
        // translation may place the name where its language wants it.
        return LocalizedText("You're all set, \n%1!", {*userName}).toString();
    }
    return std::nullopt;
}

arch::Effect<OnboardingPetFeature::Action> OnboardingPetFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    // Each action type needs a handler here, or the visit does not compile.
    return std::visit(arch::Overloaded{
                          [&](const UpdateSelectedPet& a) {
                              state.selectedPet = a.newPetType;
                              return E::none();
                          },
                          [&](const UpdateStageFields& a) {
                              // Without a text the bubble keeps its last one: reaching allSet from
                              // betaTesting with no name leaves the beta tester line in place.
                              if (const std::optional<QString> text = petText(a.newStage, a.userName))
                                  state.petText = *text;
                              return E::none();
                          },
                      },
                      action);
}
