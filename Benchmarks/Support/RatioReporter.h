/*
 * Keeps each run's time per iteration while the usual table prints, then turns those figures into
 * ratios and differences once all runs are done. ReportRuns fills a map by benchmark name and
 * Finalize reads it, so names given to the constructor must match the reported ones exactly. The
 * times stay in each benchmark's own unit, so the two sides of a pair, or a whole and its parts,
 * need the same unit.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Prints, after the usual table, the time of each benchmark relative to its
// baseline: pairs are (measured, baseline) benchmark names; and, for each of
// `beyond`, what a benchmark costs over the sum of its parts measured alone.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Beyond {
        std::string measured;
        std::vector<std::string> parts;
        std::string aim;
    };

    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs, std::vector<Beyond> beyond = {})
        : m_pairs(std::move(pairs)), m_beyond(std::move(beyond))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Runs without iterations, such as skipped ones, leave no entry; a repeated name keeps its
        // last time.
        for (const auto& run : runs)
            if (run.iterations > 0)
                m_perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios to baseline (real time per iteration):\n");
        // A pair with a name that did not run, or a zero baseline, is left out silently.
        for (const auto& [measured, baseline] : m_pairs) {
            const auto m = m_perIteration.find(measured);
            const auto b = m_perIteration.find(baseline);
            if (m == m_perIteration.end() || b == m_perIteration.end() || b->second <= 0)
                continue;
            std::printf("  %-48s / %-36s = %8.2fx\n", measured.c_str(), baseline.c_str(), m->second / b->second);
        }
        for (const Beyond& b : m_beyond) {
            const auto m = m_perIteration.find(b.measured);
            if (m == m_perIteration.end())
                continue;
            // With 50 measured and parts of 20 and 10, 20 remains.
            double rest = m->second;
            std::string names;
            // One missing part suppresses the line, since the remainder would be too large.
            bool all = true;
            for (const std::string& part : b.parts) {
                const auto p = m_perIteration.find(part);
                all = all && p != m_perIteration.end();
                if (p != m_perIteration.end())
                    rest -= p->second;
                names += (names.empty() ? "" : " + ") + part;
            }
            if (all)
                std::printf("  %s beyond %s: %.1f (in its time unit; aim %s)\n", b.measured.c_str(), names.c_str(), rest,
                            b.aim.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::vector<Beyond> m_beyond;
    std::map<std::string, double> m_perIteration;
};
