#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Every target is the median of several rounds, the two sides run in turn (measured, baseline,
// measured, ...), printed with its range. Output is plain ASCII without colour codes, one line
// per target: "target <name>: <measured> (...) (limit <limit>) ok|MISSED".
constexpr int kRounds = 7;

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    int count = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.low = values.front();
    s.high = values.back();
    s.count = int(n);
    return s;
}

// One target line. `unit` follows each figure ("x", " ms", " MB"); `detail` goes inside the
// parentheses after the range.
inline bool reportTarget(const std::string& name, const Spread& s, double limit, const char* unit, bool ok,
                         const std::string& detail = {})
{
    std::printf("target %s: %.2f%s (median of %d rounds, range %.2f%s-%.2f%s%s%s) (limit %.2f%s) %s\n", name.c_str(),
                s.median, unit, s.count, s.low, unit, s.high, unit, detail.empty() ? "" : "; ", detail.c_str(), limit, unit,
                ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return ok;
}

inline bool reportTarget(const std::string& name, const Spread& s, double limit, const char* unit)
{
    return reportTarget(name, s, limit, unit, s.count > 0 && s.median <= limit);
}

// Registers both sides of a ratio target, `rounds` times each, alternating; Google Benchmark
// runs them in registration order.
inline void registerInterleaved(const std::string& measured, std::function<void(benchmark::State&)> measuredFn,
                                const std::string& baseline, std::function<void(benchmark::State&)> baselineFn,
                                benchmark::TimeUnit unit, int rounds = kRounds)
{
    for (int r = 0; r < rounds; ++r) {
        benchmark::RegisterBenchmark((measured + "/round:" + std::to_string(r)).c_str(), measuredFn)->Unit(unit);
        benchmark::RegisterBenchmark((baseline + "/round:" + std::to_string(r)).c_str(), baselineFn)->Unit(unit);
    }
}

// Console output without colour, whatever the flags say, plus the time per iteration (ns) of
// every run: wall and CPU, by benchmark name, rounds kept apart.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    struct Sample {
        double wall;
        double cpu;
    };

    CollectingReporter() : benchmark::ConsoleReporter(benchmark::ConsoleReporter::OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const double scale = run.time_unit == benchmark::kMillisecond   ? 1e6
                                 : run.time_unit == benchmark::kMicrosecond ? 1e3
                                 : run.time_unit == benchmark::kSecond      ? 1e9
                                                                            : 1.0;
            const Sample sample{run.GetAdjustedRealTime() * scale, run.GetAdjustedCPUTime() * scale};
            std::string name = run.benchmark_name();
            const auto at = name.find("/round:");
            if (at != std::string::npos)
                name.erase(at, name.find('/', at + 1) == std::string::npos ? std::string::npos : name.find('/', at + 1) - at);
            rounds[name].push_back(sample);
            times[run.benchmark_name()] = sample.wall;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median and range of measured/baseline over the rounds (round i of one side against round i
    // of the other), on wall time and on CPU time; met only when both medians are within the limit.
    bool reportRatio(const std::string& target, const std::string& measured, const std::string& baseline, double limit) const
    {
        const auto m = rounds.find(measured);
        const auto b = rounds.find(baseline);
        std::vector<double> wall;
        std::vector<double> cpu;
        if (m != rounds.end() && b != rounds.end()) {
            for (size_t i = 0; i < std::min(m->second.size(), b->second.size()); ++i) {
                if (b->second[i].wall > 0)
                    wall.push_back(m->second[i].wall / b->second[i].wall);
                if (b->second[i].cpu > 0)
                    cpu.push_back(m->second[i].cpu / b->second[i].cpu);
            }
        }
        const Spread w = spreadOf(wall);
        const Spread c = spreadOf(cpu);
        const auto medianOf = [](const std::vector<Sample>& v, bool wallTime) {
            std::vector<double> x;
            for (const Sample& s : v)
                x.push_back((wallTime ? s.wall : s.cpu) / 1e3);
            return spreadOf(x).median;
        };
        char detail[256] = "";
        if (m != rounds.end() && b != rounds.end())
            std::snprintf(detail, sizeof detail, "cpu %.2fx, range %.2fx-%.2fx; wall %.1f us vs %.1f us, cpu %.1f us vs %.1f us", c.median,
                          c.low, c.high, medianOf(m->second, true), medianOf(b->second, true), medianOf(m->second, false),
                          medianOf(b->second, false));
        const bool ok = w.count >= 5 && w.median <= limit && c.median <= limit;
        return reportTarget(target, w, limit, "x", ok, detail);
    }

    std::map<std::string, std::vector<Sample>> rounds;
    std::map<std::string, double> times;  // last wall time per full benchmark name
};
