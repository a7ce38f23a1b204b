/*
 * Gives geocoding code a local HTTP server to talk to. The constructor registers the search
 * handler, binds a free port and starts the serving thread, after which a client can be pointed at
 * baseURL(). The handler runs on the server's side while tests call answer(), failWith() and
 * requests() from their own thread, so one mutex guards the answers, the status and the record.
 */
#pragma once

#include "Support/LoopbackHttp.h"

#include <httplib.h>

#include <QUrl>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback stand-in for the geocoding service's search: answers each query
// with the places set for it (an empty list otherwise), or with an error
// status, and records what it was asked.
class FakeGeocoder {
public:
    struct Request {
        std::string query;
        std::string userAgent;
        std::string format;
        std::chrono::steady_clock::time_point at;
    };

    FakeGeocoder()
    {
        m_server.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // Recorded before the status check, so refused queries are listed too. The steady
            // clock makes the gaps between requests measurable.
            m_requests.push_back({req.get_param_value("q"), req.get_header_value("User-Agent"),
                                  req.get_param_value("format"), std::chrono::steady_clock::now()});
            if (m_failWith) {
                res.status = m_failWith;
                return;
            }
            const auto found = m_answers.find(req.get_param_value("q"));
            res.set_content(found == m_answers.end() ? std::string("[]") : found->second, "application/json");
        });
        // The port is bound before the thread starts, so m_port no longer changes once the object
        // is built and baseURL() needs no lock.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = TestSupport::serveOnThread(m_server);
    }
    ~FakeGeocoder()
    {
        // Stopping comes first, as join() would otherwise wait for a server that never ends.
        m_server.stop();
        m_thread.join();
    }

    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    void answer(const std::string& query, const std::string& json)
    {
        std::lock_guard lock(m_mutex);
        m_answers[query] = json;
    }
    // Holds for all later queries until it is called with 0, which brings the answers back.
    void failWith(int status)
    {
        std::lock_guard lock(m_mutex);
        m_failWith = status;
    }
    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so the caller can go through it while requests keep
        // coming in.
        return m_requests;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_answers;
    std::vector<Request> m_requests;
    int m_failWith = 0;
};
