#include "Navigation/Sidebar/SidebarFeature.h"

#include "Components/Base/NotHereYetView.h"
#include "Components/Buttons/VelIconButton.h"

#include <QMouseEvent>
#include <QVBoxLayout>

arch::Reducer<SidebarFeature::State, SidebarFeature::Action> SidebarFeature::body()
{
    return arch::combine<State, Action>({
        arch::scope<SelectionButtonFeature>(&State::newAreaSelectionButtonState,
                                            arch::caseOf<Action, CreateAreaButtonAction>()),
        arch::scope<SelectionButtonFeature>(&State::newProjectSelectionButtonState,
                                            arch::caseOf<Action, CreateProjectButtonAction>()),
        &SidebarFeature::reduce,
    });
}

arch::Effect<SidebarFeature::Action> SidebarFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    auto closesPopup = [&](const SelectionButtonFeature::Action& child) {
        if (std::holds_alternative<SelectionButtonFeature::ButtonTapped>(child))
            state.showCreationSelectionPopup = false;
        return E::none();
    };
    return std::visit(arch::Overloaded{
                          [&](const CreateAreaButtonAction& a) { return closesPopup(a.action); },
                          [&](const CreateProjectButtonAction& a) { return closesPopup(a.action); },
                          [&](const HoveredSidebarPeek&) { return E::none(); },
                          [&](const SidebarResized&) { return E::none(); },
                          [&](const PerformSidebarResize&) { return E::none(); },
                          [&](const SettingsButtonTapped&) { return E::none(); },
                      },
                      action);
}

namespace {

// The trailing edge a drag resizes the sidebar by.
class ResizeHandle : public QWidget {
public:
    ResizeHandle(arch::Store<SidebarFeature> store, QWidget* parent) : QWidget(parent), m_store(std::move(store))
    {
        setCursor(Qt::SplitHCursor);
        setFixedWidth(6);
        setAccessibleName(tr("Resize sidebar"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_start = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_start)
            m_store.send(SidebarFeature::SidebarResized{float(event->globalPosition().x() - *m_start)});
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_start)
            m_store.send(SidebarFeature::PerformSidebarResize{});
        m_start.reset();
    }

private:
    arch::Store<SidebarFeature> m_store;
    std::optional<double> m_start;
};

} // namespace

Sidebar::Sidebar(arch::Store<SidebarFeature> store, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(8, 44, 8, 8);
    column->addWidget(new NotHereYetView(tr("Sidebar"), tr("Pages, areas and projects are not part of this build yet."), this), 1);
    m_settingsButton = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconText, std::nullopt, false,
                                         std::optional<QString>(QStringLiteral("gearshape.fill")), tr("Settings"),
                                         std::nullopt, [this, openSettings] {
                                             m_store.send(SidebarFeature::SettingsButtonTapped{});
                                             if (openSettings)
                                                 openSettings();
                                         }, this);
    m_settingsButton->setAccessibleName(tr("Settings"));
    column->addWidget(m_settingsButton, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    row->addWidget(new ResizeHandle(m_store, this));
    setAccessibleName(tr("Sidebar"));
}

void Sidebar::leaveEvent(QEvent* event)
{
    m_store.send(SidebarFeature::HoveredSidebarPeek{false}, arch::Animation::spring(200));
    QWidget::leaveEvent(event);
}
