#pragma once

#include "Arch/Action.h"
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
// re-ordering of areas by drag and drop. The row's area is the one it was
// made from; every change is written through the area store, which sets
// `allAreas`, from which the sidebar makes its rows again. Saves of one area
// run in the order they were started.
struct AreaRowFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Area>> allAreas = SharedKey::allAreas();
        Area area;
        arch::Shared<QStringList> draggedAreas = SharedKey::draggedAreas();
        arch::Shared<QStringList> draggedProjects = SharedKey::draggedProjects();
        arch::Shared<QPointF> dragPosition = SharedKey::dragPosition();
        arch::Shared<std::optional<QString>> dropDestination = SharedKey::dropDestination();

        State() = default;
        explicit State(Area area) : area(std::move(area)) {}
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allAreas, area, draggedAreas, draggedProjects, dragPosition, dropDestination)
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
    struct ColorSelected {
        QString color;
        bool operator==(const ColorSelected&) const = default;
        VEL_FIELDS(color)
    };
    // The title as the user typed it; it is saved trimmed.
    struct SaveAreaTitle {
        QString title;
        bool operator==(const SaveAreaTitle&) const = default;
        VEL_FIELDS(title)
    };
    struct DeleteConfirmationButtonTapped {
        bool operator==(const DeleteConfirmationButtonTapped&) const = default;
    };
    VEL_ACTION(arch::BindingAction<State>, ColorSelected, IconSelected, RowDragged,
               DeleteConfirmationButtonTapped, DragEntered, PerformDrop, RowTapped, SaveAreaTitle);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);

    // Where `movedID` goes when dropped on the area `destination`: right after
    // it, as a place among the stored areas (the No Area entry is not one).
    // None when either is not an area of `areas`.
    static std::optional<qint64> dropPosition(const arch::IdentifiedArray<Area>& areas, const QString& movedID,
                                              const QString& destination);
};
