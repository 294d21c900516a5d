#pragma once
// A reporter that keeps the real time of every run, so a benchmark binary can
// print how our code compares with its baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred) seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio(const char* label, const std::string& ours, const std::string& baseline) const
    {
        auto a = seconds.find(ours), b = seconds.find(baseline);
        if (a == seconds.end() || b == seconds.end() || b->second <= 0) return;
        std::printf("RATIO %-40s %.3f  (%s / %s)\n", label, a->second / b->second, ours.c_str(), baseline.c_str());
    }
    std::map<std::string, double> seconds;
};

// The machine the suite runs on is shared: keeps the fastest run (or
// repetition) of each benchmark, which load from elsewhere can only slow
// down; the aggregates of repetitions are left out.
class FastestRunReporter : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type == Run::RT_Aggregate) continue;
            const std::string name = r.run_name.function_name;
            const double t = r.GetAdjustedRealTime();
            const auto it = seconds.find(name);
            if (it == seconds.end() || t < it->second) seconds[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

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
