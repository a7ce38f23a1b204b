#include "Planner/PlannerView.h"

#include "Components/Base/NotHereYetView.h"

#include <QVBoxLayout>

PlannerView::PlannerView(arch::Store<PlannerFeature> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NotHereYetView(tr("Planner"), tr("The planner is not part of this build yet."), this));
    setAccessibleName(tr("Planner"));
}
