/*
 * Holds the state and reducer of the project list: the state starts from the shared areas and
 * projects with one id marked, and a choice only changes that id, while the editor's own reducer
 * moves the task in the store.
 */
#include "Tasks/Editor/ProjectSelectionFeature.h"

#include "Models/SharedKeys.h"

VEL_ACTION_MEMBERS(ProjectSelectionFeature)
bool ProjectSelectionFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(ProjectSelectionFeature::State)

ProjectSelectionFeature::State::State(QString selected)
    : allAreas(SharedKey::allAreas()), allProjects(SharedKey::allProjects()), selectedProjectID(std::move(selected))
{
}

arch::Effect<ProjectSelectionFeature::Action> ProjectSelectionFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const ProjectSelectionButtonAction& a) {
                              state.selectedProjectID = a.projectID;
                              return E::none();
                          },
                      },
                      action);
}
