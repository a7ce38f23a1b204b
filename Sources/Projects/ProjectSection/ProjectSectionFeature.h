#pragma once

#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "VelCore/Models/ProjectSection.h"

#include <variant>

// One section of a project page: its title and its tasks as a plain group.
// Renaming, collapsing and dragging sections are not built yet; they belong
// here, behind this state and its view.
struct ProjectSectionFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
        QString color;
        QString id;
        QString projectID;
        QString title;

        State() = default;
        explicit State(const ProjectSection& section)
            : color(section.color), id(section.id), projectID(section.projectID), title(section.title)
        {
        }
        bool operator==(const State&) const = default;
        VEL_FIELDS(allTasks, color, id, projectID, title)
    };
    struct OnAppear {
        bool operator==(const OnAppear&) const = default;
    };
    using Action = std::variant<OnAppear>;

    static arch::Effect<Action> reduce(State& state, const Action& action);
    // The section's tasks by index: those of its project whose section is this one.
    static QList<TaskDo> tasks(const State& state);
};
