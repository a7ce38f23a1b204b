#pragma once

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
    auto part = [&](qsizetype index) {
        try {
            work(index * step, std::min(count, (index + 1) * step));
        } catch (...) {
            failures[static_cast<size_t>(index)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(parts - 1));
    qsizetype next = 1;
    try {
        for (; next < parts; ++next)
            threads.emplace_back(part, next);
    } catch (const std::system_error&) {
        // No thread to be had: the parts left run here.
        for (; next < parts; ++next)
            part(next);
    }
    part(0);
    for (std::thread& thread : threads)
        thread.join();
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
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    // Works chunks until none is left; false once this one worked none.
    auto takeOne = [&]() -> bool {
        const qsizetype at = next.fetch_add(1);
        if (at >= chunks || stop.load())
            return false;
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
        return true;
    };
    std::vector<std::thread> threads;
    struct Join {
        std::vector<std::thread>& threads;
        std::atomic<bool>& stop;
        ~Join()
        {
            stop = true;
            for (std::thread& thread : threads)
                thread.join();
        }
    } join{threads, stop};
    try {
        threads.reserve(static_cast<size_t>(std::max<qsizetype>(0, workers - 1)));
        for (qsizetype i = 1; i < workers; ++i)
            threads.emplace_back([&] {
                while (takeOne()) {
                }
            });
    } catch (const std::system_error&) {
        // No thread to be had: this one works them all.
    }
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
                for (std::thread& thread : threads)
                    thread.join();
                threads.clear();
                std::rethrow_exception(failure);
            }
            then(handed * chunk, std::min(count, (handed + 1) * chunk));
            ++handed;
        }
    };
    while (takeOne())
        handOn(false);
    handOn(true);
}

} // namespace cloud
