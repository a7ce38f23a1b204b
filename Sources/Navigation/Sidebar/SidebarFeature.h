/*
 * Declares the state, the actions and the reducer entry points behind the sidebar's widgets. The
 * widgets read State through a store and send Action alternatives; reduce takes the state by
 * reference, changes it in place and returns an effect for work that follows. Fields held in
 * arch::Shared are obtained from a key function, the rest belong to this state alone. The two
 * selection buttons and the area editor are features of their own: their states are stored here
 * and their actions arrive wrapped in one of this feature's cases.
 */
#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Components/Editor/EditorField.h"
#include "Models/SharedKeys.h"
#include "Navigation/Sidebar/AreaEditorFeature.h"
#include "Navigation/Sidebar/SelectionButtonFeature.h"

#include <QPointF>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace SidebarKey {
// Key string and starting value (0, 0) are fixed together here, so that callers cannot disagree on
// either; dragOffset below follows the same pattern.
inline arch::Shared<QPointF> dragStartPosition()
{
    return {arch::InMemoryKey<QPointF>(QStringLiteral("dragStartPosition")), QPointF(0, 0)};
}
inline arch::Shared<QSizeF> dragOffset()
{
    return {arch::InMemoryKey<QSizeF>(QStringLiteral("dragOffset")), QSizeF(0, 0)};
}
} // namespace SidebarKey

// What a project editor for a just-created project starts from.
struct NewProjectEditorState {
    QStringList availableIcons;
    // Empty while no field of the editor has the focus.
    std::optional<EditorField> focusedField;
    std::optional<QString> highlightedColor;
    std::optional<QString> highlightedIcon;
    QString id;
    bool isHoveringDelete = false;
    QString notes;
    QString selectedColor;
    // May be absent altogether, unlike selectedColor, which is a plain string and can at most be
    // empty.
    std::optional<QString> selectedIcon;
    bool showAreaSelection = false;
    bool showColorPicker = false;
    bool showDeleteConfirmation = false;
    bool showIconPicker = false;
    QString title;
    bool operator==(const NewProjectEditorState&) const = default;
    // The members are listed by hand: a new one has to be added here too, while the defaulted
    // comparison above picks it up by itself.
    VEL_FIELDS(availableIcons, focusedField, highlightedColor, highlightedIcon, id, isHoveringDelete, notes,
               selectedColor, selectedIcon, showAreaSelection, showColorPicker, showDeleteConfirmation, showIconPicker,
               title)
};

// The sidebar column: the creation popup and the creation of areas and
// projects, the plus button's hover, the resize handle's visibility, showing
// and hiding the sidebar, and recording that the new-features notice of the
// running version was closed. The root applies the peek and the resize.
struct SidebarFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Area>> allAreas = SharedKey::allAreas();
        arch::Shared<arch::IdentifiedArray<Project>> allProjects = SharedKey::allProjects();
        arch::Shared<Panel> selectedPage = SharedKey::selectedPage();
        arch::Shared<QStringList> draggedAreas = SharedKey::draggedAreas();
        arch::Shared<QStringList> draggedProjects = SharedKey::draggedProjects();
        arch::Shared<QPointF> dragPosition = SharedKey::dragPosition();
        arch::Shared<QPointF> dragStartPosition = SidebarKey::dragStartPosition();
        // Its id tells SidebarUserProjects which row belongs to the area just created; while it is
        // empty, no row is opened for renaming.
        std::optional<AreaEditorFeature::State> areaEditorState;
        arch::Shared<QPointF> projectDragPosition = SharedKey::projectDragPosition();
        // The plus button paints its tile from this flag, not from its own hover state.
        bool highlightNewProjectButton = false;
        // Moves the toggle button: its left margin is 16 in full screen and 76 otherwise.
        bool isAppInFullScreen = false;
        SelectionButtonFeature::State newAreaSelectionButtonState = SelectionButtonFeature::State::newArea();
        SelectionButtonFeature::State newProjectSelectionButtonState = SelectionButtonFeature::State::newProject();
        std::optional<NewProjectEditorState> projectEditorState;
        // Acts as a request to the list of areas, which answers with
        // UpdateAreaEditorVisibility{false} once it has found the new area's row.
        bool showAreaEditorSheet = false;
        bool showCreationSelectionPopup = false;
        bool showProjectEditorSheet = false;
        // Changes only how strongly the handle is painted; the handle's widget stays in place and
        // keeps receiving the pointer.
        bool showResizeHandle = false;
        arch::Shared<bool> showSidebar = SharedKey::showSidebar();
        // Its updateNotification is compared with the running version to choose between the
        // new-features card and the settings bar.
        arch::Shared<UserInfo> userInfo = SharedKey::userInfo();

        // Defined outside the class, unlike the defaulted comparisons of the actions, so look at
        // the definition as well when a field is added.
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allAreas, allProjects, selectedPage, draggedAreas, draggedProjects, dragPosition, dragStartPosition,
                   areaEditorState, projectDragPosition, highlightNewProjectButton, isAppInFullScreen,
                   newAreaSelectionButtonState, newProjectSelectionButtonState, projectEditorState,
                   showAreaEditorSheet, showCreationSelectionPopup, showProjectEditorSheet, showResizeHandle,
                   showSidebar, userInfo)
    };

    struct AddProjectButtonTapped {
        // Made by the sender, so the reducer needs no source of random ids and the same action
        // always carries the same one.
        QString newProjectID;
        bool operator==(const AddProjectButtonTapped&) const = default;
        VEL_FIELDS(newProjectID)
    };
    struct AddProjectButtonHovered {
        bool isHovering;
        bool operator==(const AddProjectButtonHovered&) const = default;
        VEL_FIELDS(isHovering)
    };
    // Carries an action of the "new area" button. The view scopes its store with this case and
    // newAreaSelectionButtonState, so what the button sends comes in here;
    // CreateProjectButtonAction does the same for the other button.
    struct CreateAreaButtonAction {
        SelectionButtonFeature::Action action;
        bool operator==(const CreateAreaButtonAction&) const = default;
    };
    struct CreateProjectButtonAction {
        SelectionButtonFeature::Action action;
        bool operator==(const CreateProjectButtonAction&) const = default;
    };
    // Sent whenever the pointer enters or leaves the sidebar widget, whether or not the sidebar is
    // being peeked at.
    struct HoveredSidebarPeek {
        bool isHovering;
        bool operator==(const HoveredSidebarPeek&) const = default;
        VEL_FIELDS(isHovering)
    };
    struct ResizeHandleHovered {
        bool isHovering;
        bool operator==(const ResizeHandleHovered&) const = default;
        VEL_FIELDS(isHovering)
    };
    // Each value replaces the one before: with a press at x = 300, moves to 340 and 350 carry 40
    // and 50, and adding them up would overshoot. Negative values mean a move to the left.
    struct SidebarResized {
        float xTranslation; // since the drag began
        bool operator==(const SidebarResized&) const = default;
        VEL_FIELDS(xTranslation)
    };
    struct AreaEditorAction {
        AreaEditorFeature::Action action;
        bool operator==(const AreaEditorAction&) const = default;
    };
    struct UpdateAreaEditorStateValue {
        AreaEditorFeature::State state;
        bool operator==(const UpdateAreaEditorStateValue&) const = default;
        VEL_FIELDS(state)
    };
    struct UpdateAreaEditorVisibility {
        bool isVisible;
        bool operator==(const UpdateAreaEditorVisibility&) const = default;
        VEL_FIELDS(isVisible)
    };
    struct UpdateProjectEditorStateValue {
        NewProjectEditorState state;
        bool operator==(const UpdateProjectEditorStateValue&) const = default;
        VEL_FIELDS(state)
    };
    struct UpdateProjectEditorVisibility {
        bool isVisible;
        bool operator==(const UpdateProjectEditorVisibility&) const = default;
        VEL_FIELDS(isVisible)
    };
// Makes an action without a payload, whose values are all equal to each other. The macro is
// undefined after its last use so that it does not leak into files including this header.
#define VEL_SIDEBAR_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    // PerformSidebarResize closes a series of SidebarResized actions; the handle sends it on
    // release, and only if a drag had really begun.
    VEL_SIDEBAR_CASE(BackgroundTapped)
    VEL_SIDEBAR_CASE(NewFeaturesCloseButtonTapped)
    VEL_SIDEBAR_CASE(OnAppear)
    VEL_SIDEBAR_CASE(PerformSidebarResize)
    VEL_SIDEBAR_CASE(SettingsButtonTapped)
    VEL_SIDEBAR_CASE(ShowSidebarButtonTapped)
#undef VEL_SIDEBAR_CASE
    VEL_ACTION(AddProjectButtonTapped, AddProjectButtonHovered, AreaEditorAction, arch::BindingAction<State>,
               CreateAreaButtonAction, CreateProjectButtonAction, HoveredSidebarPeek,
               ResizeHandleHovered, SidebarResized, UpdateAreaEditorStateValue,
               UpdateAreaEditorVisibility, UpdateProjectEditorStateValue,
               UpdateProjectEditorVisibility, BackgroundTapped, NewFeaturesCloseButtonTapped,
               OnAppear, PerformSidebarResize, SettingsButtonTapped, ShowSidebarButtonTapped);

    static arch::Reducer<State, Action> body();
    // Handles one action. Whatever cannot be done by changing the state at once belongs in the
    // returned effect, which is typed on the same Action.
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
