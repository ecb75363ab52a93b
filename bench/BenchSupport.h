#pragma once
// What the benchmarks share: a reporter that keeps each benchmark's throughput and time
// per iteration, so a program can print its figure beside the baseline of the same run.
// A benchmark run with repetitions keeps its fastest one: on a busy machine the least
// disturbed repetition is the best estimate of what the code costs, for the measured
// variant and the baseline alike.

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
            const std::string &name = run.run_name.function_name;
            const double us = run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto known = Microseconds.find(name);
            if (known != Microseconds.end() && known->second <= us)
                continue; // a faster repetition is kept
            Microseconds[name] = us;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                MBps[name] = it->second.value / 1e6;
        }
    }
};

} // namespace quorvina::bench
