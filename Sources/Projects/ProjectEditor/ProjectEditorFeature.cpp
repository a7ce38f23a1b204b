/*
 * Turns the edits of one project into state changes and background saves. An edit is written to
 * the state first, then a small function that changes only the edited fields is handed to
 * ProjectSaves, which applies it to the stored project. Deleting takes three actions: one raises
 * the question, one runs the removal, and ProjectDeleted, sent only after the removal succeeded,
 * marks the state so that the sheet can close.
 */
#include "Projects/ProjectEditor/ProjectEditorFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Projects/ProjectLog.h"
#include "Projects/ProjectSaves.h"
#include "Style/Icons/IconManager.h"

#include <cstdio>

VEL_ACTION_MEMBERS(ProjectEditorFeature)
bool ProjectEditorFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(ProjectEditorFeature::State)

using E = arch::Effect<ProjectEditorFeature::Action>;

namespace {

// How a failed save is told. logAndBanner logs the exception and shows a fixed banner, ignoring
// the caller's text; print writes the text to stdout only; printAndBanner uses the text for both.
enum class Report { logAndBanner, print, printAndBanner };

// Saves one change of the stored project after the project's earlier saves.
E save(const QString& id, std::function<void(Project&)> change, Report report, const char* text)
{
    // The dependencies are looked up while the reducer runs, and the effect carries its own copies
    // of them.
    const DataManager data = arch::dependency<SwiftDataProvider>();
    const auto clock = arch::dependency<arch::MainQueueProvider>();
    // Everything is captured by value because the effect can outlive this call. text is a bare
    // pointer, so callers must pass a string literal or something that lives as long. The Send is
    // unnamed since a save reports no result to the state.
    return E::run([data, clock, id, change, report, text](arch::Send<ProjectEditorFeature::Action>) -> QCoro::Task<> {
        try {
            co_await ProjectSaves::save(data, id, change);
        } catch (const std::exception& error) {
            switch (report) {
            case Report::logAndBanner:
                qCCritical(lcProjectEditorFeature, "Error updating project: %s", error.what());
                showWarning(LocalizedText("Error updating project"), std::nullopt, WarningType::error, clock);
                break;
            case Report::print:
                std::printf("%s\n", text);
                break;
            case Report::printAndBanner:
                std::printf("%s\n", text);
                showWarning(LocalizedText(text), std::nullopt, WarningType::error, clock);
                break;
            }
            // Without the flush a buffered stdout could hold the line back for a long time.
            std::fflush(stdout);
        }
    });
}

} // namespace

// Title, notes and icon stay empty here; only the constructor that takes a project fills them.
ProjectEditorFeature::State::State(QString id, QString selectedColor)
    : availableIcons(IconManager::icons()), id(std::move(id)), selectedColor(std::move(selectedColor))
{
}

ProjectEditorFeature::State::State(const Project& project) : State(project.id, project.color)
{
    title = project.title;
    notes = project.notes;
    selectedIcon = project.icon;
}

arch::Reducer<ProjectEditorFeature::State, ProjectEditorFeature::Action> ProjectEditorFeature::body()
{
    // The binding reducer must stand before reduce: the binding case below reads the title and
    // notes from the state and needs the new text there. The other way round, typing "c" after
    // "Ab" would save "Ab" instead of "Abc".
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        &ProjectEditorFeature::reduce,
    });
}

arch::Effect<ProjectEditorFeature::Action> ProjectEditorFeature::reduce(State& state, const Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) {
                // The case does not ask which field was bound, so title and notes are written
                // together on every binding, including the one that closes the delete question.
                // They are copied because the state reference must not be kept for the later save.
                const QString title = state.title;
                const QString notes = state.notes;
                return save(
                    state.id,
                    [title, notes](Project& p) {
                        p.title = title;
                        p.notes = notes;
                        p.hadChanges = true;
                    },
                    Report::logAndBanner, "");
            },
            [&](const ColorTapped& a) {
                state.selectedColor = a.color;
                const QString color = a.color;
                return save(
                    state.id,
                    [color](Project& p) {
                        p.color = color;
                        p.hadChanges = true;
                    },
                    Report::print, "Error updating project color");
            },
            [&](const DeleteButtonHovered& a) {
                state.isHoveringDelete = a.hover;
                return E::none();
            },
            [&](const IconTapped& a) {
                state.selectedIcon = a.icon;
                // Choosing an icon ends the editing of whichever field had the focus.
                state.focusedField.reset();
                const QString icon = a.icon;
                return save(
                    state.id,
                    [icon](Project& p) {
                        p.icon = icon;
                        p.hadChanges = true;
                    },
                    Report::print, "Error updating project icon");
            },
            [&](const SetFocusedField& a) {
                state.focusedField = a.field;
                return E::none();
            },
            [&](const TitleDoneButtonTapped& a) {
                state.title = a.newTitle;
                const QString title = a.newTitle;
                return save(state.id, [title](Project& p) { p.title = title; }, Report::printAndBanner,
                            "Error updating project title");
            },
            [&](const ColorButtonTapped&) {
                state.showColorPicker = true;
                state.focusedField = Field::color;
                return E::none();
            },
            [&](const DeleteButtonTapped&) {
                // Only asks; the confirmation deletes.
                state.showDeleteConfirmation = true;
                return E::none();
            },
            [&](const DeleteConfirmationButtonTapped&) {
                // Lowered before the removal starts, so the question closes at once and does not
                // wait for the store, whatever the outcome.
                state.showDeleteConfirmation = false;
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString id = state.id;
                return E::run([data, clock, id](arch::Send<Action> send) -> QCoro::Task<> {
                    // The built-in lists are never deleted and their sheets stay.
                    if (ProjectDatabase::isBuiltIn(id))
                        co_return;
                    try {
                        co_await ProjectSaves::remove(data, id);
                    } catch (const std::exception& error) {
                        std::printf("Error deleting project\n");
                        std::fflush(stdout);
                        // The project is still there: the user must know the delete did not happen.
                        qCCritical(lcProjectEditorFeature, "Error deleting project: %s", error.what());
                        showWarning(LocalizedText("Error deleting project"), std::nullopt, WarningType::error, clock);
                        // Leaving without ProjectDeleted keeps isDeleted false, and so the sheet
                        // stays open.
                        co_return;
                    }
                    // Reached only once the removal has finished without an exception.
                    send(ProjectDeleted{}, arch::Animation::spring(500));
                });
            },
            [&](const IconButtonTapped&) {
                state.showIconPicker = true;
                state.focusedField = Field::icon;
                return E::none();
            },
            [&](const ProjectDeleted&) {
                // The view watches this flag and dismisses the sheet when it turns true.
                state.isDeleted = true;
                return E::none();
            },
        },
        action);
}
