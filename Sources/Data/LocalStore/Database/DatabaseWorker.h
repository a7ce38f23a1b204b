#pragma once

#include "Data/LocalStore/Schema/Sqlite.h"

#include <QFuture>
#include <QFutureInterface>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One thread that owns a connection and runs jobs on it one at a time, in the
// order they were posted. Results come back as futures, which a coroutine
// awaits (QCoro resumes it on its own thread).
class DatabaseWorker {
public:
    DatabaseWorker();
    // Runs the jobs already posted, then ends the thread and closes the connection.
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    template <typename R, typename F>
    QFuture<R> run(F&& job)
    {
        // Reported through the future's interface, not a QPromise: a caller that
        // takes the result resets the future's state, and a QPromise let go of on
        // this thread after that reports it finished a second time, which wakes
        // its waiter again after the waiter has ended.
        struct Report {
            QFutureInterface<R> future;
            bool ran = false;
            // A job dropped unrun (posted after the worker stopped) still ends its future.
            ~Report()
            {
                if (!ran) {
                    future.reportCanceled();
                    future.reportFinished();
                }
            }
        };
        auto report = std::make_shared<Report>();
        // Started before it is handed out: every way of waiting on the future
        // waits while the job is still queued.
        report->future.reportStarted();
        QFuture<R> future = report->future.future();
        post([report, job = std::forward<F>(job)](sql::Connection& connection) mutable {
            try {
                if constexpr (std::is_void_v<R>)
                    job(connection);
                else
                    report->future.reportAndMoveResult(job(connection));
            } catch (...) {
                report->future.reportException(std::current_exception());
            }
            report->ran = true;
            report->future.reportFinished();
        });
        return future;
    }

    bool isWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void post(std::function<void(sql::Connection&)> job);
    void loop();

    sql::Connection m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(sql::Connection&)>> m_jobs;
    bool m_stopping = false;
    bool m_sleeping = false; // the worker waits on m_wake (under m_mutex)
    std::atomic<bool> m_queued{false};
    std::thread m_thread;
};
