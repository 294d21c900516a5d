#pragma once
// A reporter that keeps the real time of every run, so a benchmark binary can
// print how our code compares with its baseline.
#include "EventLoopChoice.h"
#include "LocalZone.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

// The benches run our code as the programs run it, and each program pins the
// local zone first thing in main(); this runs before main(), with one thread.
inline const bool g_benchLocalZonePinned = zk::PinLocalZone();
// And they choose their event loop as the programs do, before Qt starts.
inline const bool g_benchEventLoopChosen = zk::ChooseEventLoop();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the fastest run of each benchmark: with --benchmark_repetitions
    // (scripts/bench.sh) the aggregates are left out, and load from elsewhere
    // on a shared machine can only slow a run down.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type == Run::RT_Aggregate) continue;
            const std::string name = r.run_name.function_name;
            const double t = r.GetAdjustedRealTime();
            const auto it = seconds.find(name);
            if (it == seconds.end() || t < it->second) seconds[name] = t;
            units[name] = benchmark::GetTimeUnitString(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // RATIO <label> <ours / baseline>  (<ours> <time> <unit> / <baseline> <time> <unit>)
    void printRatio(const char* label, const std::string& ours, const std::string& baseline) const
    {
        auto a = seconds.find(ours), b = seconds.find(baseline);
        if (a == seconds.end() || b == seconds.end() || b->second <= 0) return;
        std::printf("RATIO %-40s %.3f  (%s %.3f %s / %s %.3f %s)\n", label, a->second / b->second, ours.c_str(),
                    a->second, unit(ours), baseline.c_str(), b->second, unit(baseline));
    }
    // FIGURE <label> <value> <unit>: an absolute figure with its own goal.
    static void printFigure(const char* label, double value, const char* unitName)
    {
        std::printf("FIGURE %s %.3f %s\n", label, value, unitName);
    }
    // The fastest run of one benchmark in milliseconds, or a negative value.
    double milliseconds(const std::string& name) const
    {
        const auto it = seconds.find(name);
        if (it == seconds.end()) return -1;
        const std::string u = unit(name);
        const double scale = u == "s" ? 1000.0 : u == "us" ? 0.001 : u == "ns" ? 0.000001 : 1.0;
        return it->second * scale;
    }
    std::map<std::string, double> seconds;
    std::map<std::string, std::string> units;

private:
    const char* unit(const std::string& name) const
    {
        const auto it = units.find(name);
        return it == units.end() ? "" : it->second.c_str();
    }
};

// The machine the suite runs on is shared: keeps the fastest run (or
// repetition) of each benchmark, which load from elsewhere can only slow
// down; the aggregates of repetitions are left out.
// Kept for the benches that name it; the ratio reporter keeps the fastest run itself.
using FastestRunReporter = RatioReporter;

// "host, processor" for the figures a bench prints.
inline std::string BenchMachine()
{
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    std::string cpu = "unknown processor";
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            cpu = line.substr(colon == std::string::npos ? line.size() : line.find_first_not_of(' ', colon + 1));
            break;
        }
    return std::string(host) + ", " + cpu;
}
