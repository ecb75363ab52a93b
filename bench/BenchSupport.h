#pragma once
// What the benchmarks share: a reporter that keeps each benchmark's throughput and time
// per iteration, so a program can print its figure beside the baseline of the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace quorvina::bench {

class TSummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> MBps;         // by function name, when bytes were counted
    std::map<std::string, double> Microseconds; // real time per iteration

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0)
                continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                MBps[run.run_name.function_name] = it->second.value / 1e6;
            Microseconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
};

} // namespace quorvina::bench
