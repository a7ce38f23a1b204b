/*
 * Holds the expected look of the onboarding stages in one table, with helpers that turn a row into
 * expected state changes. Some tests walk rows() themselves; flow tests call receiveRefresh, which
 * takes the refresh actions from a test store and uses row() and applyButtons to say what each one
 * changes. A new stage needs a row here: loops over the table would pass it by, and row() would
 * answer with another stage's row.
 */
#pragma once

#include "Onboarding/OnboardingFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/TestStore.h"

#include <QString>

#include <optional>

namespace OnboardingTest {

using F = OnboardingFeature;
using S = OnboardingStage;

// One stage's buttons and mascot text as the flow shows them; an empty
// primary label keeps the label (and symbol) an earlier stage left.
struct Row {
    S stage;
    bool showPrimary;
    QString primaryText;
    std::optional<QString> primaryIcon;
    bool showSecondary;
    QString secondaryText;
    // Empty for allSet, whose sentence is put together from the user's name.
    QString petText;
};

inline const std::optional<QString> none = std::nullopt;

inline const QList<Row>& rows()
{
    // Built once and kept for the whole run, so the references that row() returns stay valid.
    static const QList<Row> table{
        {S::welcome, true, "Start", "arrow.forward", false, "", "Welcome to \n Velbin!"},
        {S::servicesSignIn, false, "", none, false, "", "First of all,\nlet's log you in!"},
        {S::emailSignIn, false, "", none, true, "Go Back", "Do you already\nhave an account?"},
        {S::emailLogIn, true, "Log In", "chevron.forward", true, "Go Back", "Let's log into\nyour account!"},
        {S::emailCreation, true, "Create account", none, true, "Go Back", "Let's create\nan account!"},
        {S::emailForgot, true, "Send Email", none, true, "Go Back", "Let's recover\nyour account!"},
        {S::recoveryCode, true, "Continue", "arrow.forward", false, "", "This is your\nrecovery code"},
        {S::recoveryCodeRequest, true, "Continue", "arrow.forward", true, "Cancel", "We need your\nrecovery code"},
        {S::name, true, "Continue", "checkmark", false, "", "Now, how can\nI call you?"},
        {S::petSelection, true, "Select", "arrow.forward", false, "", "Now, let's select \na pet for you:"},
        {S::permissions, true, "Request", none, false, "", "Nice! Now we might need \nsome permissions..."},
        {S::privacy, true, "Understood", none, false, "", "Lastly, here's an overview \nof our privacy policy:"},
        {S::betaTesting, true, "Understood", none, false, "", "Oh! It looks like you are \na beta tester"},
        {S::allSet, true, "Let's go!", none, false, "", ""},
    };
    return table;
}

inline const Row& row(S stage)
{
    for (const Row& r : rows())
        if (r.stage == stage)
            return r;
    // A stage without a row gets the first one, welcome, so a forgotten entry shows up as wrong
    // texts and not as a crash.
    return rows().first();
}

// What a stage refresh does to the buttons.
inline void applyButtons(F::State& s, S stage)
{
    const Row& r = row(stage);
    s.showPrimaryButton = r.showPrimary;
    // Label and icon change together: emailCreation clears an older icon, servicesSignIn leaves
    // both alone.
    if (!r.primaryText.isEmpty()) {
        s.primaryButtonText = r.primaryText;
        s.primaryButtonTrailingIcon = r.primaryIcon;
    }
    s.showSecondaryButton = r.showSecondary;
    if (!r.secondaryText.isEmpty()) {
        s.secondaryButtonText = r.secondaryText;
        s.secondaryButtonLeadingIcon = QStringLiteral("chevron.backward");
    }
}

// Receives `count` refreshes of the state's stage sent together: each asks
// the mascot for its words, then the buttons.
inline void receiveRefresh(arch::TestStore<F>& store, int count = 1)
{
    // Read before the first receive, so all the rounds below expect the same stage and name.
    const S stage = store.state().stage;
    const QString name = store.state().userName;
    // Refreshes sent together queue up ahead of their follow-ups. For a count of 2 the order is
    // fields, fields, mascot, buttons, mascot, buttons.
    for (int i = 0; i < count; ++i)
        store.receive(F::UpdateStageFields{});
    for (int i = 0; i < count; ++i) {
        store.receive(F::PetAction{OnboardingPetFeature::UpdateStageFields{stage, name}}, [&](F::State& s) {
            s.petState.petText = stage == S::allSet ? QStringLiteral("You're all set, \n") + name + QStringLiteral("!")
                                                    : row(stage).petText;
        });
        store.receive(F::UpdatePrimaryButton{}, [&](F::State& s) { applyButtons(s, stage); });
    }
}

// Lets the banner's timers of the warnings shown run out (on the test's main-queue clock).
inline void expireWarnings()
{
    // Does nothing when the main queue runs on some other clock.
    if (auto clock = std::dynamic_pointer_cast<arch::TestClock>(arch::dependency<arch::MainQueueProvider>()))
        clock->run();
}

} // namespace OnboardingTest
