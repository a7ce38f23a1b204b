#pragma once

#include "Onboarding/OnboardingFeature.h"

#include "Arch/Store.h"

#include <QWidget>

// The onboarding screen: the stage's content, the mascot and the two shared buttons.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(arch::Store<OnboardingFeature> store, double maxFrameWidth, QWidget* parent = nullptr);
    double maxFrameWidth() const { return m_maxFrameWidth; }

private:
    arch::Store<OnboardingFeature> m_store;
    double m_maxFrameWidth;
};
