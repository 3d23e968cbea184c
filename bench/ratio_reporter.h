// The console table of Google Benchmark, keeping each row's times by name so that a program can print
// the ratios between its rows after the table. A repeated row counts by its median.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace zelkon::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            std::string name;
            if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
                name = r.benchmark_name();
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                name = r.run_name.str();
            else
                continue;
            Times& t = times_[name];
            t.real = r.GetAdjustedRealTime();
            t.cpu = r.GetAdjustedCPUTime();
            if (const auto bps = r.counters.find("bytes_per_second"); bps != r.counters.end())
                t.bytesPerSecond = bps->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        printRatios();
    }

  protected:
    struct Times {
        double real = 0;
        double cpu = 0;
        double bytesPerSecond = 0;
    };
    // The times of the row called name, or nullptr when it did not run.
    const Times* find(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? nullptr : &it->second;
    }
    const std::map<std::string, Times>& rows() const { return times_; }
    virtual void printRatios() = 0;

  private:
    std::map<std::string, Times> times_;
};

// Runs the benchmarks the command line selects with `reporter`.
inline int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace zelkon::bench
