#include "Onboarding/OnboardingFeature.h"

#include "Components/Base/NotHereYetView.h"

#include <QHBoxLayout>

arch::Effect<OnboardingFeature::Action> OnboardingFeature::reduce(State&, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const CompleteOnboarding&) { return E::none(); },
                      },
                      action);
}

OnboardingView::OnboardingView(arch::Store<OnboardingFeature> store, double maxFrameWidth, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_maxFrameWidth(maxFrameWidth)
{
    auto* layout = new QHBoxLayout(this);
    auto* page = new NotHereYetView(tr("Welcome to Velbin"),
                                    tr("Signing in and the first steps are not part of this build yet."), this);
    page->setMaximumWidth(int(maxFrameWidth));
    layout->addStretch();
    layout->addWidget(page);
    layout->addStretch();
    setAccessibleName(tr("Onboarding"));
}
