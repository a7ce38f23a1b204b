#pragma once

#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Navigation/Sidebar/SelectionButtonFeature.h"

#include <QWidget>

#include <functional>
#include <variant>

// The sidebar column. This build holds what the root drives (full screen, the
// peek's hover, the resize drag, the settings button) and the creation
// popup's two cards; the lists of pages, areas and projects come with the
// sidebar column.
struct SidebarFeature {
    struct State {
        bool isAppInFullScreen = false;
        SelectionButtonFeature::State newAreaSelectionButtonState = SelectionButtonFeature::State::newArea();
        SelectionButtonFeature::State newProjectSelectionButtonState = SelectionButtonFeature::State::newProject();
        bool showCreationSelectionPopup = false;

        bool operator==(const State&) const = default;
        VEL_FIELDS(isAppInFullScreen, newAreaSelectionButtonState, newProjectSelectionButtonState,
                   showCreationSelectionPopup)
    };

    struct CreateAreaButtonAction {
        SelectionButtonFeature::Action action;
        bool operator==(const CreateAreaButtonAction&) const = default;
    };
    struct CreateProjectButtonAction {
        SelectionButtonFeature::Action action;
        bool operator==(const CreateProjectButtonAction&) const = default;
    };
    struct HoveredSidebarPeek {
        bool isHovering;
        bool operator==(const HoveredSidebarPeek&) const = default;
        VEL_FIELDS(isHovering)
    };
    struct SidebarResized {
        float xTranslation; // since the drag began
        bool operator==(const SidebarResized&) const = default;
        VEL_FIELDS(xTranslation)
    };
    struct PerformSidebarResize {
        bool operator==(const PerformSidebarResize&) const = default;
    };
    struct SettingsButtonTapped {
        bool operator==(const SettingsButtonTapped&) const = default;
    };
    using Action = std::variant<CreateAreaButtonAction, CreateProjectButtonAction, HoveredSidebarPeek, SidebarResized,
                                PerformSidebarResize, SettingsButtonTapped>;

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};

class VelIconButton;

// The sidebar column's view: the settings button, a resize handle at its
// trailing edge, and the place of the lists.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(arch::Store<SidebarFeature> store, std::function<void()> openSettings, QWidget* parent = nullptr);
    VelIconButton* settingsButton() const { return m_settingsButton; }

protected:
    void leaveEvent(QEvent* event) override;

private:
    arch::Store<SidebarFeature> m_store;
    VelIconButton* m_settingsButton = nullptr;
};
