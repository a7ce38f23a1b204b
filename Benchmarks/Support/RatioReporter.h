#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Prints, after the usual table, the time of each benchmark relative to its
// baseline: pairs are (measured, baseline) benchmark names.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.iterations > 0)
                m_perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios to baseline (real time per iteration):\n");
        for (const auto& [measured, baseline] : m_pairs) {
            const auto m = m_perIteration.find(measured);
            const auto b = m_perIteration.find(baseline);
            if (m == m_perIteration.end() || b == m_perIteration.end() || b->second <= 0)
                continue;
            std::printf("  %-48s / %-36s = %8.2fx\n", measured.c_str(), baseline.c_str(), m->second / b->second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::map<std::string, double> m_perIteration;
};
