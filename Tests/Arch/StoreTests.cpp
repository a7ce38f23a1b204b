/*
 * Pins down the path of an action through a store: the reducer changes the state, observers are
 * told, and actions that effects send synchronously follow in turn, all before send returns.
 * Scoped stores wrap a child's action for the parent and read the child's state from it, so a tap
 * in a row ends up in the app's state. The later tests separate what ends with a store, its
 * running effects, from background work that outlives it. Subscriptions are held in locals where a
 * test goes on listening.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

using namespace arch;

TEST(Store, sendReducesAndTellsObserversBeforeReturning)
{
    Store<CounterFeature> store;
    QList<int> seen;
    auto subscription = store.observe([](const CounterFeature::State& s) { return s.count; },
                                      [&](int count) { seen << count; });
    store.send(CounterFeature::Increment{});
    EXPECT_EQ(store.state().count, 1);
    // Observing a projection reports its current value at once, hence the leading 0; the 1 comes
    // from the action.
    EXPECT_EQ(seen, (QList<int>{0, 1}));
}

TEST(Store, projectionObserversHearOnlyRealChanges)
{
    Store<CounterFeature> store;
    int countChanges = 0;
    int anyChanges = 0;
    QList<int> onChangeValues;
    // Unlike observe, onChange stays silent at subscription, so only the later values 1 and 0 are
    // recorded.
    auto a = store.onChange([](const CounterFeature::State& s) { return s.count; }, [&](int v) { ++countChanges; onChangeValues << v; });
    auto b = store.observe([&] { ++anyChanges; });
    store.send(CounterFeature::SetPassword{QStringLiteral("x")}); // count unchanged
    store.send(CounterFeature::Increment{});
    store.send(CounterFeature::Decrement{});
    EXPECT_EQ(countChanges, 2);
    EXPECT_EQ(onChangeValues, (QList<int>{1, 0}));
    // The observer without a projection hears of all three actions, the password change included,
    // since each one changed some part of the state.
    EXPECT_EQ(anyChanges, 3);

    a.cancel();
    store.send(CounterFeature::Increment{});
    EXPECT_EQ(countChanges, 2);
}

TEST(Store, contextObserverEndsWithItsObject)
{
    Store<CounterFeature> store;
    int calls = 0;
    {
        QObject context;
        // No subscription is kept here: the context object bounds the observer's life, so the
        // second increment, sent after its destruction, is not counted.
        store.onChange(&context, [](const CounterFeature::State& s) { return s.count; }, [&](int) { ++calls; });
        store.send(CounterFeature::Increment{});
    }
    store.send(CounterFeature::Increment{});
    EXPECT_EQ(calls, 1);
}

TEST(Store, animationHintReachesObservers)
{
    Store<CounterFeature> store;
    std::optional<Animation> during;
    // The hint is read inside the callback because it belongs to the notification under way. The
    // second send carries none, so the same callback then stores an empty value.
    auto s = store.observe([&] { during = store.animation(); });
    store.send(CounterFeature::Increment{}, Animation::spring());
    ASSERT_TRUE(during);
    EXPECT_EQ(during->curve, Animation::Curve::spring);
    store.send(CounterFeature::Increment{});
    EXPECT_FALSE(during);
}

TEST(Store, scopesTwoLevelsDeepReadThroughAndWrapActions)
{
    AppFeature::State initial;
    initial.list.rows = IdentifiedArray<RowFeature::State>{row("a"), row("b")};
    Store<AppFeature> app(initial);
    // A scope needs two things: the member that holds the child's state, and the action case that
    // wraps the child's actions for the parent.
    Store<ListFeature> list = app.scope<ListFeature>(&AppFeature::State::list, caseOf<AppFeature::Action, AppFeature::List>());
    // The result is optional because no row may have that id.
    auto rowB = list.scopeElement<RowFeature>(&ListFeature::State::rows, QStringLiteral("b"),
                                              caseOf<ListFeature::Action, ListFeature::Rows>());
    ASSERT_TRUE(rowB);

    QList<int> taps;
    auto sub = rowB->observe([](const RowFeature::State& s) { return s.taps; }, [&](int t) { taps << t; });
    int listNotifications = 0;
    auto listSub = list.observe([&] { ++listNotifications; });

    rowB->send(RowFeature::Tap{});
    EXPECT_EQ(app.state().list.rows.byId(QStringLiteral("b"))->taps, 1);
    EXPECT_EQ(app.state().list.rows.byId(QStringLiteral("a"))->taps, 0);
    EXPECT_EQ(rowB->state().taps, 1);
    // The one tap passes through the app's reducer exactly once on its way down to the row.
    EXPECT_EQ(app.state().sends, 1);
    EXPECT_EQ(taps, (QList<int>{0, 1}));
    // One action gives the list in the middle one notification, although the change lies a level
    // below it.
    EXPECT_EQ(listNotifications, 1);

    // A change elsewhere in the app does not reach the row's observers.
    list.send(ListFeature::OpenDetail{});
    EXPECT_EQ(taps, (QList<int>{0, 1}));

    // A removed element is gone from new scopes; the old store keeps its last state.
    list.send(ListFeature::RemoveRow{QStringLiteral("b")});
    // The scope is looked up by id at this moment, so a removed row gives no store.
    EXPECT_FALSE(list.scopeElement<RowFeature>(&ListFeature::State::rows, QStringLiteral("b"),
                                               caseOf<ListFeature::Action, ListFeature::Rows>()));
    EXPECT_EQ(rowB->state().taps, 1);
}

TEST(Store, optionalScopeExistsOnlyWhileChildIsPresent)
{
    Store<ListFeature> list;
    auto path = caseOf<ListFeature::Action, ListFeature::Detail>();
    // While the optional child is absent there is nothing to scope to.
    EXPECT_FALSE(list.scopeIf<CounterFeature>(&ListFeature::State::detail, path));

    list.send(ListFeature::OpenDetail{});
    auto detail = list.scopeIf<CounterFeature>(&ListFeature::State::detail, path);
    ASSERT_TRUE(detail);
    auto sub = detail->observe([] {});
    detail->send(CounterFeature::Increment{});
    EXPECT_EQ(list.state().detail->count, 1);

    list.send(ListFeature::CloseDetail{});
    EXPECT_FALSE(list.scopeIf<CounterFeature>(&ListFeature::State::detail, path));
    // The store made earlier stays usable after the child is gone and keeps the count of 1 it last
    // saw.
    EXPECT_EQ(detail->state().count, 1);          // last known state
    detail->send(CounterFeature::Increment{});   // dropped by ifLet
    // The late action must not bring the closed child back.
    EXPECT_FALSE(list.state().detail.has_value());
}

TEST(Store, effectSendsAreProcessedInOrderAfterTheReducer)
{
    // An effect's synchronous send runs after the action that returned it.
    struct Chain {
        // The order is written by the reducer itself, so it shows when each action was handled,
        // not when it was sent.
        struct State {
            QStringList order;
            bool operator==(const State&) const = default;
        };
        struct A { bool operator==(const A&) const = default; };
        struct B { bool operator==(const B&) const = default; };
        using Action = std::variant<A, B>;
        static Effect<Action> reduce(State& s, const Action& a)
        {
            using E = Effect<Action>;
            return std::visit(Overloaded{
                [&](const A&) { s.order << "A"; return E::merge(E::send(B{}), E::send(B{})); },
                [&](const B&) { s.order << "B"; return E::none(); },
            }, a);
        }
    };
    Store<Chain> store;
    QStringList seenAtNotify;
    auto sub = store.observe([&] { seenAtNotify << store.state().order.join(""); });
    store.send(Chain::A{});
    EXPECT_EQ(store.state().order, (QStringList{"A", "B", "B"}));
    // Observers are told after each action: first "A", then "AB", then "ABB". The two B actions
    // wait until A has been fully handled and reported.
    EXPECT_EQ(seenAtNotify, (QStringList{"A", "AB", "ABB"}));
}

TEST(Store, destroyingTheStoreCancelsItsEffectsButNotBackgroundWork)
{
    auto clock = testClock();
    auto background = dependency<BackgroundTasksProvider>();
    bool backgroundFinished = false;
    {
        Store<CounterFeature> store;
        store.send(CounterFeature::Fetch{});
        // This work is handed to the background provider and not returned from a reducer, so the
        // store does not own it.
        background->run(TaskPriority::utility, QStringLiteral("write"), [clock, &backgroundFinished]() -> QCoro::Task<> {
            co_await clock->sleep(2s);
            backgroundFinished = true;
        });
        // One sleep belongs to the fetch effect and one to the background task.
        EXPECT_EQ(clock->pendingSleeps(), 2);
    }
    // Gives the cancelled effect a chance to unwind before the sleeps are counted again.
    drainEventLoop();
    // The store's sleep ended at once; the background sleep still waits.
    EXPECT_EQ(clock->pendingSleeps(), 1);
    EXPECT_EQ(background->pendingCount(), 1);
    // Time moves only when the test moves it, so the background task cannot have finished before
    // this step.
    clock->advance(2s);
    EXPECT_TRUE(background->drain());
    EXPECT_TRUE(backgroundFinished);
}

namespace {
// A store holding a shared count; its one action starts an effect that
// changes the count before its first suspension.
struct SharedBumpFeature {
    struct State {
        arch::Shared<int> count{arch::InMemoryKey<int>(QStringLiteral("storeTests.bump")), 0};
        bool operator==(const State&) const = default;
        VEL_FIELDS(count)
    };
    struct Bump {
        bool operator==(const Bump&) const = default;
    };
    using Action = std::variant<Bump>;
    static Effect<Action> reduce(State& state, const Action&)
    {
        // The handle is copied because the effect must not refer to the reducer's state argument.
        // The copy still reaches the same value.
        const arch::Shared<int> count = state.count;
        return Effect<Action>::run([count](Send<Action>) -> QCoro::Task<> {
            // There is no suspension before this line, so the change happens while send is still
            // starting the effect, after the reducer has left the state as it was.
            count.withLock([](int& c) { ++c; });
            co_return;
        });
    }
};
} // namespace

TEST(Store, aSharedChangeMadeWhileTheLastEffectStartsIsToldToObservers)
{
    Store<SharedBumpFeature> store;
    QList<int> seen;
    auto subscription = store.onChange([](const SharedBumpFeature::State& s) { return s.count.value(); },
                                       [&](int count) { seen << count; });
    store.send(SharedBumpFeature::Bump{});
    EXPECT_EQ(seen, (QList<int>{1})) << "no later action is needed for observers to hear of it";
}
