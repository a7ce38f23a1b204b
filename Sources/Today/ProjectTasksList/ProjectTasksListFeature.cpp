/*
 * Gives the project block a feature whose one action changes nothing: reduce ignores the state and
 * returns no effect, so the tasks stay as the store holds them.
 */
#include "Today/ProjectTasksList/ProjectTasksListFeature.h"

VEL_ACTION_MEMBERS(ProjectTasksListFeature)
bool ProjectTasksListFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(ProjectTasksListFeature::State)

arch::Effect<ProjectTasksListFeature::Action> ProjectTasksListFeature::reduce(State&, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const FinishTaskEdit&) { return E::none(); },
                      },
                      action);
}
