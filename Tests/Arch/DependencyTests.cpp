/*
 * Checks which value dependency<Provider>() gives: an override from the store or the enclosing
 * block, otherwise the provider's test value, or its live value in live mode. Reducers run inside
 * their store's scope, but that scope is gone once an effect resumes after an await, so effects
 * read through their Send or capture what they need beforehand. IssueCapture collects reported
 * issues, which lets a test expect them.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

using namespace arch;

namespace {
struct GreeterProvider {
    using Value = std::function<QString(QString)>;
    static Value liveValue() { return [](QString name) { return "Hello " + name; }; }
    // Calling this reports an issue that names "greeter" and returns an empty string, so a
    // forgotten override is noticed.
    static Value testValue() { return unimplementedFunction<QString, QString>("greeter"); }
};

// Reads two dependencies while reducing, so its state shows which values the store supplied.
struct Greeting {
    struct State {
        QString text;
        QString id;
        bool operator==(const State&) const = default;
        VEL_FIELDS(text, id)
    };
    struct Greet { QString name; bool operator==(const Greet&) const = default; };
    using Action = std::variant<Greet>;
    static Effect<Action> reduce(State& s, const Action& a)
    {
        return std::visit(Overloaded{
            [&](const Greet& greet) {
                s.text = dependency<GreeterProvider>()(greet.name);
                s.id = dependency<UUIDProvider>()();
                return Effect<Action>::none();
            },
        }, a);
    }
};
} // namespace

TEST(Dependencies, aServiceTestValueFailsLoudlyUnlessOverridden)
{
    IssueCapture issues;
    EXPECT_EQ(dependency<GreeterProvider>()("x"), QString());
    EXPECT_TRUE(issues.contains("greeter"));
}

TEST(Dependencies, storesAndBlocksOverrideValues)
{
    // One override used in two ways, by a store and by a block: "ada" becomes "ADA!".
    auto shout = [](DependencyValues& d) { d.set<GreeterProvider>([](QString n) { return n.toUpper() + "!"; }); };
    TestStore<Greeting> store({}, shout);
    store.send(Greeting::Greet{"ada"}, [](Greeting::State& s) {
        s.text = "ADA!";
        s.id = "00000000-0000-0000-0000-000000000000";
    });
    store.send(Greeting::Greet{"bo"}, [](Greeting::State& s) {
        s.text = "BO!";
        // The id was not overridden, so the test generator supplies it and counts on from the
        // first action: 0, then 1.
        s.id = "00000000-0000-0000-0000-000000000001";
    });

    // The inner block replaces only the id and keeps the outer greeter, so the parts are "X!" and
    // "FIXED".
    const QString inner = withDependencies(shout, [] {
        return withDependencies([](DependencyValues& d) { d.set<UUIDProvider>([] { return QStringLiteral("FIXED"); }); },
                                [] { return dependency<GreeterProvider>()("x") + dependency<UUIDProvider>()(); });
    });
    EXPECT_EQ(inner, "X!FIXED");
}

TEST(Dependencies, testValuesAreFreshForEachTest)
{
    // The counter of the test UUID restarts in each test.
    EXPECT_EQ(dependency<UUIDProvider>()(), "00000000-0000-0000-0000-000000000000");
    auto clock = testClock();
    EXPECT_EQ(clock->now(), Duration::zero());
    clock->advance(5s);
    // Asking again gives the same clock, so advancing it in a test also moves the effects that
    // sleep on it.
    EXPECT_EQ(testClock(), clock);
}

TEST(Dependencies, builtInTestValuesArePinned)
{
    const auto calendar = dependency<CalendarProvider>();
    // A fixed zone and date keep results independent of the machine and the day of the run.
    EXPECT_EQ(calendar.timeZone.id(), QByteArray("America/New_York"));
    EXPECT_EQ(calendar.firstWeekday, 1);
    EXPECT_EQ(dependency<DateProvider>()().toString(), "2026-01-01T00:00:00.000Z");
    // Qt numbers Sunday 7 and Saturday 6; here they become 1 and 7, which fits a firstWeekday of 1
    // for Sunday.
    EXPECT_EQ(weekdayNumber(Qt::Sunday), 1);
    EXPECT_EQ(weekdayNumber(Qt::Saturday), 7);
}

TEST(Dependencies, liveValuesAreMadeOncePerProcess)
{
    setDependencyMode(DependencyMode::live);
    const auto first = dependency<ContinuousClockProvider>();
    const auto second = dependency<ContinuousClockProvider>();
    const QString id = dependency<UUIDProvider>()();
    // The mode is put back before the checks, so that even a failing one leaves test values in
    // force.
    setDependencyMode(DependencyMode::test);
    EXPECT_EQ(first, second);
    // 32 hex digits and 4 hyphens, without the braces QUuid adds by default.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
}

namespace {
// Reads a new id before and after a sleep, once through the Send and once
// through arch::dependency, and reports all four.
struct IdsAcrossASleep {
    struct State {
        QStringList ids;
        bool operator==(const State&) const = default;
        VEL_FIELDS(ids)
    };
    struct Start { bool operator==(const Start&) const = default; };
    struct Read { QStringList ids; bool operator==(const Read&) const = default; };
    using Action = std::variant<Start, Read>;

    static Effect<Action> reduce(State& s, const Action& a)
    {
        using E = Effect<Action>;
        return std::visit(Overloaded{
            [](const Start&) {
                // The clock is read while the reducer still runs in the store's scope, then
                // captured for the effect.
                auto clock = dependency<ContinuousClockProvider>();
                return E::run([clock](Send<Action> send) -> QCoro::Task<> {
                    QStringList ids{send.dependency<UUIDProvider>()()};
                    // Suspends until the test advances the clock by a second, so the next id is
                    // read after the resumption.
                    co_await send.sleep(*clock, 1s);
                    ids << send.dependency<UUIDProvider>()();
                    send(Read{ids});
                });
            },
            [&](const Read& read) { s.ids = read.ids; return E::none(); },
        }, a);
    }
};

// Its value is made from another dependency, which reveals the overrides in force while it is
// being made.
struct MadeFromAnId {
    using Value = QString;
    static Value liveValue() { return dependency<UUIDProvider>()(); }
    static Value testValue() { return dependency<UUIDProvider>()(); }
};
} // namespace

TEST(Dependencies, anEffectSeesItsStoresValuesAfterASuspension)
{
    // The shared counter numbers the reads, so STORE-0 and STORE-1 show that both came from the
    // store's override, in order. A read that missed it would give an id of zeros.
    auto counter = std::make_shared<int>(0);
    TestStore<IdsAcrossASleep> store({}, [counter](DependencyValues& d) {
        d.set<UUIDProvider>([counter] { return QStringLiteral("STORE-%1").arg((*counter)++); });
    });
    store.send(IdsAcrossASleep::Start{});
    testClock()->advance(1s);
    store.receive(IdsAcrossASleep::Read{{"STORE-0", "STORE-1"}}, [](auto& s) { s.ids = {"STORE-0", "STORE-1"}; });
    store.finish();
}

TEST(Dependencies, aReadWithNoScopeReportsAnIssueInTests)
{
    {
        // Removes the test's own scope until the end of this block.
        const NoDependencyScope unscoped;
        IssueCapture issues;
        EXPECT_EQ(dependency<DateProvider>()().toString(), "2026-01-01T00:00:00.000Z"); // still the test value
        // One read outside a scope gives exactly one issue, and the value is still usable.
        ASSERT_EQ(issues.messages().size(), 1);
        EXPECT_TRUE(issues.contains("arch::DateProvider")) << issues.messages().join("\n").toStdString();
    }
    IssueCapture issues;
    EXPECT_TRUE(DependencyValues::inScope()); // a test body has the test's scope
    (void)dependency<DateProvider>();
    EXPECT_TRUE(issues.messages().isEmpty());
}

TEST(Dependencies, anEffectReadingTheScopeAfterAnAwaitIsCaught)
{
    struct Late {
        struct State {
            QString id;
            bool operator==(const State&) const = default;
        };
        struct Start { bool operator==(const Start&) const = default; };
        struct Read { QString id; bool operator==(const Read&) const = default; };
        using Action = std::variant<Start, Read>;
        static Effect<Action> reduce(State& s, const Action& a)
        {
            using E = Effect<Action>;
            return std::visit(Overloaded{
                [](const Start&) {
                    auto clock = dependency<ContinuousClockProvider>();
                    return E::run([clock](Send<Action> send) -> QCoro::Task<> {
                        co_await send.sleep(*clock, 1s);
                        // A plain dependency read, unlike send.dependency, looks for the current
                        // scope and so reports an issue here.
                        send(Read{dependency<UUIDProvider>()()}); // the store's scope is gone here
                    });
                },
                [&](const Read& read) { s.id = read.id; return E::none(); },
            }, a);
        }
    };
    TestStore<Late> store({}, [](DependencyValues& d) { d.set<UUIDProvider>([] { return QStringLiteral("STORE"); }); });
    store.send(Late::Start{});
    IssueCapture issues;
    // Resumes the effect, which makes the late read while issues are being captured.
    testClock()->advance(1s);
    EXPECT_TRUE(issues.contains("arch::UUIDProvider")) << issues.messages().join("\n").toStdString();
    // The Read action sent by the effect is not received by this test, so the store is told not to
    // insist on it.
    store.setExhaustive(false);
}

TEST(Dependencies, aTestValueIsMadeWithoutTheOverridesOfTheScopeThatFirstAsks)
{
    // The first request comes from inside a block that overrides the id with "X"; had the override
    // leaked into the making, the value would be "X".
    const QString first = withDependencies([](DependencyValues& d) { d.set<UUIDProvider>([] { return QStringLiteral("X"); }); },
                                           [] { return dependency<MadeFromAnId>(); });
    EXPECT_EQ(first, "00000000-0000-0000-0000-000000000000");
    // The value is kept after the first request: making it again would take the next id, ending in
    // 1.
    EXPECT_EQ(dependency<MadeFromAnId>(), first);
}
