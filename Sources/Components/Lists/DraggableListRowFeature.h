/*
 * Holds a single drag permission for a row and changes it through a reducer that starts no
 * effects. Because the end of a drag clears the flag whatever it was, dragging again needs another
 * long press.
 */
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
    struct DragEnded { bool operator==(const DragEnded&) const = default; };
    struct DraggedRow { bool operator==(const DraggedRow&) const = default; };
    struct LongPressEnded { bool operator==(const LongPressEnded&) const = default; };
    using Action = std::variant<DragEnded, DraggedRow, LongPressEnded>;

    // std::visit needs a handler for each alternative, so a new action must be added here too.
    // DraggedRow leaves the flag alone; two long presses in a row go false, true, false.
    static arch::Effect<Action> reduce(State& state, const Action& action)
    {
        using E = arch::Effect<Action>;
        return std::visit(arch::Overloaded{
                              [&](const DragEnded&) { state.canDrag = false; return E::none(); },
                              [&](const DraggedRow&) { return E::none(); },
                              [&](const LongPressEnded&) { state.canDrag = !state.canDrag; return E::none(); },
                          },
                          action);
    }
};
