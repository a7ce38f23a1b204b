/*
 * Handles the actions of a suggestion card. Edits from bindings are applied by the binding
 * reducer, the action button opens the card's sheet through state, and dismissing the new-features
 * card stores its notice in the user's record with an asynchronous effect. That effect sends no
 * action back, so its outcome doesn't show in the state.
 */
#include "DaySummary/Assistant/SuggestionCardFeature.h"

#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"

VEL_ACTION_MEMBERS(SuggestionCardFeature)
bool SuggestionCardFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(SuggestionCardFeature::State)

arch::Reducer<SuggestionCardFeature::State, SuggestionCardFeature::Action> SuggestionCardFeature::body()
{
    // Binding actions are handled by the first reducer, which is why `reduce` answers them with no
    // effect.
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &SuggestionCardFeature::reduce});
}

arch::Effect<SuggestionCardFeature::Action> SuggestionCardFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const DismissButtonTapped&) {
                // The card's own identity decides, not the id the view sent.
                if (state.id != newFeaturesNotice() || state.cardType != SuggestionType::newFeatures)
                    return E::none();
                // Resolved while the action is being reduced and captured by value, so the effect
                // doesn't look up the dependency when it runs later.
                const UserDatabase context = arch::dependency<SwiftDataProvider>().userDB;
                return E::run([context](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        // `base` stays as fetched while the copy gets the notice, because the
                        // update takes both the new record and the one it was made from.
                        const UserInfo base = co_await context.fetchUserInfo();
                        UserInfo user = base;
                        user.updateNotification = newFeaturesNotice();
                        co_await context.updateUserInfo(std::move(user), base);
                    } catch (...) {
                        printLine(QStringLiteral("Error updating new features user data."));
                    }
                });
            },
            [&](const ActionButtonTapped&) {
                state.showSheet = true;
                return E::none();
            },
        },
        action);
}
