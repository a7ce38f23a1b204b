#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/AuthState.h"
#include "Models/SharedKeys.h"
#include "Navigation/DetailColumnFeature.h"
#include "Navigation/Sidebar/SidebarFeature.h"
#include "Onboarding/OnboardingFeature.h"

#include <optional>
#include <variant>

// The root of the feature tree: the detail column, onboarding and the sidebar,
// which of onboarding and the two columns shows, the sidebar's width and
// peek, the font settings, and the work after a sign-in or a sign-out.
struct AppFeature {
    static constexpr float kDefaultSidebarWidth = 180;
    static constexpr float kMinimumSidebarWidth = 160; // widths strictly between the two are taken
    static constexpr float kMaximumSidebarWidth = 300;

    struct State {
        std::optional<AuthState> authState;
        DetailColumnFeature::State detailColumnState;
        arch::Shared<double> fontSizeFactor = SharedKey::fontSizeFactor();
        bool isAppInFullScreen = false;
        bool onboardingComplete = false;
        OnboardingFeature::State onboardingState = OnboardingFeature::State(false, false);
        std::optional<float> previousSidebarWidth;
        arch::Shared<Panel> selectedPage = SharedKey::selectedPage();
        arch::Shared<bool> showSidebar = SharedKey::showSidebar();
        bool showSidebarPeek = false;
        arch::Shared<bool> showDaySummary = SharedKey::showDaySummary();
        SidebarFeature::State sidebarState;
        float sidebarWidth = kDefaultSidebarWidth;
        arch::Shared<std::optional<Warning>> warning = SharedKey::warning();

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(authState, detailColumnState, fontSizeFactor, isAppInFullScreen, onboardingComplete,
                   onboardingState, previousSidebarWidth, selectedPage, showSidebar, showSidebarPeek, showDaySummary,
                   sidebarState, sidebarWidth, warning)
    };

    struct DetailColumnAction {
        DetailColumnFeature::Action action;
        bool operator==(const DetailColumnAction&) const = default;
    };
    struct FullScreenToggled {
        bool newValue;
        bool operator==(const FullScreenToggled&) const = default;
        VEL_FIELDS(newValue)
    };
    struct HoveredLeftScreenBorder {
        bool isHovering;
        bool operator==(const HoveredLeftScreenBorder&) const = default;
        VEL_FIELDS(isHovering)
    };
    struct OnboardingAction {
        OnboardingFeature::Action action;
        bool operator==(const OnboardingAction&) const = default;
    };
    struct SidebarAction {
        SidebarFeature::Action action;
        bool operator==(const SidebarAction&) const = default;
    };
    struct UpdateAuthState {
        AuthState newState;
        bool operator==(const UpdateAuthState&) const = default;
        VEL_FIELDS(newState)
    };
    struct CheckForPetStore {
        bool operator==(const CheckForPetStore&) const = default;
    };
    struct GetFontDesign {
        bool operator==(const GetFontDesign&) const = default;
    };
    struct GetFontFactor {
        bool operator==(const GetFontFactor&) const = default;
    };
    struct GetSideBarSize {
        bool operator==(const GetSideBarSize&) const = default;
    };
    struct GetDaySummary {
        bool operator==(const GetDaySummary&) const = default;
    };
    struct OnAppear {
        bool operator==(const OnAppear&) const = default;
    };
    struct PerformSidebarResize {
        bool operator==(const PerformSidebarResize&) const = default;
    };
    struct ResetOnboarding {
        bool operator==(const ResetOnboarding&) const = default;
    };
    struct SaveSideBarSize {
        bool operator==(const SaveSideBarSize&) const = default;
    };
    // The account could not be read: read it again (the secret service
    // appeared on the bus, or the user asked), and start what a sign-in starts.
    struct RetryReadingAccount {
        bool operator==(const RetryReadingAccount&) const = default;
    };
    VEL_ACTION(arch::BindingAction<State>, DetailColumnAction, FullScreenToggled,
               HoveredLeftScreenBorder, OnboardingAction, SidebarAction, UpdateAuthState,
               CheckForPetStore, GetFontDesign, GetFontFactor, GetSideBarSize, GetDaySummary, OnAppear,
               PerformSidebarResize, ResetOnboarding, SaveSideBarSize, RetryReadingAccount);
    using E = arch::Effect<Action>;

    static arch::Reducer<State, Action> body();
    static E reduce(State& state, const Action& action);

    // Handlers of the children's actions that the root acts on as well.
    static E onboardingAction(State& state, const OnboardingFeature::Action& action);
    static E sidebarAction(State& state, const SidebarFeature::Action& action);
    static E detailColumnAction(State& state, const DetailColumnFeature::Action& action);

    // The root's effects.
    static E startUp();
    static E readAccountAgain();
    // Waits for the secret service, then sends RetryReadingAccount.
    static E retryWhenSecretServiceAppears();
    static E signOutCleanUp();
    static E userRecordCheck();
    static E petStoreCheck();
    static E daySummary();
    static E authStateRecheck(bool resetOnboardingFirst);
};
