#pragma once

#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "VelCore/Models/Area.h"

#include <QPointF>
#include <QStringList>

#include <optional>
#include <variant>

// One area row of the sidebar: expanding, renaming, icon, deletion and the
// bookkeeping of area drags.
struct AreaRowFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Area>> allAreas = SharedKey::allAreas();
        Area area;
        bool canDragRow = false;
        arch::Shared<QStringList> draggedAreas = SharedKey::draggedAreas();
        arch::Shared<QStringList> draggedProjects = SharedKey::draggedProjects();
        arch::Shared<QPointF> dragPosition = SharedKey::dragPosition();
        arch::Shared<std::optional<QString>> dropDestination = SharedKey::dropDestination();

        State() = default;
        explicit State(Area area) : area(std::move(area)) {}
        bool operator==(const State&) const = default;
        VEL_FIELDS(allAreas, area, canDragRow, draggedAreas, draggedProjects, dragPosition, dropDestination)
    };

    struct RowTapped {
        bool operator==(const RowTapped&) const = default;
    };
    struct RowDragged {
        QPointF value; // pointer location in window coordinates
        bool operator==(const RowDragged&) const = default;
        VEL_FIELDS(value)
    };
    struct DragEntered {
        bool operator==(const DragEntered&) const = default;
    };
    struct PerformDrop {
        bool operator==(const PerformDrop&) const = default;
    };
    struct IconSelected {
        QString icon;
        bool operator==(const IconSelected&) const = default;
        VEL_FIELDS(icon)
    };
    struct SaveAreaTitle {
        bool operator==(const SaveAreaTitle&) const = default;
    };
    struct DeleteConfirmationButtonTapped {
        bool operator==(const DeleteConfirmationButtonTapped&) const = default;
    };
    using Action = std::variant<arch::BindingAction<State>, RowTapped, RowDragged, DragEntered, PerformDrop,
                                IconSelected, SaveAreaTitle, DeleteConfirmationButtonTapped>;

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
