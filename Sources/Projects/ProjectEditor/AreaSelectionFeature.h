/*
 * Declares the state and actions of the area choice. UpdateAllAreas asks for a load and
 * UpdateAllAreasValue carries its result back, so the two form one round trip; the tap and hover
 * actions are finished in a single reduce step.
 */
#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "VelCore/Models/Area.h"

#include <variant>

// The choice of a project's area: the areas as the area store gives them,
// the one chosen and the one under the pointer. Choosing writes nothing.
struct AreaSelectionFeature {
    struct State {
        arch::IdentifiedArray<Area> allAreas;
        QString selectedAreaID;
        // Empty while no area is hovered.
        QString highlightedAreaID;
        QString id;
        QString projectAreaID;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allAreas, selectedAreaID, highlightedAreaID, id, projectAreaID)
    };

    struct AreaButtonTapped {
        QString projectID;
        QString newAreaID;
        bool operator==(const AreaButtonTapped&) const = default;
        VEL_FIELDS(projectID, newAreaID)
    };
    // Sent by the effect of UpdateAllAreas; it replaces the whole list rather than merging into
    // it.
    struct UpdateAllAreasValue {
        arch::IdentifiedArray<Area> areas;
        bool operator==(const UpdateAllAreasValue&) const = default;
        VEL_FIELDS(areas)
    };
    // areaID counts only with hovering true; with false the highlight is cleared whatever it
    // names.
    struct UpdateIsHovering {
        QString areaID;
        bool hovering = false;
        bool operator==(const UpdateIsHovering&) const = default;
        VEL_FIELDS(areaID, hovering)
    };
    struct UpdateAllAreas {
        bool operator==(const UpdateAllAreas&) const = default;
    };
    VEL_ACTION(AreaButtonTapped, UpdateAllAreasValue, UpdateIsHovering, UpdateAllAreas);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
