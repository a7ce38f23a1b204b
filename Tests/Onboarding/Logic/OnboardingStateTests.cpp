/*
 * Checks the rules behind the onboarding screens without a store or a view: the defaults of a
 * fresh state, the buttons each stage sets, the mascot's words, the password rating and the
 * merging of warnings. The tests call the static functions directly on a local state and mostly
 * compare whole values, so a field changed by mistake shows up too. The expected buttons and texts
 * come from rows(), the same table the flow tests use for a stage refresh.
 */
#include "StageTable.h"

#include "Onboarding/OnboardingWarning.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"

#include <gtest/gtest.h>

using namespace OnboardingTest;

TEST(OnboardingState, FreshStateIsTheWelcomeStageWithItsButtonsAndASignedOutAccount)
{
    const F::State s(false, false);
    EXPECT_EQ(s.stage, S::welcome);
    EXPECT_TRUE(s.showPrimaryButton);
    EXPECT_EQ(s.primaryButtonText, "Start");
    EXPECT_EQ(s.primaryButtonTrailingIcon, QString("arrow.forward"));
    EXPECT_FALSE(s.showSecondaryButton);
    EXPECT_TRUE(s.secondaryButtonText.isEmpty());
    EXPECT_EQ(s.secondaryButtonLeadingIcon, none);
    EXPECT_EQ(s.currentActiveCard, OnboardingCard::notifications);
    EXPECT_EQ(s.selectedPet, PetType::dog);
    EXPECT_EQ(s.passwordStrength, PasswordStrength::poor);
    EXPECT_EQ(s.petState, (OnboardingPetFeature::State{S::welcome, PetType::dog, "Welcome to \n Velbin!"}));
    EXPECT_EQ(s.authState.authenticationState, AuthenticationState::unauthenticated);
    EXPECT_EQ(s.authState.recoveryCode, none);
    EXPECT_TRUE(s.authState.user.id.isEmpty());
    EXPECT_TRUE(s.authState.user.hadChanges);
    // The fresh state is the welcome row of the table.
    F::State refreshed = s;
    // Nothing may change here: the constructor has to write what a refresh writes for welcome, or
    // the first refresh would alter the buttons on screen.
    F::updatePrimaryButton(refreshed);
    EXPECT_EQ(refreshed, s);

    // The arguments land in calendar access, then notifications, and nowhere else.
    F::State calendar(true, false);
    EXPECT_TRUE(calendar.hasAllowedCalendarAccess);
    EXPECT_FALSE(calendar.hasAllowedNotifications);
    // With the one flag set back, the state must equal the baseline again; a second field touched
    // by the argument would keep them apart. This counts on both states being built with the same
    // DateProvider value, as the next test shows.
    calendar.hasAllowedCalendarAccess = false;
    EXPECT_EQ(calendar, s);
    F::State notifications(false, true);
    notifications.hasAllowedNotifications = false;
    EXPECT_EQ(notifications, s);

    F::State other = s;
    // A difference deep in the mascot's state must be enough to make two states unequal.
    other.petState.petText += "!";
    EXPECT_NE(other, s);
}

TEST(OnboardingState, StatesBuiltAtDifferentMomentsDiffer)
{
    // Builds a fresh state while DateProvider returns a chosen moment, so two states can be made
    // at known times without waiting.
    const auto at = [](double seconds) {
        return arch::withDependencies(
            [seconds](arch::DependencyValues& d) { d.set<arch::DateProvider>([seconds] { return Date(seconds); }); },
            [] { return F::State(false, false); });
    };
    EXPECT_NE(at(1000), at(2000));
    // Equal moments give equal states, so the date alone separates the pair above.
    EXPECT_EQ(at(1000), at(1000));
}

TEST(OnboardingButtons, EveryStageSetsItsRowAndKeepsWhatTheRowLeavesAlone)
{
    for (const Row& expected : rows()) {
        SCOPED_TRACE(onboardingStageName(expected.stage).toStdString());
        // From a state that an earlier stage has decorated with other texts.
        F::State s(false, false);
        // Marker texts that no row contains: a field that still holds one was not written by the
        // refresh.
        s.primaryButtonText = "earlier";
        s.primaryButtonTrailingIcon = QString("earlier.icon");
        s.secondaryButtonText = "earlier back";
        s.secondaryButtonLeadingIcon = QString("earlier.back");
        s.stage = expected.stage;
        F::updatePrimaryButton(s);
        EXPECT_EQ(s.showPrimaryButton, expected.showPrimary);
        // An empty label in the row means the old one is kept: servicesSignIn leaves "earlier",
        // emailLogIn writes "Log In".
        EXPECT_EQ(s.primaryButtonText, expected.primaryText.isEmpty() ? "earlier" : expected.primaryText);
        // The icon follows the label, not its own value: emailCreation has a label but no icon, so
        // "earlier.icon" must be cleared, while servicesSignIn keeps it.
        EXPECT_EQ(s.primaryButtonTrailingIcon,
                  expected.primaryText.isEmpty() ? std::optional<QString>("earlier.icon") : expected.primaryIcon);
        EXPECT_EQ(s.showSecondaryButton, expected.showSecondary);
        EXPECT_EQ(s.secondaryButtonText, expected.secondaryText.isEmpty() ? "earlier back" : expected.secondaryText);
        EXPECT_EQ(s.secondaryButtonLeadingIcon,
                  std::optional<QString>(expected.secondaryText.isEmpty() ? "earlier.back" : "chevron.backward"));
        // A second refresh of the same stage must change nothing, because a flow can send more
        // than one.
        const F::State once = s;
        F::updatePrimaryButton(s);
        EXPECT_EQ(s, once);
    }
}

TEST(OnboardingButtons, MovesBetweenStagesKeepOrDropTheSymbols)
{
    F::State s(false, false);
    s.stage = S::emailLogIn;
    F::updatePrimaryButton(s);
    s.stage = S::servicesSignIn;
    F::updatePrimaryButton(s);
    // servicesSignIn hides both buttons but has no labels of its own, so those of emailLogIn stay
    // underneath.
    EXPECT_FALSE(s.showPrimaryButton);
    EXPECT_FALSE(s.showSecondaryButton);
    EXPECT_EQ(s.primaryButtonText, "Log In");
    EXPECT_EQ(s.primaryButtonTrailingIcon, QString("chevron.forward"));
    EXPECT_EQ(s.secondaryButtonText, "Go Back");

    s.stage = S::emailLogIn;
    F::updatePrimaryButton(s);
    s.stage = S::emailCreation;
    F::updatePrimaryButton(s);
    // emailCreation brings a label without an icon, so the chevron left by emailLogIn has to go.
    EXPECT_EQ(s.primaryButtonTrailingIcon, none);

    s.stage = S::recoveryCodeRequest;
    F::updatePrimaryButton(s);
    s.stage = S::name;
    F::updatePrimaryButton(s);
    EXPECT_FALSE(s.showSecondaryButton);
    EXPECT_EQ(s.secondaryButtonText, "Cancel");
}

TEST(OnboardingMascot, EachStageHasItsWordsAndTheLastOneTheName)
{
    for (const Row& expected : rows()) {
        // The row of allSet has no text, since its sentence is built from the name; it is checked
        // below.
        if (expected.stage == S::allSet)
            continue;
        // The stage and the pet differ from what most updates would suggest, so the comparison
        // shows that only the text is replaced.
        OnboardingPetFeature::State pet{S::welcome, PetType::cat, "before"};
        OnboardingPetFeature::reduce(pet, OnboardingPetFeature::UpdateStageFields{expected.stage, QString("Ada")});
        EXPECT_EQ(pet, (OnboardingPetFeature::State{S::welcome, PetType::cat, expected.petText}));
    }
    OnboardingPetFeature::State pet{S::name, PetType::dog, "before"};
    // No name at all keeps the old text, while a null QString still counts as a name and leaves
    // its place in the sentence empty.
    OnboardingPetFeature::reduce(pet, OnboardingPetFeature::UpdateStageFields{S::allSet, std::nullopt});
    EXPECT_EQ(pet.petText, "before");
    OnboardingPetFeature::reduce(pet, OnboardingPetFeature::UpdateStageFields{S::allSet, QString()});
    EXPECT_EQ(pet.petText, "You're all set, \n!");
    // A "%1" inside a name must come out as typed and not act as a place marker.
    OnboardingPetFeature::reduce(pet, OnboardingPetFeature::UpdateStageFields{S::allSet, QString("Ada %1")});
    EXPECT_EQ(pet.petText, "You're all set, \nAda %1!");
    OnboardingPetFeature::reduce(pet, OnboardingPetFeature::UpdateSelectedPet{PetType::parrot});
    EXPECT_EQ(pet, (OnboardingPetFeature::State{S::name, PetType::parrot, "You're all set, \nAda %1!"}));
}

TEST(OnboardingPassword, StrengthNeedsLengthADigitAndACapital)
{
    // Once a digit and a capital are present, the length decides: 4 is poor, 5 medium, 6 and 11
    // good, 12 excellent. The cases sit on both sides of each limit, so a limit moved by one fails
    // here.
    const QList<std::pair<QString, PasswordStrength>> cases{
        {"", PasswordStrength::poor},
        {"Ab12", PasswordStrength::poor},            // too short
        {"abcdef1", PasswordStrength::poor},         // no capital
        {"Abcdefg", PasswordStrength::poor},         // no digit
        {"Abcd1", PasswordStrength::medium},         // exactly five
        {"Abcde1", PasswordStrength::good},          // six
        {"Abcdefghij1", PasswordStrength::good},     // eleven
        {"Abcdefghijk1", PasswordStrength::excellent}, // twelve
        {QString::fromUtf8("Ébcd\u0663"), PasswordStrength::medium}, // any script's capitals and digits
    };
    for (const auto& [password, strength] : cases)
        EXPECT_EQ(ratePassword(password), strength) << password.toStdString();
}

TEST(OnboardingWarnings, ASecondWarningIsMergedIntoTheOneStillShown)
{
    const Warning first{LocalizedText("The email address is already in use by another account."),
                        LocalizedText("Error signing up"), WarningType::error};
    const Warning generic{LocalizedText("Unable to authenticate."), LocalizedText("Error signing in"),
                          WarningType::error};
    EXPECT_EQ(mergedWarning(std::nullopt, first), first);
    // The same failure twice must not repeat its text.
    EXPECT_EQ(mergedWarning(first, first), first);

    // With different titles the first one stays, and the second warning becomes a line of its own
    // in the form "title: description".
    const Warning merged = mergedWarning(first, generic);
    EXPECT_EQ(merged.title, first.title);
    ASSERT_TRUE(merged.description);
    EXPECT_EQ(merged.description->toString(), "The email address is already in use by another account.\n"
                                              "Error signing in: Unable to authenticate.");

    // The same title: the descriptions gather under it, each once.
    const Warning bare{std::nullopt, LocalizedText("Error signing in"), WarningType::warning};
    // The first merge fills the missing description; the second finds that line already there and
    // adds nothing.
    const Warning again = mergedWarning(mergedWarning(bare, generic), generic);
    EXPECT_EQ(again.title, generic.title);
    EXPECT_EQ(again.description->toString(), "Unable to authenticate.");
    // The result takes the error type of the newcomer, not the milder type it started with.
    EXPECT_EQ(again.type, WarningType::error);
}
