#pragma once

#include <QtGlobal>

#include <algorithm>
#include <exception>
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

} // namespace cloud
