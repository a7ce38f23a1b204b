/*
 * Combines the child features with the root's own reducer, which decides between onboarding and
 * the two columns and keeps the window, font and sidebar settings. Child actions go to the child
 * through its scope and also to reduce, which passes them to the root's handlers. UpdateAuthState
 * is the centre: an unavailable, signed-in or signed-out account each takes its own branch and
 * starts its own effect. Stored settings are read by the Get actions that startUp sends on
 * OnAppear.
 */
#include "Navigation/AppFeature/AppFeature.h"

#include "Navigation/AppFeature/SignIn.h"
#include "Style/Fonts/FontManager.h"
#include "Utilities/UserDefaultsManager.h"
#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningHelper.h"

VEL_ACTION_MEMBERS(AppFeature)
bool AppFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(AppFeature::State)

namespace {
// Signed out, no editor stays open on the account's tasks or events: the next
// account to sign in would see them and write its edits into its own store.
void closeTheAccountsEditors(DetailColumnFeature::State& column)
{
    column.todayState.taskEditorState.reset();
    column.todayState.eventEditorState.reset();
    column.plannerState.taskEditorState.reset();
    column.plannerState.eventEditorState.reset();
    // projectState is optional, so its editor is cleared only when a project state exists.
    if (column.projectState)
        column.projectState->taskEditorState.reset();
    // The selections are cleared along with the editors, so none of the old account's tasks or
    // events stays selected.
    column.todayState.selectedTasks.set({});
    column.todayState.selectedEvents.set({});
}

bool isToday(const Date& date, const Date& now, const QTimeZone& zone)
{
    // Compares calendar days in the given zone, not a span of 24 hours: 00:05 and 23:55 of one day
    // match, 23:55 and 00:05 of the next do not.
    return date.toQDateTime(zone).date() == now.toQDateTime(zone).date();
}
} // namespace

arch::Reducer<AppFeature::State, AppFeature::Action> AppFeature::body()
{
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        arch::scope<DetailColumnFeature>(&State::detailColumnState, arch::caseOf<Action, DetailColumnAction>()),
        arch::scope<OnboardingFeature>(&State::onboardingState, arch::caseOf<Action, OnboardingAction>()),
        arch::scope<SidebarFeature>(&State::sidebarState, arch::caseOf<Action, SidebarAction>()),
        &AppFeature::reduce,
    });
}

AppFeature::E AppFeature::reduce(State& state, const Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const DetailColumnAction& a) { return detailColumnAction(state, a.action); },
            [&](const FullScreenToggled& a) {
                // The detail column and the sidebar keep their own copies of this flag, so all
                // three must change together.
                state.isAppInFullScreen = a.newValue;
                state.detailColumnState.isAppInFullScreen = a.newValue;
                state.sidebarState.isAppInFullScreen = a.newValue;
                return E::none();
            },
            [&](const HoveredLeftScreenBorder& a) {
                // This only opens the peek, and only while the sidebar is hidden. Leaving the
                // border does not close it; the sidebar's HoveredSidebarPeek does.
                if (!state.showSidebar.value() && a.isHovering)
                    state.showSidebarPeek = true;
                return E::none();
            },
            [&](const OnboardingAction& a) { return onboardingAction(state, a.action); },
            [&](const SidebarAction& a) { return sidebarAction(state, a.action); },
            [&](const UpdateAuthState& a) {
                // This test must come first: any state that is not signed in falls through to the
                // last branch, which closes the editors and starts the sign-out clean-up.
                if (isAccountUnavailable(a.newState)) {
                    // Neither signed in nor out: nothing is wiped and the flow stays.
                    // A signed-in session goes on with what it read before.
                    if (!state.authState || !isSignedIn(*state.authState))
                        state.authState = a.newState;
                    showWarning(LocalizedText("The keychain could not be opened"),
                                LocalizedText(a.newState.errorMessage), WarningType::error);
                    // Closes a loop: when the service appears, RetryReadingAccount reads the
                    // account again and a new UpdateAuthState arrives here.
                    return retryWhenSecretServiceAppears();
                }
                if (isSignedIn(a.newState)) {
                    // Signed in at launch: straight to the two columns; a flow in progress goes on.
                    if (state.onboardingState.stage == OnboardingStage::welcome)
                        state.onboardingComplete = true;
                    state.authState = a.newState;
                    // Runs on every signed-in update, so also after the recheck that follows a
                    // profile action, not just at launch.
                    return userRecordCheck();
                }
                // Must be tested before the flag is cleared below. A finished flow starts over,
                // while a flow still in progress keeps its place when a signed-out state arrives.
                if (state.onboardingComplete)
                    state.onboardingState = OnboardingFeature::State(false, false);
                state.onboardingComplete = false;
                state.authState = a.newState;
                closeTheAccountsEditors(state.detailColumnState);
                return signOutCleanUp();
            },
            [&](const CheckForPetStore&) { return petStoreCheck(); },
            [&](const GetFontDesign&) {
                const UserDefaultsManager defaults = arch::dependency<UserDefaultsManager>();
                const std::optional<QVariant> stored = defaults.retrieveValue(UserDefaultsKeys::fontDesign);
                // A missing value, or one that is not a string, is replaced by Rounded, both in
                // the font manager and in the store, so the next read finds a value.
                if (stored && stored->typeId() == QMetaType::QString) {
                    FontManager::shared().setFontDesign(fontDesignFromName(stored->toString()));
                } else {
                    FontManager::shared().setFontDesign(FontDesign::Rounded);
                    defaults.saveValue(UserDefaultsKeys::fontDesign, QVariant(fontDesignName(FontDesign::Rounded)));
                }
                return E::none();
            },
            [&](const GetFontFactor&) {
                FontManager::shared().setFontFactor(state.fontSizeFactor.value());
                return E::none();
            },
            [&](const GetSideBarSize&) {
                const std::optional<QVariant> stored =
                    arch::dependency<UserDefaultsManager>().retrieveValue(UserDefaultsKeys::sideBarSize);
                // Only a float is accepted, the type SaveSideBarSize writes; with anything else
                // the current width stays, at first the default of 180.
                if (stored && stored->typeId() == QMetaType::Float)
                    state.sidebarWidth = stored->toFloat();
                return E::none();
            },
            [&](const GetDaySummary&) {
                if (!state.showDaySummary.value())
                    return E::none();
                const std::optional<DaySummary> held = SharedKey::daySummary().value();
                const Date now = arch::dependency<arch::DateProvider>()();
                // A summary already held for today ends it here, which spares the cloud fetch. One
                // from an earlier day, or none, goes on to daySummary.
                if (held && isToday(held->creationDate, now, arch::dependency<arch::CalendarProvider>().timeZone))
                    return E::none();
                return daySummary();
            },
            [&](const OnAppear&) { return startUp(); },
            [&](const PerformSidebarResize&) {
                // Makes the current width the base of the next drag. After a drag from 180 to 230,
                // a further translation of 20 gives 250; without this line it would give 200.
                state.previousSidebarWidth = state.sidebarWidth;
                return E::send(SaveSideBarSize{});
            },
            [&](const ResetOnboarding&) {
                state.onboardingState = OnboardingFeature::State(false, false);
                return E::none();
            },
            [&](const SaveSideBarSize&) {
                // fromValue keeps the float type that GetSideBarSize tests for; stored as a
                // double, the width would be ignored when read.
                arch::dependency<UserDefaultsManager>().saveValue(UserDefaultsKeys::sideBarSize,
                                                                  QVariant::fromValue(state.sidebarWidth));
                return E::none();
            },
            [&](const RetryReadingAccount&) { return readAccountAgain(); },
        },
        action);
}
