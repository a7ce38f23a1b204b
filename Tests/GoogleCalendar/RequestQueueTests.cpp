/*
 * Drives the request queue by hand on a test clock and checks when operations start, in what
 * order, and which are refused. The fixture's enqueue gives the queue operations that append their
 * name to started, so that list is the record of start order. The quota tests fill the 500-unit
 * window at 0 s, queue more, then advance the clock until units come free. waitForTurn is tried on
 * its own, through a coroutine that notes success or the error.
 */
#include "Data/Calendar/Google/GoogleCalendarError.h"
#include "Data/Calendar/Google/GoogleCalendarRequestQueue.h"

#include "Arch/BuiltinDependencies.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using Priority = GoogleCalendarRequestPriority;

struct QueueFixture : ::testing::Test {
    std::shared_ptr<arch::TestClock> clock = arch::testClock();
    std::shared_ptr<GoogleCalendarRequestQueue> queue = GoogleCalendarRequestQueue::make(clock);
    QStringList started;

    void enqueue(const QString& name, Priority priority, qint64 units = 1)
    {
        GoogleCalendarRequest request;
        request.priority = priority;
        request.quotaUnits = units;
        // The name is copied into the operation, which may run long after this call has returned.
        request.operation = [this, name] { started.append(name); };
        queue->enqueue(std::move(request));
    }
};

TEST_F(QueueFixture, startsAtMostFiveHundredUnitsInAnySixtySecondsOnItsOwnClock)
{
    // 500 requests of one unit use up the window at 0 s, so even a high request at 10 s has to
    // wait.
    for (int i = 0; i < 500; ++i)
        enqueue(QStringLiteral("r%1").arg(i), Priority::normal);
    clock->advance(10s);
    enqueue(QStringLiteral("late"), Priority::high);
    arch::drainEventLoop();
    EXPECT_EQ(started.size(), 500);
    EXPECT_EQ(queue->currentQuotaUsage(), 500);

    // The first 500 started at 0 s and still count at exactly 60 s.
    clock->advance(50s);
    EXPECT_EQ(started.size(), 500);
    clock->advance(1s);
    ASSERT_EQ(started.size(), 501);
    EXPECT_EQ(started.last(), "late");
    EXPECT_EQ(queue->currentQuotaUsage(), 1);
    clock->run();
    EXPECT_FALSE(queue->isProcessing());
}

TEST_F(QueueFixture, servesHighThenNormalThenLowInArrivalOrderWithinEach)
{
    // Although it is low, fill starts before enqueue returns; no drain or advance comes before the
    // check below. The other six then wait together, and priority decides.
    enqueue(QStringLiteral("fill"), Priority::low, 500);
    for (const auto& [name, priority] : std::initializer_list<std::pair<QString, Priority>>{
             {"low1", Priority::low}, {"normal1", Priority::normal}, {"high1", Priority::high},
             {"low2", Priority::low}, {"high2", Priority::high}, {"normal2", Priority::normal}})
        enqueue(name, priority);
    EXPECT_EQ(started, QStringList{"fill"});
    clock->advance(61s);
    EXPECT_EQ(started, (QStringList{"fill", "high1", "high2", "normal1", "normal2", "low1", "low2"}));
}

TEST_F(QueueFixture, aHighRequestThatDoesNotFitLetsASmallerLowOneGoFirst)
{
    enqueue(QStringLiteral("fill"), Priority::normal, 499);
    // 499 + 2 = 501 is over the limit, 499 + 1 = 500 is not.
    enqueue(QStringLiteral("big"), Priority::high, 2);
    enqueue(QStringLiteral("small"), Priority::low, 1);
    // The waiting loop looks again a second later.
    clock->advance(1s);
    EXPECT_EQ(started, (QStringList{"fill", "small"}));
    clock->advance(61s);
    EXPECT_EQ(started, (QStringList{"fill", "small", "big"}));
}

TEST_F(QueueFixture, aFailingOperationStillCountsItsUnitsAndTheQueueGoesOn)
{
    GoogleCalendarRequest failing;
    // 300 + 200 fill the window, so over has to wait. Were the failed units given back, 200 + 1
    // would fit and over would start at once.
    failing.quotaUnits = 300;
    failing.operation = [] { throw std::runtime_error("boom"); };
    queue->enqueue(std::move(failing));
    enqueue(QStringLiteral("next"), Priority::normal, 200);
    enqueue(QStringLiteral("over"), Priority::normal, 1);
    arch::drainEventLoop();
    EXPECT_EQ(started, QStringList{"next"});
    clock->advance(61s);
    EXPECT_EQ(started, (QStringList{"next", "over"}));
}

TEST_F(QueueFixture, aRefusedRequestReachesItsCallerAsAnError)
{
    struct Case {
        qint64 units;
        bool accepted;
    };
    for (const Case c : {Case{0, false}, Case{501, false}, Case{-3, false}, Case{1, true}, Case{500, true}}) {
        SCOPED_TRACE(c.units);
        // Empties the window first: the unit taken by the case before would leave 499, too few for
        // the 500 case.
        clock->advance(61s);
        bool done = false;
        std::optional<GoogleCalendarError> error;
        // The coroutine reaches its captures through the lambda object, so wait is a named local
        // that is still alive when done is set, on success and refusal alike.
        auto wait = [&]() -> QCoro::Task<> {
            try {
                co_await queue->waitForTurn(Priority::normal, c.units);
            } catch (const GoogleCalendarError& e) {
                error = e;
            }
            done = true;
        };
        auto running = wait();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return done; }));
        EXPECT_EQ(error.has_value(), !c.accepted);
        if (error) {
            EXPECT_TRUE(error->detail().contains(QStringLiteral("Invalid quota units")));
        }
    }
}

TEST(GoogleCalendarRequestPriority, rawValuesOutsideTheRangeGiveNone)
{
    EXPECT_EQ(googleCalendarRequestPriority(0), Priority::high);
    EXPECT_EQ(googleCalendarRequestPriority(2), Priority::low);
    EXPECT_FALSE(googleCalendarRequestPriority(3));
    EXPECT_FALSE(googleCalendarRequestPriority(-1));
}

} // namespace
