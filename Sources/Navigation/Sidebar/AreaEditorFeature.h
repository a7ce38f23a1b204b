#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "VelCore/Models/Area.h"

#include <QStringList>

#include <optional>
#include <variant>

// The editor of one area: its title, colour and icon, changed in the
// editor's copy at once and written through the area store from the stored
// area (so no other field goes back), and its deletion. The sidebar keeps it
// for a new area; no view shows it yet.
struct AreaEditorFeature {
    enum class Field { color, icon, title };

    struct State {
        Area area;
        QStringList availableIcons;
        std::optional<Field> focusedField;
        std::optional<QString> highlightedColor;
        std::optional<QString> highlightedIcon;
        QString id;
        bool isHoveringDelete = false;
        bool isHoveringTitle = false;
        bool showColorPicker = false;
        bool showDeleteConfirmation = false;
        bool showIconPicker = false;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(area, availableIcons, focusedField, highlightedColor, highlightedIcon, id, isHoveringDelete,
                   isHoveringTitle, showColorPicker, showDeleteConfirmation, showIconPicker)
    };

    struct ColorTapped {
        QString color;
        bool operator==(const ColorTapped&) const = default;
        VEL_FIELDS(color)
    };
    struct IconTapped {
        QString icon;
        bool operator==(const IconTapped&) const = default;
        VEL_FIELDS(icon)
    };
    struct SetFocusedField {
        std::optional<Field> field;
        bool operator==(const SetFocusedField&) const = default;
    };
    struct TitleFieldHovered {
        bool hover = false;
        bool operator==(const TitleFieldHovered&) const = default;
        VEL_FIELDS(hover)
    };
    struct UpdateAreaTitle {
        QString title;
        bool operator==(const UpdateAreaTitle&) const = default;
        VEL_FIELDS(title)
    };
#define VEL_EMPTY_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_EMPTY_CASE(ClosePickers)
    VEL_EMPTY_CASE(ColorButtonTapped)
    VEL_EMPTY_CASE(DeleteButtonTapped)
    VEL_EMPTY_CASE(DeleteConfirmationButtonTapped)
    VEL_EMPTY_CASE(IconButtonTapped)
#undef VEL_EMPTY_CASE

    VEL_ACTION(arch::BindingAction<State>, ColorTapped, IconTapped, SetFocusedField,
               TitleFieldHovered, UpdateAreaTitle, ClosePickers, ColorButtonTapped,
               DeleteButtonTapped, DeleteConfirmationButtonTapped, IconButtonTapped);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
