#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/TaskDo.h"

#include <variant>

// One project's block of the day task list: its header and its tasks.
struct ProjectTasksListFeature {
    struct State {
        QString id; // the project's id
        Project project;
        arch::IdentifiedArray<TaskDo> tasks;
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(id, project, tasks)
    };
    struct FinishTaskEdit {
        bool operator==(const FinishTaskEdit&) const = default;
    };
    VEL_ACTION(FinishTaskEdit);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
