#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "Navigation/Sidebar/SidebarFeature.h"

#include <QPointF>
#include <QSizeF>

#include <variant>

// One project row of the sidebar (also the Today and Planner rows): its icon,
// its deletion, and its side of project drags through the shared drag keys;
// a drop moves the project within its area or into another one.
struct ProjectRowFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Area>> allAreas = SharedKey::allAreas();
        arch::Shared<arch::IdentifiedArray<Project>> allProjects = SharedKey::allProjects();
        arch::Shared<QStringList> draggedProjects = SharedKey::draggedProjects();
        arch::Shared<QPointF> dragPosition = SharedKey::dragPosition();
        arch::Shared<std::optional<QString>> dropDestination = SharedKey::dropDestination();
        Project project;
        arch::Shared<Panel> selectedPage = SharedKey::selectedPage();

        State() = default;
        explicit State(Project project) : project(std::move(project)) {}
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allAreas, allProjects, draggedProjects, dragPosition, dropDestination, project, selectedPage)
    };

    struct IconSelected {
        QString icon;
        bool operator==(const IconSelected&) const = default;
        VEL_FIELDS(icon)
    };
    struct RowDragged {
        QPointF value; // the pointer in global coordinates
        bool operator==(const RowDragged&) const = default;
        VEL_FIELDS(value)
    };
    struct DeleteConfirmationButtonTapped {
        bool operator==(const DeleteConfirmationButtonTapped&) const = default;
    };
    struct DragEntered {
        bool operator==(const DragEntered&) const = default;
    };
    struct PerformDrop {
        bool operator==(const PerformDrop&) const = default;
    };
    struct RowTapped {
        bool operator==(const RowTapped&) const = default;
    };
    VEL_ACTION(arch::BindingAction<State>, IconSelected, RowDragged, DeleteConfirmationButtonTapped,
               DragEntered, PerformDrop, RowTapped);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);

    // Pages and built-in lists that stand as rows but are never moved.
    static bool isFixedRow(const QString& projectID);
    // Where the project `movedID` goes when dropped on the row `destination`:
    // right after a project of the user (in that project's area) or first in
    // an area; its area and place there. None for anything else.
    struct Place {
        QString areaID;
        qint64 position = 0;
        bool operator==(const Place&) const = default;
    };
    static std::optional<Place> dropPlace(const arch::IdentifiedArray<Project>& projects,
                                          const arch::IdentifiedArray<Area>& areas, const QString& movedID,
                                          const QString& destination);
};
