#pragma once
// Runs each benchmark of a program in a process of its own (a fork of the program once its
// flags are read), so the heap one variant leaves behind never slows the next, and prints a
// figure as one line: the label, the two times, "ratio R" and its goal.

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quorvina::bench {

// The real time per iteration in microseconds of each named benchmark, each run alone in a
// child process; a benchmark that did not report is missing from the map.
inline std::map<std::string, double> RunEachInOwnProcess(const std::vector<std::string> &names)
{
    std::map<std::string, double> times;
    for (const std::string &name : names) {
        int fds[2];
        if (pipe(fds) != 0)
            continue;
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            continue;
        }
        if (pid == 0) {
            close(fds[0]);
            TSummaryReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "(/|$)");
            double us = -1;
            const auto it = reporter.Microseconds.find(name);
            if (it != reporter.Microseconds.end())
                us = it->second;
            std::fflush(stdout);
            const ssize_t written = write(fds[1], &us, sizeof us);
            _exit(written == ssize_t(sizeof us) ? 0 : 1);
        }
        close(fds[1]);
        double us = -1;
        const ssize_t got = read(fds[0], &us, sizeof us);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (got == ssize_t(sizeof us) && us > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            times[name] = us;
    }
    return times;
}

// "<label>: <measured> us <what>, baseline <baseline what> <baseline> us, ratio R, goal <= G"
// (or ">= G" with atLeast). Nothing is printed when either time is missing.
inline void PrintRatioLine(const std::map<std::string, double> &times, const std::string &label,
                           const std::string &measured, const std::string &measuredWhat,
                           const std::string &baseline, const std::string &baselineWhat, double goal,
                           bool atLeast = false)
{
    const auto m = times.find(measured);
    const auto b = times.find(baseline);
    if (m == times.end() || b == times.end())
        return;
    std::printf("%s: %.1f us %s, baseline %s %.2f us, ratio %.1f, goal %s %g\n", label.c_str(), m->second,
                measuredWhat.c_str(), baselineWhat.c_str(), b->second, m->second / b->second,
                atLeast ? ">=" : "<=", goal);
}

} // namespace quorvina::bench
