// velbin-fault-proxy: the fault proxy as a program of its own, for a test
// whose client or server runs in processes that the test kills.
//
//   velbin-fault-proxy --upstream 127.0.0.1:9099 [--port 0] [--seed 1] [--rule "TEXT"]...
//
// Rules in FaultRule::parse's form, the first that matches a request decides
// it. Prints "listening PORT" once it listens, the counts on SIGUSR1 and at
// the end (SIGTERM, SIGINT).
#include "Support/FaultProxy.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void printCounts(const TestSupport::FaultProxy& proxy)
{
    const TestSupport::FaultProxy::Counts c = proxy.counts();
    std::printf("counts connections=%d requests=%d passed=%d delayed=%d held=%d drop-before=%d drop-after=%d cut=%d "
                "forwarded=%d unreachable=%d late=%d",
                c.connections, c.requests, c.passed, c.delayed, c.held, c.droppedBefore, c.droppedAfter, c.cut,
                c.forwarded, c.unreachable, c.answeredLate);
    for (const auto& [status, times] : c.answered)
        std::printf(" answered%d=%d", status, times);
    std::printf("\n");
    std::fflush(stdout);
}

int usage()
{
    std::fprintf(stderr, "usage: velbin-fault-proxy --upstream HOST:PORT [--port N] [--seed N] [--rule TEXT]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string upstreamHost;
    int upstreamPort = 0;
    int port = 0;
    unsigned long long seed = 1;
    std::vector<TestSupport::FaultRule> rules;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (option == "--upstream") {
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos)
                return usage();
            upstreamHost = value.substr(0, colon);
            upstreamPort = std::atoi(value.c_str() + colon + 1);
        } else if (option == "--port") {
            port = std::atoi(value.c_str());
        } else if (option == "--seed") {
            seed = std::strtoull(value.c_str(), nullptr, 10);
        } else if (option == "--rule") {
            const auto rule = TestSupport::FaultRule::parse(value);
            if (!rule) {
                std::fprintf(stderr, "velbin-fault-proxy: cannot read the rule \"%s\"\n", value.c_str());
                return 2;
            }
            rules.push_back(*rule);
        } else {
            return usage();
        }
    }
    if (upstreamHost.empty() || upstreamPort <= 0)
        return usage();

    // The waited are taken by sigwait below, not by whichever thread they hit.
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGINT);
    sigaddset(&waited, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);

    TestSupport::FaultProxy proxy(upstreamHost, upstreamPort, seed);
    proxy.setRules(std::move(rules));
    if (!proxy.start(port)) {
        std::fprintf(stderr, "velbin-fault-proxy: cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("listening %d\n", proxy.port());
    std::fflush(stdout);
    while (true) {
        int received = 0;
        sigwait(&waited, &received);
        printCounts(proxy);
        if (received != SIGUSR1)
            break;
    }
    proxy.stop();
    return 0;
}
