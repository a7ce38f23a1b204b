/*
 * Joins the per-project list reducer to the day list's own: forEach hands a
 * ProjectTasksListsAction to the element of projTasksListsStates that its id names, and reduce
 * itself changes no state and starts no effect.
 */
#include "Today/TodayTasks/DayTasksFeature.h"

VEL_ACTION_MEMBERS(DayTasksFeature)
bool DayTasksFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(DayTasksFeature::State)

arch::Reducer<DayTasksFeature::State, DayTasksFeature::Action> DayTasksFeature::body()
{
    return arch::forEach<ProjectTasksListFeature>(arch::Reducer<State, Action>(&DayTasksFeature::reduce),
                                                  &State::projTasksListsStates,
                                                  arch::caseOf<Action, ProjectTasksListsAction>());
}

arch::Effect<DayTasksFeature::Action> DayTasksFeature::reduce(State&, const Action& action)
{
    using E = arch::Effect<Action>;
    // Without a catch-all branch, a new alternative in Action fails to compile until it gets a
    // handler here.
    return std::visit(arch::Overloaded{
                          [&](const ProjectTasksListsAction&) { return E::none(); },
                          [&](const TaskAction&) { return E::none(); },
                          [&](const FinishTaskEdit&) { return E::none(); },
                      },
                      action);
}
