// The cost of the state-management core beside the same work done by hand.

#include "Arch/Feature.h"
#include "Arch/TestStore.h"
#include "Support/RatioReporter.h"

#include <QCoreApplication>
#include <QPointF>

#include <vector>

namespace {

// Times sends through nested scoped stores, test-store checks and writes to shared values, and
// sets most of them against a plain baseline. Small features (a counter, wrapped level by level,
// and a holder of one shared value) supply the states and reducers. The benchmark bodies build
// their stores, arrays and observers before the timed loop, so setup stays out of the figures. At
// the end main passes pairs of benchmark names to the reporter as strings, so renaming a benchmark
// function means changing its entry there too.
struct Counter {
    struct State {
        int count = 0;
        bool operator==(const State&) const = default;
    };
    struct Increment { bool operator==(const Increment&) const = default; };
    using Action = std::variant<Increment>;
    static arch::Effect<Action> reduce(State& s, const Action&)
    {
        ++s.count;
        return {};
    }
};

// One level of nesting around a child feature.
template <typename Inner>
struct Wrap {
    struct State {
        typename Inner::State inner;
        // No reducer here changes this field, so an observer that selects it sees the same value
        // after each send.
        int sibling = 0;
        bool operator==(const State&) const = default;
    };
    struct Child {
        typename Inner::Action action;
        bool operator==(const Child&) const = default;
    };
    using Action = std::variant<Child>;
    // The reducer ties the inner state member to the Child action case. Nested three times, this
    // puts the counter of an L3 state at inner.inner.inner.count.
    static arch::Reducer<State, Action> body()
    {
        return arch::scope<Inner>(&State::inner, arch::caseOf<Action, Child>());
    }
};

using L1 = Wrap<Counter>;
using L2 = Wrap<L1>;
using L3 = Wrap<L2>;

void BM_StoreSendThreeScopesDeep(benchmark::State& state)
{
    arch::Store<L3> root;
    // Scoping runs from the outside in, and each step names the state member and the action case
    // of the level it leaves. The leaf takes plain Counter actions, while the root's action type
    // is a Child within a Child within a Child.
    auto s2 = root.scope<L2>(&L3::State::inner, arch::caseOf<L3::Action, L3::Child>());
    auto s1 = s2.scope<L1>(&L2::State::inner, arch::caseOf<L2::Action, L2::Child>());
    auto leaf = s1.scope<Counter>(&L1::State::inner, arch::caseOf<L1::Action, L1::Child>());
    std::vector<arch::Subscription> subscriptions;
    int seen = 0;
    // Five rounds of three give 15 observers, the number the hand-written baseline calls. Five
    // select the count that each send changes, five select the sibling that stays at 0, and five
    // watch the root without selecting a value.
    for (int i = 0; i < 5; ++i) {
        subscriptions.push_back(leaf.observe([](const Counter::State& c) { return c.count; }, [&](int v) { seen += v; }));
        subscriptions.push_back(s1.observe([](const L1::State& c) { return c.sibling; }, [&](int v) { seen += v; }));
        subscriptions.push_back(root.observe([&] { ++seen; }));
    }
    for (auto _ : state)
        leaf.send(Counter::Increment{});
    // Marks the sum as used, so the compiler cannot drop the observers' additions as dead work.
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_StoreSendThreeScopesDeep);

// The same change by hand: a function call that increments and tells 15 observers.
void BM_BaselineFunctionCall(benchmark::State& state)
{
    L3::State root;
    int seen = 0;
    std::vector<std::function<void()>> observers;
    for (int i = 0; i < 15; ++i)
        observers.push_back([&] { seen += root.inner.inner.inner.count; });
    // The observers read root by reference, so the change has to run before them for their sums to
    // include the new count.
    auto change = [&](L3::State& s) { ++s.inner.inner.inner.count; };
    for (auto _ : state) {
        change(root);
        for (auto& o : observers)
            o();
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_BaselineFunctionCall);

void BM_TestStoreRoundTrip(benchmark::State& state)
{
    // Takes the place of the issue handler with one that ignores its text. It is not put back when
    // this benchmark ends.
    arch::setIssueHandler([](const QString&) {});
    arch::TestStore<Counter> store;
    int expected = 0;
    for (auto _ : state) {
        // The store lives across iterations, so the closure states the absolute count after the
        // send: 1 in the first iteration, 2 in the second. Raising expected after the send would
        // describe the old state.
        ++expected;
        store.send(Counter::Increment{}, [expected](Counter::State& s) { s.count = expected; });
    }
}
BENCHMARK(BM_TestStoreRoundTrip);

void BM_BaselineReduceAndCompare(benchmark::State& state)
{
    Counter::State s;
    int expected = 0;
    for (auto _ : state) {
        ++expected;
        // The copy is taken before the reducer runs and then given the expected count, which
        // imitates a test store's check. In the third iteration before.count is 2, the reducer
        // makes s.count 3, before.count is set to 3, and the two compare equal.
        Counter::State before = s;
        Counter::reduce(s, Counter::Increment{});
        before.count = expected;
        benchmark::DoNotOptimize(before == s);
    }
}
BENCHMARK(BM_BaselineReduceAndCompare);

struct Item {
    QString id;
    QString title;
    int order = 0;
    bool operator==(const Item&) const = default;
};

// Ids are the decimal positions and order is the same number: items(3) holds ids "0", "1" and "2"
// with orders 0, 1 and 2. The benchmarks rely on this when they address an item by number or
// filter by order.
arch::IdentifiedArray<Item> items(int n)
{
    QList<Item> list;
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append({QString::number(i), QStringLiteral("Item %1").arg(i), i});
    return arch::IdentifiedArray<Item>(list);
}

void BM_SharedWrite10kWith20Observers(benchmark::State& state)
{
    arch::Shared<arch::IdentifiedArray<Item>> shared(arch::InMemoryKey<arch::IdentifiedArray<Item>>("bench"), {});
    const auto source = items(10000);
    QObject context;
    qsizetype seen = 0;
    for (int i = 0; i < 20; ++i)
        shared.observe(&context, [&](const arch::IdentifiedArray<Item>& a) { seen += a.size(); });
    // Assigning the source first brings back the title "Item 0", so the edit of id "0" changes
    // something in each iteration. In the opposite order the assignment would wipe out the edit.
    for (auto _ : state)
        shared.withLock([&](arch::IdentifiedArray<Item>& a) { a = source; a.set({"0", "changed", 0}); });
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_SharedWrite10kWith20Observers);

void BM_BaselineVectorCopy10k(benchmark::State& state)
{
    std::vector<Item> source;
    for (int i = 0; i < 10000; ++i)
        source.push_back({QString::number(i), QStringLiteral("Item %1").arg(i), i});
    std::vector<Item> target;
    for (auto _ : state) {
        // After the first iteration the target already has room, so this assigns 10,000 elements
        // without allocating the vector again. QString is implicitly shared, so the copies raise
        // reference counts rather than duplicate the text.
        target = source;
        target[0].title = QStringLiteral("changed");
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_BaselineVectorCopy10k);

// A feature that holds one shared value: the stores that do not hold the key written below.
struct Holder {
    struct State {
        // Holder states all name the key "bench.held", while the timed write goes to "bench.drag".
        // None of their states therefore contains the value written.
        arch::Shared<int> held{arch::InMemoryKey<int>("bench.held"), 0};
        bool operator==(const State&) const = default;
    };
    // A std::variant needs at least one alternative, so a feature without behaviour still declares
    // an action.
    struct Noop { bool operator==(const Noop&) const = default; };
    using Action = std::variant<Noop>;
    static arch::Effect<Action> reduce(State&, const Action&) { return {}; }
};

arch::Shared<QPointF> dragPoint() { return {arch::InMemoryKey<QPointF>("bench.drag"), QPointF()}; }

// One drag-position write (as on every mouse move) with `stores` observed stores that do not hold it.
void sharedWriteBeside(benchmark::State& state, int stores)
{
    std::vector<arch::Store<Holder>> all;
    std::vector<arch::Subscription> subscriptions;
    int seen = 0;
    // Stores and subscriptions stay in their vectors until the function returns, so all of them
    // exist during the timed writes. With a count of 0 the loop adds nothing and the same code
    // measures the bare write.
    for (int i = 0; i < stores; ++i) {
        all.emplace_back();
        subscriptions.push_back(all.back().observe([&] { ++seen; }));
    }
    auto drag = dragPoint();
    // Raised before each write, so the points run (1, 1), (2, 1), (3, 1) and no write repeats the
    // value before it.
    double x = 0;
    for (auto _ : state)
        drag.set(QPointF(++x, 1));
    benchmark::DoNotOptimize(seen);
}

void BM_SharedWriteBeside2000Stores(benchmark::State& state) { sharedWriteBeside(state, 2000); }
BENCHMARK(BM_SharedWriteBeside2000Stores);

void BM_SharedWriteNoStores(benchmark::State& state) { sharedWriteBeside(state, 0); }
BENCHMARK(BM_SharedWriteNoStores);

constexpr int bigCount = 50000;

const arch::IdentifiedArray<Item>& bigItems()
{
    // Built on the first call and kept until the process ends. The library may call a benchmark
    // function several times to settle its iteration count, and this avoids building 50,000 items
    // for each call.
    static const arch::IdentifiedArray<Item> all = items(bigCount);
    return all;
}

// One title edit in 50,000 items written to a shared array, with `observers`
// observers that each keep the array and filter it (every twentieth item).
void titleEdit(benchmark::State& state, int observers)
{
    arch::Shared<arch::IdentifiedArray<Item>> shared(arch::InMemoryKey<arch::IdentifiedArray<Item>>("bench.big"), {});
    shared.set(bigItems());
    QObject context;
    // One slot for each observer, filled with the starting array. While an edit runs, these slots
    // still hold the contents from before it, which is the situation being measured; with 0
    // observers the vector is empty.
    std::vector<arch::IdentifiedArray<Item>> kept(static_cast<size_t>(observers), shared.value());
    qsizetype seen = 0;
    for (int i = 0; i < observers; ++i)
        shared.observe(&context, [&, i](const arch::IdentifiedArray<Item>& all) {
            kept[static_cast<size_t>(i)] = all;
            // Orders run from 0 to 49,999, so the filter keeps 2,500 items, or 12,500 over five
            // observers.
            seen += all.filtered([](const Item& item) { return item.order % 20 == 0; }).size();
        });
    int edit = 0;
    for (auto _ : state) {
        // The step shares no factor with 50,000, so the edits jump about the array and reach each
        // item once before any repeats: ids 0, 7919, 15838, and at the eighth edit 55,433 % 50,000
        // = 5433. The id uses edit before the next line raises it, so item "0" receives "Edited
        // 1".
        const QString id = QString::number((edit * 7919) % bigCount);
        const QString title = QStringLiteral("Edited %1").arg(++edit);
        shared.withLock([&](arch::IdentifiedArray<Item>& a) { a.update(id, [&](Item& item) { item.title = title; }); });
    }
    benchmark::DoNotOptimize(seen);
}

void BM_TitleEdit50kWith5KeepingObservers(benchmark::State& state) { titleEdit(state, 5); }
BENCHMARK(BM_TitleEdit50kWith5KeepingObservers)->Unit(benchmark::kMicrosecond);

void BM_TitleEdit50kUnobserved(benchmark::State& state) { titleEdit(state, 0); }
BENCHMARK(BM_TitleEdit50kUnobserved)->Unit(benchmark::kMicrosecond);

// The observers' own work without any write: five filters of the 50,000 items.
void BM_BaselineFiveFilters50k(benchmark::State& state)
{
    // The predicate and the count of five must match those in titleEdit, because the reporter's
    // last entry sets this time against the observed edit.
    const arch::IdentifiedArray<Item> all = bigItems();
    qsizetype seen = 0;
    for (auto _ : state)
        for (int i = 0; i < 5; ++i)
            seen += all.filtered([](const Item& item) { return item.order % 20 == 0; }).size();
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_BaselineFiveFilters50k)->Unit(benchmark::kMicrosecond);

// What one edit would cost as a copy of every element.
void BM_BaselineCopy50k(benchmark::State& state)
{
    // The conversion to a list happens before the loop, so the timed part is the element copies
    // alone.
    const QList<Item> source = bigItems().toList();
    std::vector<Item> target;
    for (auto _ : state) {
        target.assign(source.begin(), source.end());
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_BaselineCopy50k)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before any benchmark runs, so the stores they create are built in test mode.
    arch::setDependencyMode(arch::DependencyMode::test);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({
        {"BM_StoreSendThreeScopesDeep", "BM_BaselineFunctionCall"},
        {"BM_TestStoreRoundTrip", "BM_BaselineReduceAndCompare"},
        {"BM_SharedWrite10kWith20Observers", "BM_BaselineVectorCopy10k"},
        {"BM_SharedWriteBeside2000Stores", "BM_SharedWriteNoStores"},
        {"BM_TitleEdit50kWith5KeepingObservers", "BM_TitleEdit50kUnobserved"},
        {"BM_TitleEdit50kWith5KeepingObservers", "BM_BaselineFiveFilters50k"},
        {"BM_TitleEdit50kUnobserved", "BM_BaselineCopy50k"},
    }, {
        // What the five keeping observers add to the edit beyond the store
        // write itself and their own filtering.
        {"BM_TitleEdit50kWith5KeepingObservers", {"BM_TitleEdit50kUnobserved", "BM_BaselineFiveFilters50k"}, "< 1000 us"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
