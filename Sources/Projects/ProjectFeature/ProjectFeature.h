/*
 * Declares the state of a project page, the actions it understands and the reducers that join
 * them. Part of the state lives in shared values common to the app, such as all tasks and the
 * current selection, and the rest, such as the open editor and the hover flags, is the page's own.
 * Each action is a small comparable struct, and VEL_ACTION gathers them into the Action type that
 * reduce() takes. Some fields are derived and change only when the matching action is sent.
 */
#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Components/DatePicker/DatePickerFeature.h"
#include "Models/SharedKeys.h"
#include "Projects/ProjectSection/ProjectSectionFeature.h"
#include "Tasks/Editor/ProjectSelectionFeature.h"
#include "Tasks/Editor/TaskEditorFeature.h"
#include "VelCore/Models/Project.h"

#include <QPointF>
#include <QStringList>

#include <optional>
#include <variant>

namespace SharedKey {
// The last project page shown (never the completed or deleted list).
inline arch::Shared<std::optional<QString>> currentProject()
{
    // Starts without a value and is written when a page other than the completed or deleted list
    // appears.
    return {arch::InMemoryKey<std::optional<QString>>(QStringLiteral("currentProject")), std::nullopt};
}
} // namespace SharedKey

// The page of one project or of the built-in inbox, completed and deleted
// lists: its sections with the unsectioned tasks first, adding tasks and
// sections, emptying the completed and deleted lists, and the task editor
// over the page.
struct ProjectFeature {
    // The Shared members start from the SharedKey functions and not from the constructors'
    // arguments, so making a State loads nothing and resets none of them.
    struct State {
        arch::Shared<arch::IdentifiedArray<Project>> allProjects = SharedKey::allProjects();
        arch::Shared<arch::IdentifiedArray<ProjectSection>> allSections = SharedKey::allSections();
        arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
        arch::Shared<std::optional<QString>> currentProject = SharedKey::currentProject();
        arch::Shared<QStringList> draggedSections = SharedKey::draggedSections();
        arch::Shared<QStringList> draggedTasks = SharedKey::draggedTasks();
        // The sections DeleteKeyPressed deletes. It is separate from selectedSections, which that
        // action does not read.
        QStringList highlightedSectionsIDs;
        arch::Shared<QStringList> selectedSections = SharedKey::selectedSections();
        arch::Shared<QStringList> selectedTasks = SharedKey::selectedTasks();
        // Decides which tasks belong to the page, which project UpdateProject reads and which
        // UpdateProjectValue is accepted. It has to stay equal to project.id for the rows and the
        // tasks to match.
        QString id;
        bool isHoveringNewSectionButton = false;
        bool isHoveringNewTaskButton = false;
        bool isHoveringPet = false;
        bool isHoveringIcon = false;
        // A copy, refreshed by UpdateProject. Any binding change saves its title and notes as they
        // stand here.
        Project project;
        // Derived from project and allSections by UpdateSections. It does not follow them by
        // itself, so that action has to be sent after either changes.
        arch::IdentifiedArray<ProjectSectionFeature::State> sectionStates;
        bool showPetEditor = false;
        // Toggled by IconButtonTapped and closed when a task edit ends. The sheet below has its
        // own flag, which EditButtonTapped sets.
        bool showProjectEditor = false;
        bool showProjectEditorSheet = false;
        bool showUndoCompleteWarning = false;
        bool showTaskEditorSheet = false;
        // Holds a value while a task is being edited. It is filled when exactly one task is
        // selected, and cleared when the edit is finished, the task is deleted or it moves to
        // another project; showTaskEditorSheet is turned off in the same step each time.
        std::optional<TaskEditorFeature::State> taskEditorState;
        // Emptying the deleted list is for good: it waits for the user's yes.
        bool showDeleteAllAlert = false;

        State() = default;
        // The id and the project are taken as given and not compared, so the caller has to pass a
        // pair that belongs together.
        State(QString id, Project project, bool showProjectEditorSheet,
              std::optional<TaskEditorFeature::State> taskEditorState = std::nullopt)
            : id(std::move(id)), project(std::move(project)), showProjectEditorSheet(showProjectEditorSheet),
              taskEditorState(std::move(taskEditorState))
        {
        }
        // The page of a project under the project's own id.
        explicit State(const Project& project) : State(project.id, project, false) {}

        // Defaulted in the source file, so a new field is compared without further work.
        // VEL_FIELDS below is a list kept by hand and needs the new name added.
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allProjects, allSections, allTasks, currentProject, draggedSections, draggedTasks,
                   highlightedSectionsIDs, selectedSections, selectedTasks, id, isHoveringNewSectionButton,
                   isHoveringNewTaskButton, isHoveringPet, isHoveringIcon, project, sectionStates, showPetEditor,
                   showProjectEditor, showProjectEditorSheet, showUndoCompleteWarning, showTaskEditorSheet,
                   taskEditorState, showDeleteAllAlert)
    };

    struct AddButtonTapped {
        QString projectID;
        QString taskID;
        bool operator==(const AddButtonTapped&) const = default;
        VEL_FIELDS(projectID, taskID)
    };
    struct ChangeUndoCompleteWarningVisibility {
        bool visibility = false;
        bool operator==(const ChangeUndoCompleteWarningVisibility&) const = default;
        VEL_FIELDS(visibility)
    };
    struct DatePickerAction {
        DatePickerFeature::Action action;
        bool operator==(const DatePickerAction&) const = default;
    };
    struct DeleteAllSelectedTasks {
        QString projectID;
        bool operator==(const DeleteAllSelectedTasks&) const = default;
        VEL_FIELDS(projectID)
    };
    struct HoveredNewSectionButton {
        bool isHovering = false;
        bool operator==(const HoveredNewSectionButton&) const = default;
        VEL_FIELDS(isHovering)
    };
    struct HoveredNewTaskButton {
        bool isHovering = false;
        bool operator==(const HoveredNewTaskButton&) const = default;
        VEL_FIELDS(isHovering)
    };
    struct HoveredIcon {
        bool isHovering = false;
        bool operator==(const HoveredIcon&) const = default;
        VEL_FIELDS(isHovering)
    };
    struct ProjectSelectionAction {
        ProjectSelectionFeature::Action action;
        bool operator==(const ProjectSelectionAction&) const = default;
    };
    // Carries an action of the editor through the page. The editor's reducer handles it first,
    // then handleTaskEditorAction() lets the page react.
    struct TaskEditorAction {
        TaskEditorFeature::Action action;
        bool operator==(const TaskEditorAction&) const = default;
    };
    // A request, not a command: it has an effect only if the stored task is still done and still
    // in the completed list when the effect reads it.
    struct UndoCompleteTask {
        QString taskID;
        QString projectID;
        bool operator==(const UndoCompleteTask&) const = default;
        VEL_FIELDS(taskID, projectID)
    };
    struct UpdateIsHoveringPet {
        bool hover = false;
        bool operator==(const UpdateIsHoveringPet&) const = default;
        VEL_FIELDS(hover)
    };
    // The answer to UpdateProject for projects read from the database. It is dropped when its
    // project's id is not the page's.
    struct UpdateProjectValue {
        Project project;
        bool operator==(const UpdateProjectValue&) const = default;
        VEL_FIELDS(project)
    };
    struct UpdateShowPetEditor {
        bool newValue = false;
        bool operator==(const UpdateShowPetEditor&) const = default;
        VEL_FIELDS(newValue)
    };
    // Changes the flag alone. The editor's state survives being hidden; FinishTaskEdit is what
    // ends an edit.
    struct UpdateTaskEditorVisibility {
        bool visibility = false;
        bool operator==(const UpdateTaskEditorVisibility&) const = default;
        VEL_FIELDS(visibility)
    };
// For actions without data. Two of the same kind are equal, as there is no member to compare. The
// macro is undefined again after its last use, so it doesn't reach files that include this header.
#define VEL_EMPTY_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_EMPTY_CASE(AddSectionButtonTapped)
    VEL_EMPTY_CASE(DeleteAllTasksButtonTapped)
    VEL_EMPTY_CASE(DeleteKeyPressed)
    VEL_EMPTY_CASE(EditButtonTapped)
    VEL_EMPTY_CASE(FinishTaskEdit)
    VEL_EMPTY_CASE(IconButtonTapped)
    VEL_EMPTY_CASE(SelectedTasksChanged)
    VEL_EMPTY_CASE(OnAppear)
    VEL_EMPTY_CASE(UpdateProject)
    VEL_EMPTY_CASE(UpdateSections)
    // The alert before the deleted list is emptied: confirmed or cancelled.
    VEL_EMPTY_CASE(DeleteAllAlertButtonTapped)
    VEL_EMPTY_CASE(DeleteAllAlertCancelled)
#undef VEL_EMPTY_CASE

    VEL_ACTION(AddButtonTapped, arch::BindingAction<State>, ChangeUndoCompleteWarningVisibility,
               DatePickerAction, DeleteAllSelectedTasks, HoveredNewSectionButton, HoveredNewTaskButton,
               HoveredIcon, ProjectSelectionAction, TaskEditorAction, UndoCompleteTask,
               UpdateIsHoveringPet, UpdateProjectValue, UpdateShowPetEditor,
               UpdateTaskEditorVisibility, AddSectionButtonTapped, DeleteAllTasksButtonTapped,
               DeleteKeyPressed, EditButtonTapped, FinishTaskEdit, IconButtonTapped,
               SelectedTasksChanged, OnAppear, UpdateProject, UpdateSections,
               DeleteAllAlertButtonTapped, DeleteAllAlertCancelled);

    // The reducer to run a page with. reduce() alone neither applies binding changes to the state
    // nor passes actions on to the task editor.
    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
    // How many tasks of `allTasks` the page lists (its project's).
    static int countOfPageTasks(const State& state);
    // What the page does after the task editor has reduced one of its actions.
    static arch::Effect<Action> handleTaskEditorAction(State& state, const TaskEditorFeature::Action& action);

    // True for the inbox, completed and deleted ids, which UpdateProject rebuilds without a
    // database read.
    static bool isBuiltInList(const QString& id);
    // The section rows of a project: "No Section" (the project's own id) first,
    // then the project's sections by index; the first entry of an id wins.
    static arch::IdentifiedArray<ProjectSectionFeature::State>
    sectionStates(const Project& project, const arch::IdentifiedArray<ProjectSection>& allSections);
};
