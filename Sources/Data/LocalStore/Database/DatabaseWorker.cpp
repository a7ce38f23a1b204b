/*
 * Passes jobs from any thread to one worker thread: post queues them under m_mutex, loop takes
 * them out and runs them on m_connection. m_queued mirrors, outside the lock, whether jobs wait.
 */
#include "Data/LocalStore/Database/DatabaseWorker.h"

#include <chrono>

// m_thread is declared last, so the members loop uses exist before it starts.
DatabaseWorker::DatabaseWorker() : m_thread([this] { loop(); }) {}

DatabaseWorker::~DatabaseWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DatabaseWorker::post(std::function<void(sql::Connection&)> job)
{
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_queued.store(true, std::memory_order_release);
        // If false, the worker has yet to check m_jobs under the lock and will find this job
        // without a notification.
        sleeping = m_sleeping;
    }
    if (sleeping)
        m_wake.notify_one();
}

void DatabaseWorker::loop()
{
    for (;;) {
        std::function<void(sql::Connection&)> job;
        // Jobs often come in a row, each posted as soon as the one before
        // answered: a short wait without sleeping saves a wake-up for each.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (!m_queued.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        {
            std::unique_lock lock(m_mutex);
            m_sleeping = true;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            m_sleeping = false;
            // Woken with no job means stopping; jobs still queued are run first.
            if (m_jobs.empty()) {
                m_connection.close();
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_queued.store(!m_jobs.empty(), std::memory_order_release);
        }
        // Run outside the lock, so post need not wait for the job.
        job(m_connection);
    }
}
