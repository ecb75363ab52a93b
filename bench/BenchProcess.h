#pragma once
// Runs each benchmark of a program in a process of its own (a fork of the program once its
// flags are read), so the heap one variant leaves behind never slows the next, and prints a
// figure as one line: the label, the two times, "ratio R" and its goal. Every benchmark
// sets a minimum time of at least a second, so each figure rests on at least a second of
// each variant.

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

// A time in the unit that reads best: "12.3 us", "4.56 ms", "1.234 s".
inline std::string FormatMicroseconds(double us)
{
    char text[64];
    if (us >= 1e6)
        std::snprintf(text, sizeof text, "%.3f s", us / 1e6);
    else if (us >= 1e3)
        std::snprintf(text, sizeof text, "%.2f ms", us / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", us);
    return text;
}

// One figure on one line, the ratio of two measured times and its goal:
//   "<label>: <numerator what> <time>, <denominator what> <time>, ratio R, goal >= G"
// R = time(numerator) / time(denominator); atLeast chooses ">=" (else "<="). When either
// variant did not report, the line says so instead ("..., missing <name>"), so a script
// that reads the goals sees the gap. True when the goal is met.
inline bool PrintFigure(const std::map<std::string, double> &times, const std::string &label,
                        const std::string &numerator, const std::string &numeratorWhat,
                        const std::string &denominator, const std::string &denominatorWhat, double goal,
                        bool atLeast)
{
    const auto n = times.find(numerator);
    const auto d = times.find(denominator);
    if (n == times.end() || d == times.end()) {
        std::printf("%s: missing %s, goal %s %g\n", label.c_str(),
                    (n == times.end() ? numerator : denominator).c_str(), atLeast ? ">=" : "<=", goal);
        std::fflush(stdout);
        return false;
    }
    const double ratio = n->second / d->second;
    std::printf("%s: %s %s, %s %s, ratio %.2f, goal %s %g\n", label.c_str(), numeratorWhat.c_str(),
                FormatMicroseconds(n->second).c_str(), denominatorWhat.c_str(),
                FormatMicroseconds(d->second).c_str(), ratio, atLeast ? ">=" : "<=", goal);
    std::fflush(stdout);
    return atLeast ? ratio >= goal : ratio <= goal;
}

// The common case: a measured variant over its baseline, goal "<= G" (or ">= G" with
// atLeast).
inline bool PrintRatioLine(const std::map<std::string, double> &times, const std::string &label,
                           const std::string &measured, const std::string &measuredWhat,
                           const std::string &baseline, const std::string &baselineWhat, double goal,
                           bool atLeast = false)
{
    return PrintFigure(times, label, measured, measuredWhat, baseline, "baseline " + baselineWhat, goal, atLeast);
}

} // namespace quorvina::bench
