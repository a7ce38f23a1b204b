/*
 * Reduces the sidebar's actions to state changes and runs the effects that create areas and
 * projects. A tap on a creation button closes the popup at once and starts an effect that writes
 * to the database. When the write succeeds, the effect sends the editor's state and then its
 * visibility back as actions, and reduce copies them into the state. A failed write is logged and
 * no editor opens. The selected page and the sidebar's visibility are shared values, changed under
 * their lock.
 */
#include "Navigation/Sidebar/SidebarFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Style/Icons/IconManager.h"
#include "Style/Theme/Theme.h"
#include "Today/NewFeaturesCard/NewFeaturesUserData.h"

VEL_ACTION_MEMBERS(SidebarFeature)
bool SidebarFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(SidebarFeature::State)

namespace {

using E = arch::Effect<SidebarFeature::Action>;
const QString kNoArea = QStringLiteral("noArea");

QString accentHex()
{
    return Color::customAccent().toHexString();
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Renumbers the user's areas 1, 2, 3, ... in their order, then stores the new
// area at index 0, so it is listed first.
E createArea(const QString& id)
{
    // Dependencies, icons and colour are read here, while the effect is being built, and captured
    // by value, so the coroutine works with what was current at the tap.
    const DataManager data = arch::dependency<SwiftDataProvider>();
    const QStringList icons = IconManager::icons();
    const QString color = accentHex();
    return E::run([data, id, icons, color](arch::Send<SidebarFeature::Action> send) -> QCoro::Task<> {
        Area area(Area::Arguments{.color = color,
                                  .userID = QString(),
                                  .icon = QStringLiteral("square.on.square.intersection.dashed"),
                                  .id = id,
                                  .index = 0,
                                  .isExpanded = true,
                                  .isEncrypted = false,
                                  .title = QString()});
        try {
            // The numbering follows the order in which loadAreas returns the areas.
            const AreaDatabase::Areas areas = co_await data.areaDB.loadAreas();
            qint64 position = 0;
            for (const Area& stored : areas) {
                // The pseudo-area is skipped before the counter moves, so it leaves no gap in the
                // numbering.
                if (stored.id == kNoArea)
                    continue; // kept in memory only
                ++position;
                // Areas already in place are not written again. Stored indexes 1, 2, 5 cause one
                // update, 5 to 3; indexes 0, 1, 2 cause three, to 1, 2, 3.
                if (stored.index == position)
                    continue;
                Area renumbered = stored;
                renumbered.index = position;
                co_await data.areaDB.updateArea(renumbered, stored);
            }
            // The new area is added last, when index 0 has been freed. If this fails, the
            // renumbering done so far stays; the order is unchanged, and the next attempt skips
            // the areas already in place.
            co_await data.areaDB.addArea(area);
        } catch (const std::exception& error) {
            printLine(QStringLiteral("Error adding area with SwiftData: ") + errorText(error));
            // Leaving here keeps the editor from opening on an area that was not stored.
            co_return;
        }
        AreaEditorFeature::State editor;
        editor.area = area;
        editor.availableIcons = icons;
        editor.id = id;
        // The state goes first, so the editor has its area, icons and id by the time the sheet is
        // made visible.
        send(SidebarFeature::UpdateAreaEditorStateValue{editor});
        send(SidebarFeature::UpdateAreaEditorVisibility{true});
    });
}

// Stores the new project, and only then opens it.
E createProject(const QString& id)
{
    const DataManager data = arch::dependency<SwiftDataProvider>();
    const QStringList icons = IconManager::icons();
    const QString color = accentHex();
    return E::run([data, id, icons, color](arch::Send<SidebarFeature::Action> send) -> QCoro::Task<> {
        // The project starts outside any user area, with an empty title, which the sidebar row
        // shows as "New Project".
        Project project(Project::Arguments{.areaID = kNoArea,
                                           .baseProject = false,
                                           .color = color,
                                           .userID = QString(),
                                           .icon = QStringLiteral("square.dashed.inset.filled"),
                                           .id = id,
                                           .index = 0,
                                           .internalID = std::nullopt,
                                           .isEncrypted = false,
                                           .notes = QString(),
                                           .tasks = {},
                                           .title = QString()});
        bool stored = true;
        try {
            co_await data.projectDB.addProject(project);
        } catch (const std::exception&) {
            stored = false;
        }
        // On failure the selected page is left alone, so it never points to a project that was not
        // stored.
        if (!stored) {
            printLine(QStringLiteral("Error adding project with SwiftData"));
            co_return;
        }
        // The effect has no access to the reducer's state, so it changes the page through the
        // shared key.
        SharedKey::selectedPage().withLock([&](Panel& page) { page = Panel::project(id); });
        NewProjectEditorState editor;
        editor.availableIcons = icons;
        editor.id = id;
        editor.selectedColor = color;
        // As with areas, the editor's contents are sent before the sheet is shown.
        send(SidebarFeature::UpdateProjectEditorStateValue{editor});
        send(SidebarFeature::UpdateProjectEditorVisibility{true});
    });
}

} // namespace

// The two creation buttons have their own child reducers and states, and reduce handles the same
// button actions to start the creation. The area editor's reducer is tied to the optional
// areaEditorState, which is filled by UpdateAreaEditorStateValue.
arch::Reducer<SidebarFeature::State, SidebarFeature::Action> SidebarFeature::body()
{
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        arch::scope<SelectionButtonFeature>(&State::newAreaSelectionButtonState,
                                            arch::caseOf<Action, CreateAreaButtonAction>()),
        arch::scope<SelectionButtonFeature>(&State::newProjectSelectionButtonState,
                                            arch::caseOf<Action, CreateProjectButtonAction>()),
        arch::ifLet<AreaEditorFeature>(arch::Reducer<State, Action>(&SidebarFeature::reduce), &State::areaEditorState,
                                       arch::caseOf<Action, AreaEditorAction>()),
    });
}

// Each action type needs a case here, or std::visit does not compile; that is why actions with
// nothing to do at this level still have one returning no effect. Binding and area editor actions
// are handled by the other reducers joined in body.
arch::Effect<SidebarFeature::Action> SidebarFeature::reduce(State& state, const Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const AddProjectButtonTapped&) {
                // The same button opens and closes the popup; BackgroundTapped and a creation tap
                // only close it.
                state.showCreationSelectionPopup = !state.showCreationSelectionPopup;
                return E::none();
            },
            [&](const AddProjectButtonHovered& a) {
                state.highlightNewProjectButton = a.isHovering;
                return E::none();
            },
            [&](const AreaEditorAction&) { return E::none(); },
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const CreateAreaButtonAction& a) {
                // The button's other actions, such as hovering, concern its own reducer and must
                // not create anything.
                if (!std::holds_alternative<SelectionButtonFeature::ButtonTapped>(a.action))
                    return E::none();
                state.showCreationSelectionPopup = false;
                // The first call fetches the generator and the second makes the id. Taking it from
                // a dependency lets a test supply known ids.
                return createArea(arch::dependency<arch::UUIDProvider>()());
            },
            [&](const CreateProjectButtonAction& a) {
                const auto* tap = std::get_if<SelectionButtonFeature::ButtonTapped>(&a.action);
                if (!tap)
                    return E::none();
                state.showCreationSelectionPopup = false;
                // Unlike an area, a project gets its id from the tap action itself, so no id is
                // generated here.
                return createProject(tap->arg);
            },
            [&](const HoveredSidebarPeek&) { return E::none(); },
            [&](const ResizeHandleHovered& a) {
                state.showResizeHandle = a.isHovering;
                return E::none();
            },
            [&](const SidebarResized&) { return E::none(); },
            [&](const UpdateAreaEditorStateValue& a) {
                // This replaces the whole editor state, so anything left from an earlier area is
                // dropped.
                state.areaEditorState = a.state;
                return E::none();
            },
            [&](const UpdateAreaEditorVisibility& a) {
                state.showAreaEditorSheet = a.isVisible;
                return E::none();
            },
            [&](const UpdateProjectEditorStateValue& a) {
                state.projectEditorState = a.state;
                return E::none();
            },
            [&](const UpdateProjectEditorVisibility& a) {
                // Only the flag changes; the editor state stays in place when the sheet is hidden.
                state.showProjectEditorSheet = a.isVisible;
                return E::none();
            },
            [&](const BackgroundTapped&) {
                state.showCreationSelectionPopup = false;
                return E::none();
            },
            [&](const NewFeaturesCloseButtonTapped&) {
                const QString version = runningAppVersion();
                // Without a version there is nothing to record as seen, so no effect is started.
                if (version.isEmpty())
                    return E::none();
                const DataManager data = arch::dependency<SwiftDataProvider>();
                // The effect sends no action back; its only result is the stored user data. The
                // data manager and version are captured by value because it runs after reduce has
                // returned.
                return E::run([data, version](arch::Send<Action>) -> QCoro::Task<> {
                    co_await updateNewFeaturesUserData(data, version);
                });
            },
            [&](const OnAppear&) { return E::none(); },
            [&](const PerformSidebarResize&) { return E::none(); },
            [&](const SettingsButtonTapped&) {
                state.selectedPage.withLock([](Panel& page) { page = Panel::profile(); });
                return E::none();
            },
            [&](const ShowSidebarButtonTapped&) {
                // Reading and inverting the flag happen under one lock, so a change from elsewhere
                // cannot fall between them.
                state.showSidebar.withLock([](bool& shown) { shown = !shown; });
                return E::none();
            },
        },
        action);
}
