/*
 * Defines the state and actions of one day's task list. Areas, projects, sections, tasks, the
 * selection and the display option are handles on shared values, so writes made elsewhere are seen
 * here, while the date and the per-project states belong to this state alone. Actions of a
 * project's list or a task come wrapped with an element id, which body() uses for routing the
 * project ones.
 */
#pragma once

#include "Arch/Action.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "Tasks/TaskFeature.h"
#include "Today/ProjectTasksList/ProjectTasksListFeature.h"
#include "Today/TodayDisplayOption.h"

#include <variant>

// One day's task list over the shared arrays; the view groups the tasks each
// time it draws. The reducer changes nothing: the blocks and rows run on
// stores of their own.
struct DayTasksFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Area>> allAreas = SharedKey::allAreas();
        arch::Shared<arch::IdentifiedArray<Project>> allProjects = SharedKey::allProjects();
        arch::Shared<arch::IdentifiedArray<ProjectSection>> allSections = SharedKey::allSections();
        arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
        // Fixed by whoever makes the state, as no action here moves it: TodayView makes a new
        // state and view for a new day.
        Date date;
        arch::Shared<QStringList> selectedTasks = SharedKey::selectedTasks();
        // body() runs the project list reducer on these elements; the groups that DayTasksView
        // draws are kept in the view.
        arch::IdentifiedArray<ProjectTasksListFeature::State> projTasksListsStates;
        arch::Shared<QString> selectedTodayDisplayOption = TodayDisplayOptions::selected();

        State() = default;
        explicit State(Date date) : date(date) {}
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allAreas, allProjects, allSections, allTasks, date, selectedTasks, projTasksListsStates,
                   selectedTodayDisplayOption)
    };

    struct ProjectTasksListsAction {
        arch::IdentifiedAction<QString, ProjectTasksListFeature::Action> action;
        bool operator==(const ProjectTasksListsAction&) const = default;
    };
    struct TaskAction {
        arch::IdentifiedAction<QString, TaskFeature::Action> action;
        bool operator==(const TaskAction&) const = default;
    };
    struct FinishTaskEdit {
        bool operator==(const FinishTaskEdit&) const = default;
    };
    VEL_ACTION(ProjectTasksListsAction, TaskAction, FinishTaskEdit);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
