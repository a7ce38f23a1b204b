#pragma once

#include "Arch/Feature.h"
#include "Arch/Describe.h"

#include <variant>

// Keeps whether a list row may be dragged: a long press toggles it, the end
// of a drag clears it.
struct DraggableListRowFeature {
    struct State {
        bool canDrag = false;
        bool operator==(const State&) const = default;
        VEL_FIELDS(canDrag)
    };
    struct dragEnded { bool operator==(const dragEnded&) const = default; };
    struct draggedRow { bool operator==(const draggedRow&) const = default; };
    struct longPressEnded { bool operator==(const longPressEnded&) const = default; };
    using Action = std::variant<dragEnded, draggedRow, longPressEnded>;

    static arch::Effect<Action> reduce(State& state, const Action& action)
    {
        using E = arch::Effect<Action>;
        return std::visit(arch::Overloaded{
                              [&](const dragEnded&) { state.canDrag = false; return E::none(); },
                              [&](const draggedRow&) { return E::none(); },
                              [&](const longPressEnded&) { state.canDrag = !state.canDrag; return E::none(); },
                          },
                          action);
    }
};
