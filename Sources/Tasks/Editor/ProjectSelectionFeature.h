#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"

#include <variant>

// The list in which the edited task is moved to another project: the
// projects as the shared arrays hold them, the task's own one marked.
struct ProjectSelectionFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Area>> allAreas;
        arch::Shared<arch::IdentifiedArray<Project>> allProjects;
        QString selectedProjectID;

        explicit State(QString selectedProjectID);
        State() : State(QString()) {}
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allAreas, allProjects, selectedProjectID)
    };

    struct ProjectSelectionButtonAction {
        QString projectID;
        bool operator==(const ProjectSelectionButtonAction&) const = default;
    };
    VEL_ACTION(ProjectSelectionButtonAction);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
