/*
 * Defines the states, actions and reducers the tests drive, nested so that AppFeature holds
 * ListFeature, which holds rows and counters. A reducer changes the state at once and returns an
 * effect for what comes later; an effect reaches the state only by sending another action. A
 * parent wraps a child's action in a struct of its own, and body() uses that struct to route the
 * action to the child's reducer. Delays use the clock and queue looked up as dependencies, so a
 * test can move time by hand.
 */
#pragma once

// Small features that exercise the core: a counter with timed effects, a row,
// and a list that holds rows, an optional detail and a sheet.

#include "Arch/Feature.h"
#include "Arch/TestStore.h"

#include <QString>

using namespace std::chrono_literals;

struct CounterFeature {
    // The defaulted == takes in a new field by itself, but VEL_FIELDS has to be extended by hand.
    // password stands in both lists, as a field and as a secret one.
    struct State {
        int count = 0;
        bool isLoading = false;
        QString query;
        QString result;
        QString password;
        bool operator==(const State&) const = default;
        VEL_FIELDS(count, isLoading, query, result, password)
        VEL_SECRET_FIELDS(password)
    };

    struct Increment { bool operator==(const Increment&) const = default; };
    struct Decrement { bool operator==(const Decrement&) const = default; };
    // Waits a second on the clock, then answers; a newer fetch replaces it.
    struct Fetch { bool operator==(const Fetch&) const = default; };
    struct FetchResponse { int value; bool operator==(const FetchResponse&) const = default; };
    struct CancelFetch { bool operator==(const CancelFetch&) const = default; };
    struct Search { QString query; bool operator==(const Search&) const = default; };
    struct SearchResponse { QString result; bool operator==(const SearchResponse&) const = default; };
    struct Close { bool operator==(const Close&) const = default; };
    struct SetPassword { QString password; bool operator==(const SetPassword&) const = default; };

    using Action = std::variant<Increment, Decrement, Fetch, FetchResponse, CancelFetch, Search, SearchResponse, Close,
                                SetPassword>;

    static arch::Effect<Action> reduce(State& state, const Action& action)
    {
        using E = arch::Effect<Action>;
        return std::visit(arch::Overloaded{
            [&](const Increment&) { ++state.count; return E::none(); },
            [&](const Decrement&) { --state.count; return E::none(); },
            [&](const Fetch&) {
                // Set at once, so loading shows from the send until FetchResponse or CancelFetch
                // clears it.
                state.isLoading = true;
                // Looked up while reducing and then captured by value, so the coroutine holds its
                // own handle on the clock.
                auto clock = arch::dependency<arch::ContinuousClockProvider>();
                // The answer is sent only if the sleep reports true, since a cancelled sleep ends
                // as well and waking alone does not prove that the second has passed. The id
                // "fetch" must match the one CancelFetch gives to E::cancel.
                return E::run([clock](arch::Send<Action> send) -> QCoro::Task<> {
                           if (co_await send.sleep(*clock, 1s))
                               send(FetchResponse{42});
                       })
                    .cancellable("fetch", true);
            },
            [&](const FetchResponse& r) { state.isLoading = false; state.count = r.value; return E::none(); },
            [&](const CancelFetch&) { state.isLoading = false; return E::cancel("fetch"); },
            [&](const Search& s) {
                state.query = s.query;
                const QString query = s.query;
                // The answer is worked out now and only its delivery waits. Searching "a" and then
                // "ab" within 300 ms gives one SearchResponse, with "AB".
                return E::send(SearchResponse{query.toUpper()})
                    .debounce("search", 300ms, arch::dependency<arch::MainQueueProvider>());
            },
            [&](const SearchResponse& r) { state.result = r.result; return E::none(); },
            [&](const Close&) { return E::dismiss(); },
            [&](const SetPassword& p) { state.password = p.password; return E::none(); },
        }, action);
    }
};

struct RowFeature {
    struct State {
        // The key by which an IdentifiedArray finds the row, so an update that changes it also
        // changes how the row is looked up.
        QString id;
        int taps = 0;
        bool operator==(const State&) const = default;
        VEL_FIELDS(id, taps)
    };
    struct Tap { bool operator==(const Tap&) const = default; };
    // Answers after 500 ms.
    struct TapLater { bool operator==(const TapLater&) const = default; };
    using Action = std::variant<Tap, TapLater>;

    static arch::Effect<Action> reduce(State& state, const Action& action)
    {
        using E = arch::Effect<Action>;
        return std::visit(arch::Overloaded{
            [&](const Tap&) { ++state.taps; return E::none(); },
            [&](const TapLater&) {
                auto clock = arch::dependency<arch::ContinuousClockProvider>();
                return E::run([clock](arch::Send<Action> send) -> QCoro::Task<> {
                    // The coroutine holds only the clock and send, not the state, so the count
                    // goes up when this Tap is reduced.
                    if (co_await send.sleep(*clock, 500ms))
                        send(Tap{});
                });
            },
        }, action);
    }
};

struct ListFeature {
    // A plain struct without actions of its own; its own field list gives the list's state a
    // second level of fields.
    struct Area {
        QString title;
        int order = 0;
        bool operator==(const Area&) const = default;
        VEL_FIELDS(title, order)
    };
    struct State {
        // Child state is held in three ways: many by id, one or none, and one presented. body()
        // attaches a child reducer to each of these three fields.
        arch::IdentifiedArray<RowFeature::State> rows;
        std::optional<CounterFeature::State> detail;
        arch::PresentationState<CounterFeature::State> sheet;
        Area area;
        QStringList log;
        bool operator==(const State&) const = default;
        VEL_FIELDS(rows, detail, sheet, area, log)
    };

    // Carries the row's id beside the row's action, so the element it is meant for can be found.
    struct Rows { arch::IdentifiedAction<QString, RowFeature::Action> action; bool operator==(const Rows&) const = default; };
    struct Detail { CounterFeature::Action action; bool operator==(const Detail&) const = default; };
    struct Sheet { arch::PresentationAction<CounterFeature::Action> action; bool operator==(const Sheet&) const = default; };
    struct OpenDetail { bool operator==(const OpenDetail&) const = default; };
    struct CloseDetail { bool operator==(const CloseDetail&) const = default; };
    struct OpenSheet { bool operator==(const OpenSheet&) const = default; };
    struct RemoveRow { QString id; bool operator==(const RemoveRow&) const = default; };

    using Action = std::variant<Rows, Detail, Sheet, OpenDetail, CloseDetail, OpenSheet, RemoveRow,
                                arch::BindingAction<State>>;

    // The parent's own reducer records what it sees, to show the order.
    static arch::Effect<Action> core(State& state, const Action& action)
    {
        using E = arch::Effect<Action>;
        return std::visit(arch::Overloaded{
            [&](const Rows& row) {
                // The pointer is null when no row has this id, and the log then shows -1 taps.
                const auto* element = state.rows.byId(row.action.id);
                state.log << QStringLiteral("parent saw row %1 with %2 taps").arg(row.action.id).arg(element ? element->taps : -1);
                return E::none();
            },
            [&](const Detail& detail) {
                // Only Increment is logged. The number tells whether the child ran first: starting
                // from 0, "at 1" means it had already counted when the parent looked.
                if (std::holds_alternative<CounterFeature::Increment>(detail.action))
                    state.log << QStringLiteral("parent saw detail at %1").arg(state.detail ? state.detail->count : -1);
                return E::none();
            },
            [&](const Sheet&) { return E::none(); },
            [&](const OpenDetail&) { state.detail = CounterFeature::State{}; return E::none(); },
            [&](const CloseDetail&) { state.detail.reset(); return E::none(); },
            [&](const OpenSheet&) { state.sheet = CounterFeature::State{}; return E::none(); },
            [&](const RemoveRow& remove) { state.rows.remove(remove.id); return E::none(); },
            [&](const arch::BindingAction<State>& binding) {
                // Notes the path and writes nothing; bindings have a reducer of their own in
                // body().
                state.log << QStringLiteral("bound %1").arg(binding.path());
                return E::none();
            },
        }, action);
    }

    static arch::Reducer<State, Action> body()
    {
        using namespace arch;
        // The type is spelled out because the lines below wrap this value and assign the result
        // back to it; with auto it would be a plain function pointer and could not hold the
        // wrapped reducers.
        Reducer<State, Action> parent = &ListFeature::core;
        parent = forEach<RowFeature>(parent, &State::rows, caseOf<Action, Rows>());
        parent = ifLet<CounterFeature>(parent, &State::detail, caseOf<Action, Detail>());
        parent = ifLetPresented<CounterFeature>(parent, &State::sheet, caseOf<Action, Sheet>());
        // parent here is core with all three child layers around it, so leaving out one of the
        // assignments above would cut that child off from its actions.
        return combine<State, Action>({bindingReducer<State, Action>(), parent});
    }
};

// A parent two levels above the counter: App -> List -> Counter (detail).
struct AppFeature {
    struct State {
        ListFeature::State list;
        int sends = 0;
        bool operator==(const State&) const = default;
        VEL_FIELDS(list, sends)
    };
    // Actions for the list and for the counter inside it arrive wrapped in this one, as in
    // List{Detail{Increment{}}}.
    struct List { ListFeature::Action action; bool operator==(const List&) const = default; };
    using Action = std::variant<List>;

    static arch::Reducer<State, Action> body()
    {
        using namespace arch;
        // Does not look at the action, so an Increment meant for the counter two levels down
        // raises sends by one just as an action for the list itself does.
        auto counting = [](State& state, const Action&) { ++state.sends; return Effect<Action>::none(); };
        return combine<State, Action>({scope<ListFeature>(&State::list, caseOf<Action, List>()), counting});
    }
};

// Fills the state by position, so id has to stay its first field and taps its second.
inline RowFeature::State row(const QString& id, int taps = 0)
{
    return {id, taps};
}
