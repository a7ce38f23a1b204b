#include "Planner/PlannerFeature.h"

#include "Components/Base/NotHereYetView.h"

#include <QVBoxLayout>

arch::Effect<PlannerFeature::Action> PlannerFeature::reduce(State&, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const OnAppear&) { return E::none(); },
                      },
                      action);
}

PlannerView::PlannerView(arch::Store<PlannerFeature> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NotHereYetView(tr("Planner"), tr("The planner is not part of this build yet."), this));
    setAccessibleName(tr("Planner"));
}
