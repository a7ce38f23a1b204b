/*
 * Builds large reducers out of small ones, as lambdas that change the state in place and return
 * the effects to run. In the composing ones a CasePath picks the child's action out of the
 * parent's, `access` finds the child's state, and the child's effects are mapped back into parent
 * actions. ifLet, forEach and ifLetPresented run the child before the parent, then compare
 * presence before and after the parent to decide what to cancel. Their cancel ids are made when
 * the reducer is built, so one built reducer must serve the whole life of its state.
 */
#pragma once

#include "Arch/Binding.h"
#include "Arch/CasePath.h"
#include "Arch/Effect.h"
#include "Arch/IdentifiedArray.h"

#include <QVariant>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace arch {

template <typename State, typename Action>
using Reducer = std::function<Effect<Action>(State&, const Action&)>;

// The reducer of a feature: its `body()` when it has one, else its `reduce`.
template <typename F>
Reducer<typename F::State, typename F::Action> reducerOf()
{
    // Settled at compile time, so a feature needs just one of the two; with both, body() wins and
    // reduce is not called from here.
    if constexpr (requires { F::body(); })
        return F::body();
    else
        return [](typename F::State& state, const typename F::Action& action) { return F::reduce(state, action); };
}

// Runs the reducers in order on the same action and merges their effects.
template <typename State, typename Action>
Reducer<State, Action> combine(std::vector<Reducer<State, Action>> reducers)
{
    // A later reducer sees the state as the earlier ones left it: if the first sets a count to 1,
    // the second reads 1. An empty list leaves the state alone.
    return [reducers = std::move(reducers)](State& state, const Action& action) {
        std::vector<Effect<Action>> effects;
        effects.reserve(reducers.size());
        for (const auto& reducer : reducers)
            effects.push_back(reducer(state, action));
        return Effect<Action>::merge(std::move(effects));
    };
}

// Applies the BindingAction<State> case of the action, if it is one.
template <typename State, typename Action>
Reducer<State, Action> bindingReducer()
{
    return [](State& state, const Action& action) {
        // Action has to be a std::variant holding BindingAction<State> exactly once, or get_if
        // does not compile.
        if (const auto* binding = std::get_if<BindingAction<State>>(&action))
            binding->apply(state);
        return Effect<Action>::none();
    };
}

namespace detail {
QString nextCompositionId(const char* kind);
void logDroppedAction(const QString& where, const QString& action);

// Text form of an id for logs and for cancel ids. Two ids of one collection must not give the same
// text, or cancelling one element's effects would also hit the other's. Types not convertible to
// QString need a string conversion that QVariant knows.
template <typename Id>
QString idText(const Id& id)
{
    if constexpr (std::is_convertible_v<Id, QString>)
        return QString(id);
    else
        return QVariant::fromValue(id).toString();
}
} // namespace detail

// Runs a child reducer on a member of the state for the child's actions.
// `access` is a member pointer or a callable returning a reference.
template <typename State, typename Action, typename Access, typename ChildState, typename ChildAction>
Reducer<State, Action> scope(Access access, CasePath<Action, ChildAction> path, Reducer<ChildState, ChildAction> child)
{
    return [=](State& state, const Action& action) -> Effect<Action> {
        const ChildAction* childAction = path.extract(action);
        if (!childAction)
            return {};
        // Bound as a reference, so the child writes straight into the parent's state; a callable
        // must therefore return a reference to storage that outlives this call.
        ChildState& childState = std::invoke(access, state);
        return child(childState, *childAction).template map<Action>(path.embed);
    };
}

template <typename ChildF, typename State, typename Action>
Reducer<State, Action> scope(typename ChildF::State State::*member, CasePath<Action, typename ChildF::Action> path)
{
    return scope<State, Action, decltype(member), typename ChildF::State, typename ChildF::Action>(member, path,
                                                                                                   reducerOf<ChildF>());
}

// A child feature whose state is optional: the child runs first, then the
// parent. Actions for an absent child are dropped; the child's effects are
// cancelled when the parent makes its state absent.
template <typename State, typename Action, typename Access, typename ChildState, typename ChildAction>
Reducer<State, Action> ifLet(Reducer<State, Action> parent, Access access, CasePath<Action, ChildAction> path,
                             Reducer<ChildState, ChildAction> child)
{
    // Copies of the returned lambda carry this id along, so the cancel below matches effects
    // started by an earlier action.
    const CancelID id(detail::nextCompositionId("ifLet"));
    return [=](State& state, const Action& action) -> Effect<Action> {
        std::vector<Effect<Action>> effects;
        std::optional<ChildState>& slot = std::invoke(access, state);
        if (const ChildAction* childAction = path.extract(action)) {
            // The child goes first so that it still has its state when the parent reacts to the
            // same action by clearing it.
            if (slot)
                effects.push_back(child(*slot, *childAction).template map<Action>(path.embed).cancellable(id));
            else
                detail::logDroppedAction(QStringLiteral("ifLet"), describe(*childAction));
        }
        // Read before the parent runs, since the parent may empty the slot. Only present to absent
        // cancels: a parent that replaces one value with another does not stop the old child's
        // effects.
        const bool wasPresent = slot.has_value();
        effects.push_back(parent(state, action));
        // access is invoked again because the parent may have reassigned what it leads through,
        // which could leave slot referring to the old place.
        if (wasPresent && !std::invoke(access, state).has_value())
            effects.push_back(Effect<Action>::cancel(id));
        return Effect<Action>::merge(std::move(effects));
    };
}

template <typename ChildF, typename State, typename Action, typename Access>
Reducer<State, Action> ifLet(Reducer<State, Action> parent, Access access, CasePath<Action, typename ChildF::Action> path)
{
    return ifLet<State, Action, Access, typename ChildF::State, typename ChildF::Action>(parent, access, path,
                                                                                          reducerOf<ChildF>());
}

// Child features in an IdentifiedArray, addressed by IdentifiedAction: the
// element runs first, then the parent. Unknown ids are ignored; a removed
// element's effects are cancelled.
template <typename State, typename Action, typename Access, typename ChildState, typename Id, typename ChildAction>
Reducer<State, Action> forEach(Reducer<State, Action> parent, Access access,
                               CasePath<Action, IdentifiedAction<Id, ChildAction>> path,
                               Reducer<ChildState, ChildAction> element)
{
    // Base for one cancel id per element: base.child is given the element's id text, so removing
    // one element leaves the others' effects running.
    const CancelID base(detail::nextCompositionId("forEach"));
    return [=](State& state, const Action& action) -> Effect<Action> {
        std::vector<Effect<Action>> effects;
        IdentifiedArray<ChildState>& elements = std::invoke(access, state);
        if (const auto* elementAction = path.extract(action)) {
            Effect<ChildAction> childEffect;
            const Id id = elementAction->id;
            const bool found = elements.update(id, [&](ChildState& child) {
                childEffect = element(child, elementAction->action);
            });
            if (!found) {
                detail::logDroppedAction(QStringLiteral("forEach (unknown id %1)").arg(detail::idText(id)),
                                         describe(elementAction->action));
            } else {
                auto embed = path.embed;
                effects.push_back(childEffect
                                      .template map<Action>([embed, id](ChildAction a) {
                                          return embed(IdentifiedAction<Id, ChildAction>{id, std::move(a)});
                                      })
                                      .cancellable(base.child(detail::idText(id))));
            }
        }
        // Taken after the element has run and before the parent, so the comparison shows just what
        // the parent removed.
        const IdentifiedArray<ChildState> before = elements; // shares storage: no copy
        effects.push_back(parent(state, action));
        const IdentifiedArray<ChildState>& after = std::invoke(access, state);
        // A smaller size proves a removal; otherwise the ids are compared, as one removal plus one
        // insertion keeps the size. From ids 1, 2, 3 to 1, 3, 4 the sizes match, the ids differ,
        // and just element 2 is cancelled. Reordering enters the loop but cancels nothing.
        if (after.size() < before.size() || !(after.ids() == before.ids())) {
            for (const auto& old : before)
                if (!after.contains(old.id))
                    effects.push_back(Effect<Action>::cancel(base.child(detail::idText(old.id))));
        }
        return Effect<Action>::merge(std::move(effects));
    };
}

template <typename ChildF, typename State, typename Action, typename Access, typename Id>
Reducer<State, Action> forEach(Reducer<State, Action> parent, Access access,
                               CasePath<Action, IdentifiedAction<Id, typename ChildF::Action>> path)
{
    return forEach<State, Action, Access, typename ChildF::State, Id, typename ChildF::Action>(parent, access, path,
                                                                                               reducerOf<ChildF>());
}

// ---- presentation: sheets, popovers and alerts ----

template <typename ChildState>
using PresentationState = std::optional<ChildState>;

struct PresentationDismiss {
    bool operator==(const PresentationDismiss&) const = default;
};
template <typename ChildAction>
struct Presented {
    ChildAction action;
    bool operator==(const Presented&) const = default;
};
template <typename ChildAction>
using PresentationAction = std::variant<PresentationDismiss, Presented<ChildAction>>;

// A presented child: its actions arrive as Presented, a dismissal from the
// parent (PresentationDismiss) or from the child (Effect::dismiss()) clears
// the state after the parent has seen it, and cancels the child's effects.
template <typename State, typename Action, typename Access, typename ChildState, typename ChildAction>
Reducer<State, Action> ifLetPresented(Reducer<State, Action> parent, Access access,
                                      CasePath<Action, PresentationAction<ChildAction>> path,
                                      Reducer<ChildState, ChildAction> child)
{
    const CancelID id(detail::nextCompositionId("presentation"));
    return [=](State& state, const Action& action) -> Effect<Action> {
        std::vector<Effect<Action>> effects;
        std::optional<ChildState>& slot = std::invoke(access, state);
        // Points into action, which the parent gets as const, so the pointer still serves the
        // dismissal test after the parent has run.
        const auto* presentation = path.extract(action);
        if (presentation) {
            if (const auto* presented = std::get_if<Presented<ChildAction>>(presentation)) {
                if (slot) {
                    auto embed = path.embed;
                    // Lets a dismiss from the child come back as an ordinary parent action and
                    // take the same path as a dismissal by the parent.
                    const Action dismissAction = embed(PresentationDismiss{});
                    effects.push_back(child(*slot, presented->action)
                                          .template map<Action>(
                                              [embed](ChildAction a) { return embed(Presented<ChildAction>{std::move(a)}); },
                                              dismissAction)
                                          .cancellable(id));
                } else {
                    detail::logDroppedAction(QStringLiteral("presentation"), describe(presented->action));
                }
            }
        }
        // A dismissal arriving when nothing is presented finds false here, so it resets the slot
        // and cancels nothing.
        const bool wasPresent = slot.has_value();
        effects.push_back(parent(state, action));
        auto& after = std::invoke(access, state);
        // The reset comes after the parent so that the parent can still read the child's last
        // state. It also clears a new child that the parent sets while handling the dismissal.
        if (presentation && std::holds_alternative<PresentationDismiss>(*presentation))
            after.reset();
        if (wasPresent && !after.has_value())
            effects.push_back(Effect<Action>::cancel(id));
        return Effect<Action>::merge(std::move(effects));
    };
}

template <typename ChildF, typename State, typename Action, typename Access>
Reducer<State, Action> ifLetPresented(Reducer<State, Action> parent, Access access,
                                      CasePath<Action, PresentationAction<typename ChildF::Action>> path)
{
    return ifLetPresented<State, Action, Access, typename ChildF::State, typename ChildF::Action>(parent, access, path,
                                                                                                 reducerOf<ChildF>());
}

} // namespace arch
