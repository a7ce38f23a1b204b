#pragma once

#include <httplib.h>

#include <thread>

namespace TestSupport {

// Serves a bound server on a thread of its own, returned once its loop runs:
// a stop() that came before the loop would be lost, and the join never end.
inline std::thread serveOnThread(httplib::Server& server)
{
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();
    return thread;
}

} // namespace TestSupport
