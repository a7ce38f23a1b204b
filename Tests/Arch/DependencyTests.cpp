#include "Fixtures.h"

#include <gtest/gtest.h>

using namespace arch;

namespace {
struct GreeterProvider {
    using Value = std::function<QString(QString)>;
    static Value liveValue() { return [](QString name) { return "Hello " + name; }; }
    static Value testValue() { return unimplementedFunction<QString, QString>("greeter"); }
};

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
        s.text = dependency<GreeterProvider>()(std::get<Greet>(a).name);
        s.id = dependency<UUIDProvider>()();
        return {};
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
    auto shout = [](DependencyValues& d) { d.set<GreeterProvider>([](QString n) { return n.toUpper() + "!"; }); };
    TestStore<Greeting> store({}, shout);
    store.send(Greeting::Greet{"ada"}, [](Greeting::State& s) {
        s.text = "ADA!";
        s.id = "00000000-0000-0000-0000-000000000000";
    });
    store.send(Greeting::Greet{"bo"}, [](Greeting::State& s) {
        s.text = "BO!";
        s.id = "00000000-0000-0000-0000-000000000001";
    });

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
    EXPECT_EQ(testClock(), clock);
}

TEST(Dependencies, builtInTestValuesArePinned)
{
    const auto calendar = dependency<CalendarProvider>();
    EXPECT_EQ(calendar.timeZone.id(), QByteArray("America/New_York"));
    EXPECT_EQ(calendar.firstWeekday, 1);
    EXPECT_EQ(dependency<DateProvider>()().toString(), "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(weekdayNumber(Qt::Sunday), 1);
    EXPECT_EQ(weekdayNumber(Qt::Saturday), 7);
}

TEST(Dependencies, liveValuesAreMadeOncePerProcess)
{
    setDependencyMode(DependencyMode::live);
    const auto first = dependency<ContinuousClockProvider>();
    const auto second = dependency<ContinuousClockProvider>();
    const QString id = dependency<UUIDProvider>()();
    setDependencyMode(DependencyMode::test);
    EXPECT_EQ(first, second);
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
}
