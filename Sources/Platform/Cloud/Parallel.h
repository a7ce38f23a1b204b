#pragma once

#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace cloud {

// Threads kept for reading large replies: made once, so that a read neither
// waits for new threads nor warms their memory again. Never destroyed (its
// threads wait until the program ends).
inline QThreadPool& helperThreads()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(3);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

// `task` run on up to `count` of the kept threads, those free now, while the
// caller goes on; waits for them when it goes.
class Helpers {
public:
    template <typename Task>
    Helpers(qsizetype count, Task& task)
    {
        for (qsizetype i = 0; i < count; ++i) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_running;
            }
            const bool started = helperThreads().tryStart([this, &task] {
                task();
                const std::lock_guard lock(m_mutex);
                if (--m_running == 0)
                    m_done.notify_all();
            });
            if (!started) {
                const std::lock_guard lock(m_mutex);
                --m_running;
                break;
            }
        }
    }
    ~Helpers() { wait(); }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_running == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    qsizetype m_running = 0;
};

// Calls work(begin, end) over [0, count) in contiguous parts on up to four
// threads, this one among them; a count below two parts runs here alone.
// The work must touch only its own part. The failure of the earliest part
// that failed is rethrown once every part has ended.
template <typename Work>
void forEachPart(qsizetype count, Work&& work, qsizetype minimumPart = 1000)
{
    const qsizetype cores = std::max<qsizetype>(1, static_cast<qsizetype>(std::thread::hardware_concurrency()));
    const qsizetype parts = std::min<qsizetype>({4, cores, count / std::max<qsizetype>(1, minimumPart)});
    if (parts <= 1) {
        work(qsizetype(0), count);
        return;
    }
    const qsizetype step = (count + parts - 1) / parts;
    std::vector<std::exception_ptr> failures(static_cast<size_t>(parts));
    std::atomic<qsizetype> next{0};
    auto takeParts = [&] {
        for (qsizetype index = next.fetch_add(1); index < parts; index = next.fetch_add(1)) {
            try {
                work(index * step, std::min(count, (index + 1) * step));
            } catch (...) {
                failures[static_cast<size_t>(index)] = std::current_exception();
            }
        }
    };
    {
        // Parts no kept thread takes run here.
        Helpers helpers(parts - 1, takeParts);
        takeParts();
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// Calls work(begin, end) over [0, count) in chunks of `chunk` on up to four
// threads, this one among them, and then(begin, end) here for each chunk in
// order, as soon as it and those before it are done: what is made of the
// first chunks is handed on while the later ones are worked. The failure of
// the earliest chunk that failed is rethrown once every thread has ended, and
// no chunk from it on is handed on.
template <typename Work, typename Then>
void forEachChunkInOrder(qsizetype count, qsizetype chunk, Work&& work, Then&& then)
{
    chunk = std::max<qsizetype>(1, chunk);
    const qsizetype chunks = (count + chunk - 1) / chunk;
    const qsizetype cores = std::max<qsizetype>(1, static_cast<qsizetype>(std::thread::hardware_concurrency()));
    const qsizetype workers = std::min<qsizetype>({4, cores, chunks});
    std::vector<std::exception_ptr> failures(static_cast<size_t>(chunks));
    std::vector<char> finished(static_cast<size_t>(chunks), 0);
    // The first chunk is this thread's: it is handed on without waiting for
    // another thread to start (or to be given a processor).
    std::atomic<qsizetype> next{1};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    auto workOne = [&](qsizetype at) {
        try {
            work(at * chunk, std::min(count, (at + 1) * chunk));
        } catch (...) {
            failures[static_cast<size_t>(at)] = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            finished[static_cast<size_t>(at)] = 1;
        }
        changed.notify_all();
    };
    // Works the next chunk; false when none is left.
    auto takeOne = [&]() -> bool {
        const qsizetype at = next.fetch_add(1);
        if (at >= chunks || stop.load())
            return false;
        workOne(at);
        return true;
    };
    auto takeAll = [&] {
        while (takeOne()) {
        }
    };
    // Chunks no kept thread takes are worked here.
    Helpers helpers(workers - 1, takeAll);
    struct Stop {
        std::atomic<bool>& stop;
        Helpers& helpers;
        ~Stop()
        {
            stop = true;
            helpers.wait();
        }
    } stopping{stop, helpers};
    qsizetype handed = 0;
    auto handOn = [&](bool wait) {
        while (handed < chunks) {
            {
                std::unique_lock lock(mutex);
                if (wait)
                    changed.wait(lock, [&] { return finished[static_cast<size_t>(handed)] != 0; });
                else if (!finished[static_cast<size_t>(handed)])
                    return;
            }
            if (const std::exception_ptr failure = failures[static_cast<size_t>(handed)]) {
                stop = true;
                helpers.wait();
                std::rethrow_exception(failure);
            }
            then(handed * chunk, std::min(count, (handed + 1) * chunk));
            ++handed;
        }
    };
    if (chunks > 0)
        workOne(0);
    do
        handOn(false);
    while (takeOne());
    handOn(true);
}

} // namespace cloud
