#pragma once

#include "Arch/Describe.h"
#include "Arch/Feature.h"

#include <QWidget>

#include <variant>

enum class OnboardingStage { welcome, signIn, calendarAccess, notifications, finished };

// The onboarding flow. This build holds what the root reads of it (the stage,
// whether the account is new) and its completion; the screens come with the
// onboarding flow.
struct OnboardingFeature {
    struct State {
        bool hasAllowedCalendarAccess = false;
        bool hasAllowedNotifications = false;
        OnboardingStage stage = OnboardingStage::welcome;
        bool isNewUser = false;

        State() = default;
        State(bool hasAllowedCalendarAccess, bool hasAllowedNotifications)
            : hasAllowedCalendarAccess(hasAllowedCalendarAccess), hasAllowedNotifications(hasAllowedNotifications)
        {
        }
        bool operator==(const State&) const = default;
        VEL_FIELDS(hasAllowedCalendarAccess, hasAllowedNotifications, stage, isNewUser)
    };
    struct CompleteOnboarding {
        bool operator==(const CompleteOnboarding&) const = default;
    };
    using Action = std::variant<CompleteOnboarding>;

    static arch::Effect<Action> reduce(State& state, const Action& action);
};

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(arch::Store<OnboardingFeature> store, double maxFrameWidth, QWidget* parent = nullptr);
    double maxFrameWidth() const { return m_maxFrameWidth; }

private:
    arch::Store<OnboardingFeature> m_store;
    double m_maxFrameWidth;
};
