#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

// One line per target: "target <name>: <measured> (limit <limit>) ok|MISSED".
inline bool reportRatio(const std::string& name, double ratio, double limit)
{
    const bool ok = ratio <= limit;
    std::printf("target %s: %.2fx (limit %.2fx) %s\n", name.c_str(), ratio, limit, ok ? "ok" : "MISSED");
    return ok;
}

// Console output as usual, plus the time per iteration (ns) of every run, by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime() *
                                              (run.time_unit == benchmark::kMillisecond ? 1e6 : run.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
        ConsoleReporter::ReportRuns(runs);
    }
    double ratio(const std::string& measured, const std::string& baseline) const
    {
        const auto m = times.find(measured);
        const auto b = times.find(baseline);
        if (m == times.end() || b == times.end() || b->second <= 0)
            return 1e9;
        return m->second / b->second;
    }
    std::map<std::string, double> times;
};
