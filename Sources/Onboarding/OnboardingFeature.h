/*
 * Holds the whole state of the first-run flow in one value and names what can happen to it as
 * small action types. An action reaches reduce, which may change the state in place and returns an
 * effect for work that takes time; what that work learns comes back as a further action, such as
 * UpdateAuthState or UpdateRecoveryCode. The mascot keeps its own state and actions, nested here
 * as petState and PetAction. The stage and the button texts, icons and visibility are separate
 * fields, so a new stage shows properly only once the fields that depend on it are refreshed.
 */
#pragma once

#include "Onboarding/OnboardingPetFeature.h"
#include "Onboarding/OnboardingStage.h"

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Data/Cloud/Authentication/SignInWithApple.h"
#include "Models/AuthState.h"
#include "Models/PetStore.h"

#include <QString>

#include <optional>
#include <variant>

// The first-run flow: sign-in or account creation, the recovery code, the
// user's name and pet, the permissions, and the end of onboarding (which the
// root handles as well).
struct OnboardingFeature {
    // The declared constructors mean this is no aggregate, so it cannot be filled from a braced
    // list of its fields. The initialisers below apply first and the two-argument constructor
    // works on top of them.
    struct State {
        AuthState authState;
        OnboardingCard currentActiveCard = OnboardingCard::notifications;
        QString emailAddress;
        // Allowed and requested are held apart for each permission, so a refusal (requested true,
        // allowed false) can be told from a question not yet put (both false).
        bool hasAllowedCalendarAccess = false;
        bool hasAllowedNotifications = false;
        bool hasCopiedSecurityCode = false;
        bool hasRequestedCalendar = false;
        bool hasRequestedNotifications = false;
        bool isAuthenticating = false;
        bool isNewUser = false;
        OnboardingStage stage = OnboardingStage::welcome;
        // The mascot's petState has a selectedPet of its own, also starting at dog; writing one
        // does not change the other.
        PetType selectedPet = PetType::dog;
        bool showPrimaryButton = true;
        bool showPrivacyPolicyWebView = false;
        bool showSecondaryButton = false;
        QString password;
        bool passwordResetEmailSent = false;
        // Starts at what ratePassword gives for an empty password. By the same function "Abcd1",
        // with 5 characters, is medium and "Abcde1", with 6, is good.
        PasswordStrength passwordStrength = PasswordStrength::poor;
        QString petName;
        OnboardingPetFeature::State petState;
        QString primaryButtonText;
        // No value means no icon, which keeps that case apart from an icon with an empty name.
        std::optional<QString> primaryButtonTrailingIcon;
        QString recoveryCode;
        QString secondaryButtonText;
        std::optional<QString> secondaryButtonLeadingIcon;
        bool updatingRecoveryCode = false;
        QString userName;

        // The welcome stage with its buttons and mascot text; the signed-out
        // account record joins at the `date` dependency's now.
        State(bool hasAllowedCalendarAccess, bool hasAllowedNotifications);
        // Delegates, so a state made without arguments gets the same set-up, with both permissions
        // taken as not granted.
        State() : State(false, false) {}

        bool operator==(const State&) const;
        // VEL_FIELDS names the members by hand, so a new member has to be added there too. One
        // that holds a credential also belongs in VEL_SECRET_FIELDS, where password and
        // recoveryCode are named a second time.
        VEL_DIFFERENCES(State)
        VEL_FIELDS(authState, currentActiveCard, emailAddress, hasAllowedCalendarAccess, hasAllowedNotifications,
                   hasCopiedSecurityCode, hasRequestedCalendar, hasRequestedNotifications, isAuthenticating,
                   isNewUser, stage, selectedPet, showPrimaryButton, showPrivacyPolicyWebView, showSecondaryButton,
                   password, passwordResetEmailSent, passwordStrength, petName, petState, primaryButtonText,
                   primaryButtonTrailingIcon, recoveryCode, secondaryButtonText, secondaryButtonLeadingIcon,
                   updatingRecoveryCode, userName)
        VEL_SECRET_FIELDS(password, recoveryCode)
    };

    // The account state of nobody signed in, its record joined at `now`.
    static AuthState signedOutState(Date now);

    // Carries the wanted visibility, not a toggle, so the sender need not know whether the button
    // is showing.
    struct ChangeButtonVisibility {
        bool isVisible;
        bool operator==(const ChangeButtonVisibility&) const = default;
        VEL_FIELDS(isVisible)
    };
    struct ChangeSecondaryButtonVisibility {
        bool isVisible;
        bool operator==(const ChangeSecondaryButtonVisibility&) const = default;
        VEL_FIELDS(isVisible)
    };
    struct HandleSignInWithAppleRequest {
        AppleIDRequest request;
        bool operator==(const HandleSignInWithAppleRequest& other) const;
        // The bare name stands for the action in debug output, so nothing of the Apple request is
        // printed.
        QString debugDescription() const { return QStringLiteral("HandleSignInWithAppleRequest"); }
    };
    // The end of a Sign in with Apple attempt and the raw nonce of its request.
    struct HandleSignInWithAppleCompletion {
        // Holds either the authorization or the error, never both, so a handler has to ask which
        // one it is before reading it.
        std::variant<AppleAuthorization, AppleAuthorizationError> result;
        // Travels with the result because Firebase checks an Apple identity token against the raw
        // nonce of the same attempt; one from another attempt makes the sign-in fail.
        QString nonce;
        bool operator==(const HandleSignInWithAppleCompletion& other) const;
        // Never the token or the nonce.
        QString debugDescription() const;
    };
    // Wraps a mascot action so that it can pass through this feature's action list. The mascot's
    // UpdateStageFields, for one, needs the stage and the user's name filled in by the sender.
    struct PetAction {
        OnboardingPetFeature::Action action;
        bool operator==(const PetAction&) const = default;
    };
    struct PetSelected {
        PetType newPetType;
        bool operator==(const PetSelected&) const = default;
        VEL_FIELDS(newPetType)
    };
    struct UpdateAuthState {
        AuthState newState;
        bool operator==(const UpdateAuthState&) const = default;
        VEL_FIELDS(newState)
    };
    struct UpdateCalendarAccess {
        bool granted;
        bool operator==(const UpdateCalendarAccess&) const = default;
        VEL_FIELDS(granted)
    };
    struct UpdateIsNewUser {
        bool value;
        bool operator==(const UpdateIsNewUser&) const = default;
        VEL_FIELDS(value)
    };
    struct UpdateNickname {
        QString value;
        bool operator==(const UpdateNickname&) const = default;
        VEL_FIELDS(value)
    };
    struct UpdateNotificationAllowances {
        bool value;
        bool operator==(const UpdateNotificationAllowances&) const = default;
        VEL_FIELDS(value)
    };
    struct UpdatePasswordResetEmailSent {
        bool value;
        bool operator==(const UpdatePasswordResetEmailSent&) const = default;
        VEL_FIELDS(value)
    };
    // The value is marked secret here as well as in State, since the code passes through both.
    struct UpdateRecoveryCode {
        QString value;
        bool operator==(const UpdateRecoveryCode&) const = default;
        VEL_FIELDS(value)
        VEL_SECRET_FIELDS(value)
    };
    struct UpdateStage {
        OnboardingStage value;
        bool operator==(const UpdateStage&) const = default;
        VEL_FIELDS(value)
    };
    struct UpdateUpdatingRecoveryCode {
        bool value;
        bool operator==(const UpdateUpdatingRecoveryCode&) const = default;
        VEL_FIELDS(value)
    };
    // This action and those after it, down to the list, carry no data. Two of the same kind are
    // therefore equal, and their handling can depend only on the state at that moment.
    struct CompleteOnboarding {
        bool operator==(const CompleteOnboarding&) const = default;
    };
    struct ContinueWithEmailButtonTapped {
        bool operator==(const ContinueWithEmailButtonTapped&) const = default;
    };
    struct CopySecurityCodeButtonTapped {
        bool operator==(const CopySecurityCodeButtonTapped&) const = default;
    };
    struct ForgotPasswordButtonTapped {
        bool operator==(const ForgotPasswordButtonTapped&) const = default;
    };
    struct HasAccountButtonTapped {
        bool operator==(const HasAccountButtonTapped&) const = default;
    };
    struct NewAccountButtonTapped {
        bool operator==(const NewAccountButtonTapped&) const = default;
    };
    struct PrimaryButtonTapped {
        bool operator==(const PrimaryButtonTapped&) const = default;
    };
    struct RequestCalendarAccess {
        bool operator==(const RequestCalendarAccess&) const = default;
    };
    struct RequestNotificationPermission {
        bool operator==(const RequestNotificationPermission&) const = default;
    };
    struct SecondaryButtonTapped {
        bool operator==(const SecondaryButtonTapped&) const = default;
    };
    struct UpdatePrimaryButton {
        bool operator==(const UpdatePrimaryButton&) const = default;
    };
    // Names no stage, unlike the mascot's action of the same name, so the stage must already be
    // stored in the state when this is handled.
    struct UpdateStageFields {
        bool operator==(const UpdateStageFields&) const = default;
    };

    // An action type has to be listed here to be part of Action, and the list has to follow the
    // structs because it needs their full definitions.
    VEL_ACTION(arch::BindingAction<State>, ChangeButtonVisibility, ChangeSecondaryButtonVisibility,
               HandleSignInWithAppleRequest, HandleSignInWithAppleCompletion, PetAction, PetSelected,
               UpdateAuthState, UpdateCalendarAccess, UpdateIsNewUser, UpdateNickname,
               UpdateNotificationAllowances, UpdatePasswordResetEmailSent, UpdateRecoveryCode, UpdateStage,
               UpdateUpdatingRecoveryCode, CompleteOnboarding, ContinueWithEmailButtonTapped,
               CopySecurityCodeButtonTapped, ForgotPasswordButtonTapped, HasAccountButtonTapped,
               NewAccountButtonTapped, PrimaryButtonTapped, RequestCalendarAccess, RequestNotificationPermission,
               SecondaryButtonTapped, UpdatePrimaryButton, UpdateStageFields);
    using E = arch::Effect<Action>;

    static arch::Reducer<State, Action> body();
    // The state reference is good only for the duration of the call. An effect that runs on
    // afterwards needs its own copies of what it reads and reports changes through actions.
    static E reduce(State& state, const Action& action);

    // The stage's row of the button table.
    static void updatePrimaryButton(State& state);
    // The primary button's work on the current stage.
    static E primaryButtonTappedAction(State& state);
    // The end of a Sign in with Apple attempt.
    static E handleSignInWithApple(const std::variant<AppleAuthorization, AppleAuthorizationError>& result,
                                   const QString& nonce, State& state);

    // The onboarding spring.
    static arch::Animation animation() { return arch::Animation::spring(500); }
};
