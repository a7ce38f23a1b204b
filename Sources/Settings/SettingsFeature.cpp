#include "Settings/SettingsFeature.h"

#include "Components/Base/NotHereYetView.h"

#include <QHBoxLayout>
#include <QLabel>

arch::Effect<ProfileFeature::Action> ProfileFeature::reduce(State&, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const OnAppear&) { return E::none(); },
                      },
                      action);
}

arch::Reducer<SettingsFeature::State, SettingsFeature::Action> SettingsFeature::body()
{
    return arch::combine<State, Action>({
        arch::scope<ProfileFeature>(&State::profileState, arch::caseOf<Action, ProfileAction>()),
    });
}

SettingsView::SettingsView(arch::Store<SettingsFeature> store, QString selectedButton, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_selectedButton(std::move(selectedButton))
{
    auto* layout = new QHBoxLayout(this);
    auto* list = new QLabel(m_selectedButton, this);
    list->setTextFormat(Qt::PlainText);
    list->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    list->setFixedWidth(160);
    list->setAccessibleName(tr("Settings pages"));
    layout->addWidget(list);
    layout->addWidget(new NotHereYetView(tr("Settings"), tr("The settings pages are not part of this build yet."), this), 1);
    setAccessibleName(tr("Settings"));
}
