/*
 * Handles the editing and deletion of one area. Field edits change the editor's copy first, so the
 * view follows at once, and then go to the store through updateField and saveAreaField, which work
 * on a freshly read area. The effects send no action back: failures end in a log line and a
 * banner. Picker, focus and confirmation actions touch only the state.
 */
#include "Navigation/Sidebar/AreaEditorFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Platform/Log/Log.h"
#include "Navigation/Sidebar/AreaFieldSave.h"

#include <functional>

VEL_ACTION_MEMBERS(AreaEditorFeature)
bool AreaEditorFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(AreaEditorFeature::State)

VELBIN_LOG_CATEGORY(lcAreaEditor, "AreaEditorFeature")

namespace {

using E = arch::Effect<AreaEditorFeature::Action>;

// logText is a printf-style format and needs one %s, which receives the error's text.
void report(const char* logText, const char* bannerTitle, const std::exception& error,
            const std::shared_ptr<arch::Clock>& clock)
{
    reportAreaFailure(lcAreaEditor(), logText, bannerTitle, error, clock);
}

// The data manager and clock are looked up here, while reducing, and copied into the effect, which
// may run after the dependency scope has ended. change runs later on the stored area, so it must
// own all it uses.
E updateField(const QString& id, std::function<void(Area&)> change, const char* logText)
{
    const DataManager data = arch::dependency<SwiftDataProvider>();
    const auto clock = arch::dependency<arch::MainQueueProvider>();
    return E::run([data, clock, id, change, logText](arch::Send<AreaEditorFeature::Action>) -> QCoro::Task<> {
        co_await saveAreaField(data, clock, id, change, logText, lcAreaEditor());
    });
}

} // namespace

arch::Reducer<AreaEditorFeature::State, AreaEditorFeature::Action> AreaEditorFeature::body()
{
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &AreaEditorFeature::reduce});
}

arch::Effect<AreaEditorFeature::Action> AreaEditorFeature::reduce(State& state, const Action& action)
{
    // The id of the area itself, not the editor's own State::id. It is a copy, because effects use
    // it after the reference to state is no longer valid.
    const QString id = state.area.id;
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const ColorTapped& a) {
                state.area.color = a.color;
                // Copied out of the action, which may be gone by the time the save reaches its
                // turn and calls the lambda.
                const QString color = a.color;
                return updateField(id, [color](Area& area) {
                    area.color = color;
                    area.hadChanges = true;
                }, "Error updating area color: %s");
            },
            [&](const IconTapped& a) {
                state.area.icon = a.icon;
                const QString icon = a.icon;
                return updateField(id, [icon](Area& area) {
                    area.icon = icon;
                    area.hadChanges = true;
                }, "Error updating area icon: %s");
            },
            [&](const SetFocusedField& a) {
                state.focusedField = a.field;
                return E::none();
            },
            [&](const TitleFieldHovered& a) {
                state.isHoveringTitle = a.hover;
                return E::none();
            },
            [&](const UpdateAreaTitle& a) {
                // Each title change starts a save of its own; the saves for one area run in turn,
                // so the last title sent is the last one written.
                state.area.title = a.title;
                const QString title = a.title;
                return updateField(id, [title](Area& area) { area.title = title; }, "Error updating area title: %s");
            },
            [&](const ClosePickers&) {
                // Closes both pickers, whichever is open, so the sender needn't know.
                state.showColorPicker = false;
                state.showIconPicker = false;
                return E::none();
            },
            [&](const ColorButtonTapped&) {
                // Focus leaves the text field before the picker opens, so no field stays marked as
                // being edited behind it.
                state.focusedField.reset();
                state.showColorPicker = true;
                return E::none();
            },
            [&](const DeleteButtonTapped&) {
                // Only asks for confirmation; the deletion waits for
                // DeleteConfirmationButtonTapped.
                state.showDeleteConfirmation = true;
                return E::none();
            },
            [&](const DeleteConfirmationButtonTapped&) {
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                return E::run([data, clock, id](arch::Send<Action>) -> QCoro::Task<> {
                    const AreaDatabase areaDB = data.areaDB;
                    try {
                        co_await areaDB.deleteArea(id);
                    } catch (const std::exception& error) {
                        // The coroutine handles the error itself, so a failed deletion leaves the
                        // editor's state unchanged.
                        report("Error deleting area: %s", "Error deleting area", error, clock);
                    }
                });
            },
            [&](const IconButtonTapped&) {
                state.focusedField.reset();
                state.showIconPicker = true;
                return E::none();
            },
        },
        action);
}
