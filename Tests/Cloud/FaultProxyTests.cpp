// The fault proxy between a real QNetworkAccessManager and a loopback server:
// each fault does to the client and to the server what it says.
#include "Support/FaultProxy.h"
#include "Support/LoopbackHttp.h"
#include "Support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>

using TestSupport::Fault;
using TestSupport::FaultProxy;
using TestSupport::FaultRule;
using namespace std::chrono_literals;

namespace {

// A server that records what reaches it and answers with a body large enough
// to come in several pieces.
struct Upstream {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::vector<std::string> seen; // "METHOD target body"
    std::string reply;

    Upstream()
    {
        std::mt19937 random(3);
        for (int i = 0; i < 256 * 1024; ++i)
            reply += static_cast<char>('a' + random() % 26);
        const auto record = [this](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard lock(mutex);
                seen.push_back(request.method + ' ' + request.target + ' ' + request.body);
            }
            // A type the server does not compress: the cut case sees half of what was sent.
            response.set_content(reply, "application/octet-stream");
        };
        server.Get(".*", record);
        server.Post(".*", record);
        server.Patch(".*", record);
        port = server.bind_to_any_port("127.0.0.1");
        thread = TestSupport::serveOnThread(server);
    }
    ~Upstream()
    {
        server.stop();
        thread.join();
    }
    std::vector<std::string> requests()
    {
        const std::lock_guard lock(mutex);
        return seen;
    }
};

struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// One request as the document client sends it: a custom verb with a JSON body.
Answer exchange(QNetworkAccessManager& network, const QString& url, const QByteArray& verb, const QByteArray& body,
                std::chrono::milliseconds timeout = 10s)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    QNetworkReply* reply = body.isNull() ? network.sendCustomRequest(request, verb)
                                         : network.sendCustomRequest(request, verb, body);
    Answer answer;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { answer.body += reply->readAll(); });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return reply->isFinished(); }, 30000));
    answer.body += reply->readAll();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    reply->deleteLater();
    return answer;
}

class FaultProxyTest : public ::testing::Test {
protected:
    Upstream upstream;
    FaultProxy proxy{"127.0.0.1", upstream.port, 7};
    QNetworkAccessManager network;

    void SetUp() override { ASSERT_TRUE(proxy.start(0)); }
    QString url(const QString& path) const { return proxy.baseUrl() + path; }
};

// Every fault on a request with a body, as the client and the server see it.
TEST_F(FaultProxyTest, eachFaultDoesToTheClientAndTheServerWhatItSays)
{
    struct Case {
        const char* name;
        Fault fault;
        std::chrono::milliseconds clientTimeout;
        int status;                 // what the client reads (0: no answer)
        bool failed;                // the client sees an error
        bool wholeBody;             // the server's whole answer arrives
        bool reachesServer;
        std::function<int(const FaultProxy::Counts&)> counted;
    };
    const Case cases[] = {
        {"pass", Fault::pass(), 10s, 200, false, true, true, [](const auto& c) { return c.passed; }},
        {"delay", Fault::delay(100ms, 200ms), 10s, 200, false, true, true, [](const auto& c) { return c.delayed; }},
        {"hold past the client's time limit", Fault::hold(1500ms, 1500ms), 300ms, 0, true, false, true,
         [](const auto& c) { return c.held; }},
        {"drop before the answer", Fault::dropBeforeAnswer(), 10s, 0, true, false, false,
         [](const auto& c) { return c.droppedBefore; }},
        {"drop after the answer", Fault::dropAfterAnswer(), 10s, 0, true, false, true,
         [](const auto& c) { return c.droppedAfter; }},
        {"a body cut short", Fault::cutBody(), 10s, 200, true, false, true, [](const auto& c) { return c.cut; }},
        {"500", Fault::answer(500), 10s, 500, true, false, false, [](const auto& c) { return c.answeredWith(500); }},
        {"503", Fault::answer(503), 10s, 503, true, false, false, [](const auto& c) { return c.answeredWith(503); }},
        {"429", Fault::answer(429), 10s, 429, true, false, false, [](const auto& c) { return c.answeredWith(429); }},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = QByteArrayLiteral("{\"fields\":{\"n\":") + QByteArray::number(++number) + '}' + '}';
        const std::string marker = "PATCH /v1/doc" + std::to_string(number) + ' ' + body.toStdString();
        // Every time: the client sends a request again on a new connection
        // when one closed before any answer came.
        proxy.setRules({FaultRule::always(c.fault)});
        const FaultProxy::Counts before = proxy.counts();
        const Answer answer
            = exchange(network, url(QStringLiteral("/v1/doc%1").arg(number)), "PATCH", body, c.clientTimeout);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.error != QNetworkReply::NoError, c.failed) << answer.error;
        EXPECT_EQ(answer.body == QByteArray::fromStdString(upstream.reply), c.wholeBody) << answer.body.size();
        if (c.status >= 400) {
            const QJsonObject error = QJsonDocument::fromJson(answer.body).object()[QStringLiteral("error")].toObject();
            EXPECT_EQ(error[QStringLiteral("code")].toInt(), c.status) << "the service's error body";
        }
        if (c.fault.kind == Fault::Kind::cutBody) {
            EXPECT_GT(answer.body.size(), 0);
            EXPECT_LT(answer.body.size(), qsizetype(upstream.reply.size()));
        }
        EXPECT_GE(c.counted(proxy.counts()) - c.counted(before), 1);
        if (c.fault.kind == Fault::Kind::hold) {
            // Given up on by the client, and still delivered afterwards.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return proxy.counts().answeredLate > before.answeredLate; }));
        }
        const auto requests = upstream.requests();
        const auto arrivals = std::count(requests.begin(), requests.end(), marker);
        if (c.reachesServer)
            EXPECT_GE(arrivals, 1);
        else
            EXPECT_EQ(arrivals, 0);
    }
}

// Requests of one client go over one kept-alive connection, also after the
// proxy answered one of them itself; a GET without a body passes too.
TEST_F(FaultProxyTest, aClientKeepsItsConnectionAcrossRequestsAndAnswers)
{
    proxy.setRules({FaultRule::always(Fault::answer(503)).onMethod("POST").only(1)});
    EXPECT_EQ(exchange(network, url("/v1/a"), "POST", "{}").status, 503);
    EXPECT_EQ(exchange(network, url("/v1/b"), "POST", "{\"b\":1}").status, 200);
    EXPECT_EQ(exchange(network, url("/v1/c"), "GET", QByteArray()).status, 200);
    EXPECT_EQ(exchange(network, url("/v1/d"), "PATCH", QByteArray(100000, 'y')).status, 200);
    const FaultProxy::Counts counts = proxy.counts();
    EXPECT_EQ(counts.requests, 4);
    EXPECT_EQ(counts.connections, 1);
    EXPECT_EQ(counts.forwarded, 3);
    const auto requests = upstream.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], "POST /v1/b {\"b\":1}");
    EXPECT_EQ(requests[2].size(), std::string("PATCH /v1/d ").size() + 100000) << "the whole body forwarded";
}

// The first rule that matches decides: by method and path, for a number of
// requests; what no rule matches passes.
TEST_F(FaultProxyTest, theFirstMatchingRuleDecidesByMethodAndPath)
{
    proxy.setRules({FaultRule::always(Fault::answer(429)).onMethod("POST").onPath(":commit$").only(2),
                    FaultRule::always(Fault::answer(500)).onPath("^/v1/broken")});
    struct Case {
        QByteArray verb;
        QString path;
        int status;
    };
    const Case cases[] = {
        {"POST", "/v1/docs:commit", 429}, {"PATCH", "/v1/docs:commit", 200},   {"POST", "/v1/docs:runQuery", 200},
        {"POST", "/v1/docs:commit", 429}, {"POST", "/v1/docs:commit", 200},    {"GET", "/v1/broken/x", 500},
        {"GET", "/v1/fine/broken", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.verb + ' ' + c.path.toUtf8()).toStdString());
        EXPECT_EQ(exchange(network, url(c.path), c.verb, c.verb == "GET" ? QByteArray() : QByteArray("{}")).status,
                  c.status);
    }
}

// A table of chances draws from the seed: the same seed gives the same run of
// faults, and each fault comes about as often as its chance says.
TEST_F(FaultProxyTest, aTableOfChancesDrawsTheSameRunFromTheSameSeed)
{
    const auto run = [&] {
        proxy.setSeed(42);
        proxy.setRules({FaultRule::chances({{0.3, Fault::answer(503)}, {0.2, Fault::answer(500)}})});
        std::vector<int> statuses;
        for (int i = 0; i < 60; ++i)
            statuses.push_back(exchange(network, url("/v1/x"), "POST", "{}").status);
        return statuses;
    };
    const std::vector<int> first = run();
    EXPECT_EQ(run(), first);
    const auto of = [&](int status) { return std::count(first.begin(), first.end(), status); };
    EXPECT_GE(of(503), 8);
    EXPECT_LE(of(503), 30);
    EXPECT_GE(of(500), 4);
    EXPECT_LE(of(500), 22);
    EXPECT_EQ(of(200) + of(503) + of(500), 60);
}

TEST(FaultRuleText, readsMethodPathTimesAndATableOfFaults)
{
    const auto rule = FaultRule::parse("method=POST path=:commit$ times=3 hold:20000-40000@0.08 delay:500@0.15 503@0.1 "
                                       "drop-before@0.01 drop-after@0.02 cut@0.03");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->method, "POST");
    EXPECT_EQ(rule->pathPattern, ":commit$");
    EXPECT_EQ(rule->times, 3);
    ASSERT_EQ(rule->table.size(), 6u);
    EXPECT_EQ(rule->table[0].second.kind, Fault::Kind::hold);
    EXPECT_EQ(rule->table[0].second.least, 20000ms);
    EXPECT_EQ(rule->table[0].second.most, 40000ms);
    EXPECT_DOUBLE_EQ(rule->table[0].first, 0.08);
    EXPECT_EQ(rule->table[1].second.kind, Fault::Kind::delay);
    EXPECT_EQ(rule->table[1].second.most, 500ms);
    EXPECT_EQ(rule->table[2].second.kind, Fault::Kind::answer);
    EXPECT_EQ(rule->table[2].second.status, 503);
    EXPECT_EQ(rule->table[3].second.kind, Fault::Kind::dropBeforeAnswer);
    EXPECT_EQ(rule->table[4].second.kind, Fault::Kind::dropAfterAnswer);
    EXPECT_EQ(rule->table[5].second.kind, Fault::Kind::cutBody);
    const auto always = FaultRule::parse("503");
    ASSERT_TRUE(always);
    EXPECT_DOUBLE_EQ(always->table.at(0).first, 1.0);
    for (const char* bad : {"", "path=x", "sometimes@0.5", "503@2", "hold:x-y", "times=many 503"})
        EXPECT_FALSE(FaultRule::parse(bad)) << bad;
}

} // namespace
