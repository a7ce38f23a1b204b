#include "Onboarding/OnboardingView.h"

#include <QHBoxLayout>

OnboardingView::OnboardingView(arch::Store<OnboardingFeature> store, double maxFrameWidth, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_maxFrameWidth(maxFrameWidth)
{
    new QHBoxLayout(this);
    setAccessibleName(tr("Onboarding"));
}
