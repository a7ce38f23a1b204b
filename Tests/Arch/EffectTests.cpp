/*
 * Runs small features through a store whose clock and main queue are moved by hand, and checks
 * when the effects they return deliver their actions. A test sends an action, advances testClock()
 * or testMainQueue(), and then takes the answer with receive(), whose lambda edits the expected
 * state. Before a check that nothing arrived, drainEventLoop() gives a queued delivery the chance
 * to show up. Features needed by a single test are declared inside it; the others come from
 * CounterFeature.
 */
#include "Fixtures.h"

#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using namespace arch;
using C = CounterFeature;

TEST(Effects, runSendsItsResultAfterTheClockMoves)
{
    TestStore<C> store;
    store.send(C::Fetch{}, [](C::State& s) { s.isLoading = true; });
    testClock()->advance(1s);
    store.receive(C::FetchResponse{42}, [](C::State& s) { s.isLoading = false; s.count = 42; });
    store.finish();
}

TEST(Effects, cancellingDropsSendsAndEndsSleepsAtOnce)
{
    TestStore<C> store;
    store.send(C::Fetch{}, [](C::State& s) { s.isLoading = true; });
    // The effect has reached its sleep by the time send returns, so the cancel below meets a
    // waiting effect and not one that has yet to start.
    EXPECT_EQ(testClock()->pendingSleeps(), 1);
    store.send(C::CancelFetch{}, [](C::State& s) { s.isLoading = false; });
    store.finish(); // the sleep ended without the clock moving
    // Goes past the one second deadline, so a sleep that had outlived the cancel would wake here
    // and its answer would be counted below.
    testClock()->advance(5s);
    drainEventLoop();
    EXPECT_EQ(store.pendingReceived(), 0);
}

TEST(Effects, cancelInFlightKeepsOnlyTheNewest)
{
    TestStore<C> store;
    store.send(C::Fetch{}, [](C::State& s) { s.isLoading = true; });
    testClock()->advance(500ms);
    // No lambda, because isLoading is already true and the second Fetch changes nothing in the
    // state.
    store.send(C::Fetch{});
    testClock()->advance(500ms); // the first would have answered now
    drainEventLoop();
    EXPECT_EQ(store.pendingReceived(), 0);
    // The second fetch began at 500 ms, so its second is over at 1500 ms, which this step reaches.
    testClock()->advance(500ms);
    store.receive(C::FetchResponse{42}, [](C::State& s) { s.isLoading = false; s.count = 42; });
}

TEST(Effects, debounceRunsOnlyAfterQuiet)
{
    TestStore<C> store;
    auto queue = testMainQueue();
    store.send(C::Search{"a"}, [](C::State& s) { s.query = "a"; });
    queue->advance(200ms);
    store.send(C::Search{"ab"}, [](C::State& s) { s.query = "ab"; });
    // The second Search came at 200 ms and restarted the wait, so it is due at 500 ms. This stops
    // at 499 ms, well past the 300 ms at which the first one would have fired.
    queue->advance(299ms);
    drainEventLoop();
    EXPECT_EQ(store.pendingReceived(), 0);
    queue->advance(1ms);
    store.receive(C::SearchResponse{"AB"}, [](C::State& s) { s.result = "AB"; });
    store.finish();
}

TEST(Effects, mergeRunsTogetherAndConcatenateInOrder)
{
    struct Timeline {
        struct State {
            QStringList events;
            bool operator==(const State&) const = default;
        };
        struct Go { bool concatenated; bool operator==(const Go&) const = default; };
        struct Mark { QString name; bool operator==(const Mark&) const = default; };
        using Action = std::variant<Go, Mark>;
        static Effect<Action> reduce(State& s, const Action& a)
        {
            using E = Effect<Action>;
            return std::visit(Overloaded{
                [&](const Go& go) {
                    auto clock = dependency<ContinuousClockProvider>();
                    auto after = [clock](Duration d, QString name) {
                        // Clock, delay and name are captured by value because the coroutine still
                        // needs them after reduce has returned.
                        return E::run([clock, d, name](Send<Action> send) -> QCoro::Task<> {
                            co_await send.sleep(*clock, d);
                            send(Mark{name});
                        });
                    };
                    // Merged, fast ends at 100 ms and slow at 300 ms; concatenated, fast starts
                    // its 100 ms only once slow is done.
                    if (go.concatenated)
                        return E::concatenate(after(300ms, "slow"), after(100ms, "fast"));
                    return E::merge(after(300ms, "slow"), after(100ms, "fast"));
                },
                [&](const Mark& mark) { s.events << mark.name; return E::none(); },
            }, a);
        }
    };
    for (bool concatenated : {false, true}) {
        SCOPED_TRACE(concatenated ? "concatenate" : "merge");
        Store<Timeline> store;
        store.send(Timeline::Go{concatenated});
        testClock()->advance(1s);
        drainEventLoop();
        EXPECT_EQ(store.state().events, concatenated ? QStringList({"slow", "fast"}) : QStringList({"fast", "slow"}));
    }
}

TEST(Effects, sendFromAnotherThreadArrivesOnTheGuiThread)
{
    struct Worker {
        struct State {
            bool onGuiThread = false;
            bool operator==(const State&) const = default;
        };
        struct Start { bool operator==(const Start&) const = default; };
        struct Done { bool operator==(const Done&) const = default; };
        using Action = std::variant<Start, Done>;
        static Effect<Action> reduce(State& s, const Action& a)
        {
            using E = Effect<Action>;
            return std::visit(Overloaded{
                [](const Start&) {
                    return E::run([](Send<Action> send) -> QCoro::Task<> {
                        // join() holds this thread until the send has returned, so a send that
                        // waited for this thread would never end.
                        std::thread([send] { send(Done{}); }).join();
                        co_return;
                    });
                },
                [&](const Done&) {
                    s.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                    return E::none();
                },
            }, a);
        }
    };
    Store<Worker> store;
    store.send(Worker::Start{});
    // Done is handled at some later turn of the event loop, so the state is polled rather than
    // read once.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return store.state().onGuiThread; }));
}

TEST(Effects, aThrowingEffectIsLoggedAndTheStoreGoesOn)
{
    struct Failing {
        struct State {
            int handled = 0;
            bool operator==(const State&) const = default;
        };
        struct Go { bool withHandler; bool operator==(const Go&) const = default; };
        struct Failed { bool operator==(const Failed&) const = default; };
        using Action = std::variant<Go, Failed>;
        static Effect<Action> reduce(State& s, const Action& a)
        {
            using E = Effect<Action>;
            return std::visit(Overloaded{
                [](const Go& go) {
                    auto work = [](Send<Action>) -> QCoro::Task<> {
                        throw std::runtime_error("disk full");
                        // Never reached, but it makes the lambda a coroutine, so the exception is
                        // kept in the task instead of leaving the call.
                        co_return;
                    };
                    if (go.withHandler)
                        return E::run(work, [](std::exception_ptr, Send<Action> send) { send(Failed{}); });
                    return E::run(work);
                },
                [&](const Failed&) { ++s.handled; return E::none(); },
            }, a);
        }
    };
    TestStore<Failing> store;
    store.send(Failing::Go{false});
    // The handler turns the exception into Failed, which also shows that the store still takes
    // actions after the unhandled one.
    store.send(Failing::Go{true});
    store.receive(Failing::Failed{}, [](Failing::State& s) { s.handled = 1; });
    store.finish();
}
