#pragma once

#include <ctime>

// Processor time in seconds: of every thread of the process, or of the calling thread alone
// (the GUI thread's own share, without the store's thread).
inline double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
inline double processSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double threadSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// The clock and the processor time over one timed stretch.
struct Span {
    double wall = 0;
    double cpu = 0;
};
