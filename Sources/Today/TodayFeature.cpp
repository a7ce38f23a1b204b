#include "Today/TodayFeature.h"

#include "Components/Base/NotHereYetView.h"

#include <QVBoxLayout>

arch::Effect<TodayFeature::Action> TodayFeature::reduce(State&, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const OnAppear&) { return E::none(); },
                      },
                      action);
}

TodayView::TodayView(arch::Store<TodayFeature> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NotHereYetView(tr("Today"), tr("The Today page is not part of this build yet."), this));
    setAccessibleName(tr("Today"));
}
