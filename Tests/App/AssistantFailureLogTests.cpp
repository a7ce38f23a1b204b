// A failed day summary is logged with the error's own description.
#include "DaySummary/Assistant/ChatCompletionClient.h"
#include "DaySummary/Assistant/GPTManager.h"
#include "Models/SharedKeys.h"
#include "QuietRootStore.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>

namespace {

// Builds a root store that wants a day summary but cannot get one: fetching throws, and generating
// rethrows `failure`. `asked` is shared because the closures outlive this call and the test polls
// the flag later.
arch::Store<AppFeature> storeWhoseSummaryFails(std::exception_ptr failure, std::shared_ptr<bool> asked)
{
    AppFeature::State state;
    state.showDaySummary.set(true);
    return arch::Store<AppFeature>(state, [failure, asked](arch::DependencyValues& d) {
        RootServices s = quietServices();
        // The co_return after the throw is never reached, but it makes the lambda a coroutine;
        // without it the exception would leave the call itself instead of the awaited task.
        s.fetchDaySummary = []() -> QCoro::Task<DaySummary> {
            throw std::runtime_error("no summary stored");
            co_return DaySummary{};
        };
        s.generateDaySummary = [failure, asked]() -> QCoro::Task<> {
            *asked = true;
            std::rethrow_exception(failure);
            co_return;
        };
        d.set<RootServicesProvider>(s);
    });
}

TEST(AssistantFailureLog, TheLineCarriesTheErrorsDescription)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        const char* line;
    };
    const Case cases[] = {
        {"status 500", std::make_exception_ptr(ChatCompletionError(ChatCompletionError::Kind::http, 500, QString())),
         "Error getting day summary: The assistant answered with status 500.\n"},
        {"no result", std::make_exception_ptr(GPTManagerError(GPTManagerError::noResult)),
         "Error getting day summary: No result from OpenAI\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the shared summary so that each case starts without one.
        SharedKey::daySummary().set(std::nullopt);
        const auto asked = std::make_shared<bool>(false);
        auto store = storeWhoseSummaryFails(c.failure, asked);
        testing::internal::CaptureStdout();
        store.send(AppFeature::GetDaySummary{});
        const bool done = TestSupport::waitUntil([&] { return *asked; });
        // Capture ends before the assertion below, which may return early; otherwise stdout would
        // stay redirected.
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done);
        EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
    }
}

} // namespace
