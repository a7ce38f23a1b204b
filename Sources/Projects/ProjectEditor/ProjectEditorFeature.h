/*
 * Declares what the project sheet shows and what can happen in it. Text edits arrive as bindings
 * on the state's fields, while picks, hovers, focus moves and the steps of a delete have actions
 * of their own. Run the feature through body(), which applies bindings before reduce() acts on
 * them.
 */
#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Projects/ProjectEditor/AreaSelectionFeature.h"
#include "VelCore/Models/Project.h"

#include <QStringList>

#include <optional>
#include <variant>

// The "Project Details" sheet: title, description, colour and icon are saved
// as they change, each save re-reading the stored project and replacing only
// its own fields, in the order of the edits. Deleting asks first; a deleted
// project's sheet closes.
struct ProjectEditorFeature {
    // The view gives each of these a text key, so a new enumerator must be added to fieldKey and
    // fieldOfKey there as well.
    enum class Field { area, color, icon, notes, title };

    struct State {
        std::optional<AreaSelectionFeature::State> areaSelectionState;
        QStringList availableIcons;
        // nullopt when no field has the focus. The view both follows this value and reports the
        // user's own focus moves into it.
        std::optional<Field> focusedField;
        std::optional<QString> highlightedColor;
        std::optional<QString> highlightedIcon;
        QString id;
        bool isHoveringDelete = false;
        QString notes;
        QString selectedColor;
        std::optional<QString> selectedIcon;
        bool showAreaSelection = false;
        bool showColorPicker = false;
        // True while the delete question is open; the view opens and closes its dialog by this
        // value alone.
        bool showDeleteConfirmation = false;
        bool showIconPicker = false;
        QString title;
        // Set once the project has been deleted: the sheet closes.
        bool isDeleted = false;

        // Leaves the title empty, which makes the view open with the focus in the title field.
        State(QString id, QString selectedColor);
        explicit State(const Project& project);

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(areaSelectionState, availableIcons, focusedField, highlightedColor, highlightedIcon, id,
                   isHoveringDelete, notes, selectedColor, selectedIcon, showAreaSelection, showColorPicker,
                   showDeleteConfirmation, showIconPicker, title, isDeleted)
    };

    struct ColorTapped {
        QString color;
        bool operator==(const ColorTapped&) const = default;
        VEL_FIELDS(color)
    };
    struct DeleteButtonHovered {
        bool hover = false;
        bool operator==(const DeleteButtonHovered&) const = default;
        VEL_FIELDS(hover)
    };
    struct IconTapped {
        QString icon;
        bool operator==(const IconTapped&) const = default;
        VEL_FIELDS(icon)
    };
    // nullopt takes the focus away from every field; the view sends that when a text is submitted.
    struct SetFocusedField {
        std::optional<Field> field;
        bool operator==(const SetFocusedField&) const = default;
    };
    struct TitleDoneButtonTapped {
        QString newTitle;
        bool operator==(const TitleDoneButtonTapped&) const = default;
        VEL_FIELDS(newTitle)
    };
// Makes an action without data, whose values therefore all compare equal. The macro is undefined
// again below, so it does not leak into files that include this header.
#define VEL_EMPTY_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_EMPTY_CASE(ColorButtonTapped)
    VEL_EMPTY_CASE(DeleteButtonTapped)
    VEL_EMPTY_CASE(DeleteConfirmationButtonTapped)
    VEL_EMPTY_CASE(IconButtonTapped)
    VEL_EMPTY_CASE(ProjectDeleted)
#undef VEL_EMPTY_CASE

    VEL_ACTION(arch::BindingAction<State>, ColorTapped, DeleteButtonHovered, IconTapped,
               SetFocusedField, TitleDoneButtonTapped, ColorButtonTapped, DeleteButtonTapped,
               DeleteConfirmationButtonTapped, IconButtonTapped, ProjectDeleted);

    static arch::Reducer<State, Action> body();
    // Handles one action after the binding reducer has run. Called alone it would save a bound
    // text without having stored it in the state.
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
