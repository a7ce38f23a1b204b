/*
 * Makes the test store face mistakes that it must report and checks the wording of its reports,
 * which IssueCapture collects. In all tests but the last the store lives in an inner block, so
 * that what it reports on destruction is collected before the checks run.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

using namespace arch;
using C = CounterFeature;

TEST(TestStore, failsOnAnUnassertedStateChangeAndNamesTheField)
{
    IssueCapture issues;
    {
        TestStore<C> store;
        // Sending without a closure claims that nothing changes, but the count goes from 0 to 1.
        store.send(C::Increment{});
    }
    ASSERT_EQ(issues.messages().size(), 1);
    EXPECT_TRUE(issues.contains("count: expected 0, actual 1")) << issues.messages().join("\n").toStdString();
    EXPECT_TRUE(issues.contains("Increment"));
}

TEST(TestStore, failsOnAWrongExpectation)
{
    IssueCapture issues;
    {
        TestStore<C> store;
        store.send(C::Increment{}, [](C::State& s) { s.count = 2; });
    }
    EXPECT_TRUE(issues.contains("count: expected 2, actual 1"));
}

TEST(TestStore, redactsSecretFields)
{
    IssueCapture issues;
    {
        TestStore<C> store;
        // The expected and the actual password differ, so a report is due, yet neither text may
        // appear in it.
        store.send(C::SetPassword{"hunter2"}, [](C::State& s) { s.password = "other"; });
    }
    ASSERT_FALSE(issues.messages().isEmpty());
    const QString all = issues.messages().join("\n");
    EXPECT_TRUE(all.contains("password: <redacted>"));
    EXPECT_FALSE(all.contains("other"));
    EXPECT_FALSE(all.contains("hunter2"));
}

TEST(TestStore, failsOnAnUnexpectedReceivedAction)
{
    IssueCapture issues;
    {
        TestStore<C> store;
        store.send(C::Fetch{}, [](C::State& s) { s.isLoading = true; });
        testClock()->advance(1s);
        // The awaited response carries 7, which is not what the fetch delivers.
        store.receive(C::FetchResponse{7}, [](C::State& s) { s.isLoading = false; s.count = 42; });
    }
    EXPECT_TRUE(issues.contains("Received unexpected action"));
}

TEST(TestStore, failsOnActionsLeftUnreceived)
{
    IssueCapture issues;
    {
        TestStore<C> store;
        store.send(C::Search{"q"}, [](C::State& s) { s.query = "q"; });
        testMainQueue()->advance(1s);
        // The search's follow-up action has arrived by now, and nothing receives it before the
        // store ends.
        drainEventLoop();
    }
    EXPECT_TRUE(issues.contains("unexpected action(s) that were not asserted"));
}

TEST(TestStore, failsOnALeftoverEffect)
{
    IssueCapture issues;
    {
        TestStore<C> store;
        store.setTimeout(50);
        store.send(C::Fetch{}, [](C::State& s) { s.isLoading = true; });
        // The clock is never advanced, so the fetch cannot end within the 50 ms allowed.
        store.finish();
    }
    EXPECT_TRUE(issues.contains("still running"));
}

TEST(TestStore, skippingAllowsLeftovers)
{
    IssueCapture issues;
    {
        TestStore<C> store;
        store.send(C::Fetch{}, [](C::State& s) { s.isLoading = true; });
        store.send(C::Search{"q"}, [](C::State& s) { s.query = "q"; });
        testMainQueue()->advance(1s);
        store.skipReceivedActions();
        // Skipped actions still count in the state: the search result is there.
        EXPECT_EQ(store.state().result, "Q");
        // The fetch is still asleep and would otherwise be reported.
        store.skipInFlightEffects();
    }
    EXPECT_TRUE(issues.messages().isEmpty()) << issues.messages().join("\n").toStdString();
}

TEST(TestStore, receiveByCaseAndTimesOutWhenNothingComes)
{
    IssueCapture issues;
    TestStore<C> store;
    store.setTimeout(50);
    store.receive<C::FetchResponse>();
    EXPECT_TRUE(issues.contains("received nothing"));
}
