#pragma once

#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace TestSupport {

// What the proxy does with one request.
struct Fault {
    enum class Kind {
        pass,             // forwarded, its answer sent back
        delay,            // forwarded after a wait, its answer sent back
        hold,             // the same, the wait meant to outlast the client's time limit: the server still gets it
        dropBeforeAnswer, // the connection closed; the server never sees the request
        dropAfterAnswer,  // forwarded, the server's answer taken, then the connection closed without it
        cutBody,          // forwarded, the answer's head and half its body sent, then the connection closed
        answer,           // answered with `status` (a service error body) without the server
    };
    Kind kind = Kind::pass;
    // delay, hold: the wait is drawn from [least, most].
    std::chrono::milliseconds least{0};
    std::chrono::milliseconds most{0};
    int status = 0;

    static Fault pass() { return {}; }
    static Fault delay(std::chrono::milliseconds least, std::chrono::milliseconds most)
    {
        return {Kind::delay, least, most, 0};
    }
    static Fault hold(std::chrono::milliseconds least, std::chrono::milliseconds most)
    {
        return {Kind::hold, least, most, 0};
    }
    static Fault dropBeforeAnswer() { return {Kind::dropBeforeAnswer, {}, {}, 0}; }
    static Fault dropAfterAnswer() { return {Kind::dropAfterAnswer, {}, {}, 0}; }
    static Fault cutBody() { return {Kind::cutBody, {}, {}, 0}; }
    static Fault answer(int status) { return {Kind::answer, {}, {}, status}; }
};

// Which requests a rule decides and what it does with them: a table of
// chances (the rest of 1 passes), drawn from the proxy's seeded generator.
struct FaultRule {
    std::string method;      // empty: any
    std::string pathPattern; // searched in the request target (path and query); empty: any
    std::vector<std::pair<double, Fault>> table;
    int times = -1; // requests it decides before it stops matching; -1: no end

    static FaultRule always(Fault fault) { return FaultRule{{}, {}, {{1.0, fault}}, -1}; }
    static FaultRule chances(std::vector<std::pair<double, Fault>> table) { return FaultRule{{}, {}, std::move(table), -1}; }
    FaultRule& onMethod(std::string verb)
    {
        method = std::move(verb);
        return *this;
    }
    FaultRule& onPath(std::string pattern)
    {
        pathPattern = std::move(pattern);
        return *this;
    }
    FaultRule& only(int count)
    {
        times = count;
        return *this;
    }

    // From its text form, tokens split by blanks: "method=PATCH",
    // "path=<regex>", "times=N" and faults "KIND[:LEAST-MOST]@CHANCE" with
    // KIND one of pass, delay, hold, drop-before, drop-after, cut or a status
    // (500, 503, 429...), waits in milliseconds, the chance 1 when left out:
    // "path=:commit hold:20000-40000@0.08 delay:500-4000@0.15". None when it does not read.
    static std::optional<FaultRule> parse(std::string_view text);
};

// A loopback HTTP/1.1 proxy between a client and a server (the cloud emulator)
// that puts faults of the network into chosen requests: each request is
// decided by the first rule that matches it (none: passed). Keeps a client's
// connection alive across requests as the server does, reads request bodies
// by Content-Length or chunks, and opens a connection to the server for each
// request it forwards. Serves on threads of its own, so the client's thread
// may block or run its own event loop.
class FaultProxy {
public:
    struct Counts {
        int connections = 0; // accepted from clients
        int requests = 0;    // read from clients
        int passed = 0;
        int delayed = 0;
        int held = 0;
        int droppedBefore = 0;
        int droppedAfter = 0;
        int cut = 0;
        std::map<int, int> answered; // by status
        int forwarded = 0;           // requests that reached the server
        int unreachable = 0;         // forwards the server did not take or answer
        int answeredLate = 0;        // answers of the server whose client had gone
        int answered503() const { return answered.count(503) ? answered.at(503) : 0; }
        int answeredWith(int status) const { return answered.count(status) ? answered.at(status) : 0; }
    };

    FaultProxy(std::string upstreamHost, int upstreamPort, std::uint64_t seed = 1);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // Listens on 127.0.0.1:port (0: a free one). False when it cannot.
    bool start(int port = 0);
    // Closes every connection and ends the waits of held requests (they are not forwarded).
    void stop();
    int port() const { return m_port; }
    // "127.0.0.1:port" and "http://127.0.0.1:port".
    QString hostAndPort() const;
    QString baseUrl() const;
    void setUpstream(std::string host, int port);

    void setSeed(std::uint64_t seed);
    void addRule(FaultRule rule);
    void setRules(std::vector<FaultRule> rules);
    void clearRules() { setRules({}); }

    Counts counts() const;
    // Requests read and not yet done with (a held one counts until its answer came or it was dropped).
    int inFlight() const { return m_inFlight.load(); }

private:
    struct Rule {
        FaultRule rule;
        std::optional<QRegularExpression> pattern;
    };
    struct Decision {
        Fault fault;
        std::chrono::milliseconds wait{0};
    };

    void acceptLoop();
    void serve(int client);
    Decision decide(const std::string& method, const std::string& target);
    // Waits unless the proxy stops first; false when it stopped.
    bool waitFor(std::chrono::milliseconds wait);
    void count(const std::function<void(Counts&)>& change);
    void track(int fd);
    void untrack(int fd);

    std::string m_upstreamHost;
    int m_upstreamPort;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Rule> m_rules;
    std::mt19937_64 m_random;
    Counts m_counts;
    std::set<int> m_open;
    int m_serving = 0;
    std::atomic<int> m_inFlight{0};
};

} // namespace TestSupport
