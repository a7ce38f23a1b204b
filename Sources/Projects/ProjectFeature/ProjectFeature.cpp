/*
 * Turns the page's actions into state changes and database work. body() puts the binding and task
 * editor reducers around reduce(), which handles each action by changing the state, starting an
 * effect, or both. Effects run as coroutines on copies of what they need and reach the state again
 * only by sending an action, as UpdateProject does with UpdateProjectValue. Tasks and sections are
 * read from shared collections in the state, while writes go to the database, so most edits here
 * don't touch those collections directly.
 */
#include "Projects/ProjectFeature/ProjectFeature.h"

#include "Tasks/Editor/TaskSaveQueue.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Projects/ProjectLog.h"
#include "Projects/ProjectSaves.h"

#include <cstdio>

VEL_ACTION_MEMBERS(ProjectFeature)
bool ProjectFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(ProjectFeature::State)

using E = arch::Effect<ProjectFeature::Action>;

namespace {

const arch::Animation kQuickSpring = arch::Animation::spring(150);
const arch::Animation kSettleSpring = arch::Animation::spring(500);

// An error-level line on the page's log and the banner with its title.
void logAndWarn(const char* logText, const char* bannerTitle, const std::exception& error,
                const std::shared_ptr<arch::Clock>& clock)
{
    // logText is used as a printf format and has to hold exactly one %s, which takes the error's
    // text.
    qCCritical(lcProjectFeature, logText, error.what());
    showWarning(LocalizedText(bannerTitle), std::nullopt, WarningType::error, clock);
}

// The section id equals the page's id, which is also the id sectionStates() gives its "No Section"
// row, so a new task belongs to that row.
TaskDo newTask(const QString& id, const QString& pageID, Date now)
{
    TaskDo::Arguments arguments;
    arguments.id = id;
    arguments.projectID = pageID;
    arguments.sectionID = pageID; // "No Section"
    arguments.index = 0;
    arguments.coins = 1;
    arguments.priority = 1;
    arguments.creationDate = now;
    arguments.isRepeating = false;
    return TaskDo(arguments);
}

// Scans all the shared tasks and keeps their order. Both the count for the alert and the emptying
// of a page go through here, so they agree on which tasks belong to the page.
QStringList pageTaskIDs(const ProjectFeature::State& state)
{
    QStringList ids;
    for (const TaskDo& task : state.allTasks.value())
        if (task.projectID == state.id)
            ids.append(task.id);
    return ids;
}

// Each of the page's tasks through the trash: the completed ones into
// "deleted", the deleted ones for good. The first failure ends it.
E deleteAllPageTasks(const ProjectFeature::State& state)
{
    // The ids are fixed before the effect starts: a task that joins the page while the loop is
    // running is not trashed.
    const QStringList ids = pageTaskIDs(state);
    const DataManager data = arch::dependency<SwiftDataProvider>();
    return E::run([data, ids](arch::Send<ProjectFeature::Action>) -> QCoro::Task<> {
        TaskDatabase taskDB = data.taskDB;
        try {
            for (const QString& id : ids)
                co_await taskDB.trashTask(id);
        } catch (const std::exception&) {
            // The tasks not reached stay where they are.
        }
    });
}

} // namespace

int ProjectFeature::countOfPageTasks(const State& state)
{
    return int(pageTaskIDs(state).size());
}

// These lists have fixed ids and are made from them by Project::fromBaseProjectID, so
// UpdateProject needs no database read for them.
bool ProjectFeature::isBuiltInList(const QString& id)
{
    return id == Project::inboxID || id == Project::completedID || id == Project::deletedID;
}

arch::IdentifiedArray<ProjectSectionFeature::State>
ProjectFeature::sectionStates(const Project& project, const arch::IdentifiedArray<ProjectSection>& allSections)
{
    QList<ProjectSection> sections;
    for (const ProjectSection& section : allSections)
        if (section.projectID == project.id)
            sections.append(section);
    // A stable sort keeps sections of equal index in their order in allSections: A with 1, B with
    // 0 and C with 1 come out as B, A, C.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ProjectSection& a, const ProjectSection& b) { return a.index < b.index; });

    // This row is made here rather than taken from allSections. It is put in front after the sort,
    // so it leads even when a section has an index of 0 or less.
    ProjectSection::Arguments none;
    none.hadChanges = true;
    none.id = project.id;
    none.index = 0;
    none.projectID = project.id;
    none.title = QStringLiteral("No Section");
    sections.prepend(ProjectSection(none));

    arch::IdentifiedArray<ProjectSectionFeature::State> states;
    for (const ProjectSection& section : sections)
        states.appendIfAbsent(ProjectSectionFeature::State(section));
    return states;
}

arch::Reducer<ProjectFeature::State, ProjectFeature::Action> ProjectFeature::body()
{
    arch::Reducer<State, Action> page = &ProjectFeature::reduce;
    // Order matters. The binding reducer goes first, so that reduce() finds the new value already
    // in the state when it saves the title and notes. The editor's reducer is wrapped around the
    // page's and gets its action first, since handleTaskEditorAction() may then reset the very
    // state the editor works on.
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        arch::ifLet<TaskEditorFeature>(page, &State::taskEditorState, arch::caseOf<Action, TaskEditorAction>()),
    });
}

arch::Effect<ProjectFeature::Action> ProjectFeature::reduce(State& state, const Action& action)
{
    // The cases that start an effect copy ids, values and dependencies into locals first. The
    // coroutine can resume after reduce() has returned and the page has moved on, so no lambda
    // passed to E::run may capture `state`.
    return std::visit(
        arch::Overloaded{
            [&](const AddButtonTapped&) {
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                // The id and the creation date come from dependencies, which lets them be replaced
                // by fixed values, and both are settled before the effect starts.
                const QString taskID = arch::dependency<arch::UUIDProvider>()();
                const TaskDo task = newTask(taskID, state.id, arch::dependency<arch::DateProvider>()());
                const QString pageID = state.id;
                return E::run([data, clock, task, pageID](arch::Send<Action>) -> QCoro::Task<> {
                    TaskDatabase taskDB = data.taskDB;
                    try {
                        co_await taskDB.addTask(task.id, task, pageID, true);
                    } catch (const std::exception& error) {
                        std::printf("Error adding task: %s\n", error.what());
                        std::fflush(stdout);
                        showWarning(LocalizedText("Error creating task"), std::nullopt, WarningType::error, clock);
                    }
                });
            },
            [&](const arch::BindingAction<State>&) {
                // Whatever changed, the page's title and notes are saved as they are now.
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString id = state.id;
                const QString title = state.project.title;
                const QString notes = state.project.notes;
                return E::run([data, clock, id, title, notes](arch::Send<Action>) -> QCoro::Task<> {
                    // Sets the title, the notes and the change flag and nothing else, so the other
                    // fields of the project it is handed keep their values.
                    auto change = [title, notes](Project& project) {
                        project.title = title;
                        project.notes = notes;
                        project.hadChanges = true;
                    };
                    try {
                        co_await ProjectSaves::save(data, id, change);
                    } catch (const std::exception& error) {
                        logAndWarn("Error updating project: %s", "Error updating project", error, clock);
                    }
                });
            },
            [&](const ChangeUndoCompleteWarningVisibility& a) {
                state.showUndoCompleteWarning = a.visibility;
                return E::none();
            },
            [&](const DatePickerAction&) { return E::none(); },
            [&](const DeleteAllSelectedTasks&) { return E::none(); },
            [&](const HoveredNewSectionButton& a) {
                state.isHoveringNewSectionButton = a.isHovering;
                return E::none();
            },
            [&](const HoveredNewTaskButton& a) {
                state.isHoveringNewTaskButton = a.isHovering;
                return E::none();
            },
            [&](const HoveredIcon& a) {
                state.isHoveringIcon = a.isHovering;
                return E::none();
            },
            [&](const ProjectSelectionAction&) { return E::none(); },
            [&](const TaskEditorAction& a) { return handleTaskEditorAction(state, a.action); },
            [&](const UndoCompleteTask& a) {
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString taskID = a.taskID;
                return E::run([data, clock, taskID](arch::Send<Action>) -> QCoro::Task<> {
                    TaskDatabase taskDB = data.taskDB;
                    try {
                        // The store toggles: only a task that is still completed goes back.
                        const std::optional<TaskDo> task = co_await taskDB.fetchTask(taskID);
                        // The check is made on the task as fetched now, not on the page's copy. If
                        // the undo is asked for twice, the second run finds a task that is no
                        // longer done and leaves it, where a blind toggle would complete it again.
                        // A task that is gone is skipped too.
                        if (task && task->done && task->projectID == Project::completedID)
                            co_await taskDB.toggleTaskCompletion(taskID);
                    } catch (const std::exception& error) {
                        logAndWarn("Error trying to move task from completed back to project: %s",
                                   "Error trying to move task from completed back to project", error, clock);
                    }
                });
            },
            [&](const UpdateIsHoveringPet& a) {
                state.isHoveringPet = a.hover;
                return E::none();
            },
            [&](const UpdateProjectValue& a) {
                // A late answer of the page before (the page's state is the detail column's one
                // slot): another project's value would show its title, sections and tasks here.
                if (a.project.id != state.id) {
                    qCDebug(lcProjectFeature) << "Ignoring the value of project" << a.project.id << "on the page of" << state.id;
                    return E::none();
                }
                state.project = a.project;
                return E::none();
            },
            [&](const UpdateShowPetEditor& a) {
                state.showPetEditor = a.newValue;
                return E::none();
            },
            [&](const UpdateTaskEditorVisibility& a) {
                state.showTaskEditorSheet = a.visibility;
                return E::none();
            },
            [&](const AddSectionButtonTapped&) {
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const QString pageID = state.id;
                return E::run([data, pageID](arch::Send<Action>) -> QCoro::Task<> {
                    const SectionDatabase sectionDB = data.sectionDB;
                    try {
                        co_await sectionDB.createSection(pageID);
                    } catch (const std::exception& error) {
                        std::printf("Error adding section: %s\n", error.what());
                        std::fflush(stdout);
                    }
                });
            },
            [&](const DeleteAllTasksButtonTapped&) {
                // The deleted list's tasks go for good: the alert names how many first.
                if (state.id == Project::deletedID && ProjectFeature::countOfPageTasks(state) > 0) {
                    state.showDeleteAllAlert = true;
                    return E::none();
                }
                return deleteAllPageTasks(state);
            },
            [&](const DeleteAllAlertButtonTapped&) {
                state.showDeleteAllAlert = false;
                // The ids are collected again at this moment, so tasks that reached the list while
                // the alert was open go as well.
                return deleteAllPageTasks(state);
            },
            [&](const DeleteAllAlertCancelled&) {
                state.showDeleteAllAlert = false;
                return E::none();
            },
            [&](const DeleteKeyPressed&) {
                // The key acts on the highlighted sections and the selected tasks. Both lists are
                // copied, so a change of selection during the deletion doesn't alter what is
                // deleted.
                const QStringList sections = state.highlightedSectionsIDs;
                const QStringList tasks = state.selectedTasks.value();
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                return E::run([data, clock, sections, tasks](arch::Send<Action> send) -> QCoro::Task<> {
                    const SectionDatabase sectionDB = data.sectionDB;
                    TaskDatabase taskDB = data.taskDB;
                    try {
                        // Sections go before tasks, one at a time. The first failure ends both
                        // loops: what was deleted before it stays deleted, the rest is not tried,
                        // and the page's project is not read again.
                        for (const QString& id : sections)
                            co_await sectionDB.deleteSection(id);
                        for (const QString& id : tasks)
                            co_await taskDB.trashTask(id);
                    } catch (const std::exception& error) {
                        logAndWarn("Error deleting tasks: %s", "Error deleting tasks", error, clock);
                        co_return;
                    }
                    send(UpdateProject{}, kSettleSpring);
                });
            },
            [&](const EditButtonTapped&) {
                state.showProjectEditorSheet = true;
                return E::none();
            },
            [&](const FinishTaskEdit&) {
                // Cleared whether or not an editor is open. These are shared values, so the change
                // is not confined to this page's state.
                state.selectedTasks.set({});
                state.selectedSections.set({});
                state.draggedTasks.set({});
                state.draggedSections.set({});
                // Taken before the reset below, which destroys the editor's state and the id with
                // it.
                std::optional<QString> editedID;
                if (state.taskEditorState)
                    editedID = state.taskEditorState->id;
                state.taskEditorState.reset();
                state.showProjectEditor = false;
                state.showTaskEditorSheet = false;
                // Without an open editor there is no task to check, and only the selections and
                // flags have changed.
                if (!editedID)
                    return E::none();
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString id = *editedID;
                return E::run([data, clock, id](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        co_await TaskSaveQueue::deleteIfEmptyAfterSaves(data.taskDB, id);
                    } catch (const std::exception& error) {
                        logAndWarn("Error checking for task details for deletion: %s",
                                   "Error checking for task details for deletion", error, clock);
                    }
                });
            },
            [&](const IconButtonTapped&) {
                // A toggle: a second tap closes what the first one opened.
                state.showProjectEditor = !state.showProjectEditor;
                return E::none();
            },
            [&](const SelectedTasksChanged&) {
                const QStringList selected = state.selectedTasks.value();
                // Only a single selected task opens the editor. With none or several selected, an
                // editor that is already open stays as it is.
                if (selected.size() != 1)
                    return E::none();
                // byId() hands back a pointer into this collection, so the local has to live for
                // as long as `task` is used.
                const arch::IdentifiedArray<TaskDo> tasks = state.allTasks.value();
                const TaskDo* task = tasks.byId(selected.first());
                if (!task)
                    return E::none();
                const Date now = arch::dependency<arch::DateProvider>()();
                // Set before the effects below are sent, because the editor's reducer works on
                // this optional and needs a value there when UpdateEditor arrives.
                state.taskEditorState =
                    TaskEditorFeature::State(now, std::nullopt, task->id, false, std::nullopt, QString(), now, *task);
                state.showTaskEditorSheet = true;
                // The editor gets its task first and the visibility second. The flag is already
                // true by then; the second action brings the spring animation with it.
                return E::concatenate(
                    E::send(TaskEditorAction{TaskEditorFeature::UpdateEditor{task->id, *task}}),
                    E::send(UpdateTaskEditorVisibility{true}, kQuickSpring));
            },
            [&](const OnAppear&) {
                // The completed and deleted lists leave the last page's id in place. The inbox is
                // built in too but does count as a current project.
                if (state.id == Project::completedID || state.id == Project::deletedID)
                    return E::none();
                const QString id = state.id;
                state.currentProject.withLock([&id](std::optional<QString>& current) { current = id; });
                return E::none();
            },
            [&](const UpdateProject&) {
                // Answered within this call, with no effect and no second action.
                if (isBuiltInList(state.id)) {
                    state.project = Project::fromBaseProjectID(state.id);
                    return E::none();
                }
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString id = state.id;
                return E::run([data, clock, id](arch::Send<Action> send) -> QCoro::Task<> {
                    // Declared outside the try so that only the fetch is guarded: after a failure
                    // the coroutine stops, and the send happens beyond the handler.
                    std::optional<Project> project;
                    try {
                        project = co_await ProjectSaves::fetch(data, id);
                    } catch (const std::exception& error) {
                        logAndWarn("Error updating project: %s", "Error updating project", error, clock);
                        co_return;
                    }
                    // A project that isn't found leaves the page as it was. One that is found
                    // still has to pass the id check in UpdateProjectValue, since the page may
                    // have changed during the fetch.
                    if (project)
                        send(UpdateProjectValue{*project}, kSettleSpring);
                });
            },
            [&](const UpdateSections&) {
                // Built from state.project, not state.id: if this runs before the project's value
                // has arrived, the rows are those of the project held until then. The whole
                // collection is replaced, so anything kept in the old row states is lost.
                state.sectionStates = sectionStates(state.project, state.allSections.value());
                return E::none();
            },
        },
        action);
}
