#include "Projects/ProjectFeature/ProjectFeature.h"

// The page follows the editor: a task moved to another project or trashed
// leaves the page, and the editor closes with it.
arch::Effect<ProjectFeature::Action> ProjectFeature::handleTaskEditorAction(State& state,
                                                                          const TaskEditorFeature::Action& action)
{
    if (const auto* choice = std::get_if<TaskEditorFeature::ProjectSelectionAction>(&action)) {
        const auto& chosen = std::get<ProjectSelectionFeature::ProjectSelectionButtonAction>(choice->action);
        if (chosen.projectID != state.id) {
            state.showProjectEditor = false;
            state.taskEditorState.reset();
            state.showTaskEditorSheet = false;
        }
    } else if (std::holds_alternative<TaskEditorFeature::DeleteButtonTapped>(action)) {
        state.showTaskEditorSheet = false;
        state.taskEditorState.reset();
        state.selectedTasks.set({});
        state.showProjectEditor = false;
    }
    return arch::Effect<Action>::none();
}
