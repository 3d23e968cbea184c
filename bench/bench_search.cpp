// Cost of a keystroke in the search box: a new highlight text, then the occurrences of one screenful
// (40 lines) at the top and in the middle of a 1 thousand and a 20 million line document. The figure is
// the ratio 20M / 1k, which stays near 1 when the highlight never walks the document.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "editor/core/editor.h"
#include "editor/core/line_store.h"

using namespace zelkon::editor;

namespace {

constexpr std::int64_t kScreen = 40;

Editor& document(std::int64_t lines) {
    static std::map<std::int64_t, std::unique_ptr<Editor>> docs;
    auto& e = docs[lines];
    if (!e) {
        static const char* const kLines[] = {"ová kůň", "Ová ovce", "lesní OVÁ", "žádná", "nová ová"};
        std::string bytes;
        for (std::int64_t i = 0; i < lines; ++i) {
            bytes += kLines[i % 5];
            bytes += '\n';
        }
        LineStore store;
        store.assign(std::move(bytes), SplitRule::File);
        e = std::make_unique<Editor>();
        e->replaceAllLines(std::move(store));
    }
    return *e;
}

void keystroke(benchmark::State& state) {
    const std::int64_t lines = state.range(0);
    Editor& e = document(lines);
    const std::int64_t top = state.range(1) == 0 ? 1 : lines / 2;
    const char* const texts[] = {"o", "ov", "ová", "ov"};  // as typed, then one letter deleted
    std::size_t k = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        e.setHighlightSearch(texts[k++ % 4], 0);
        auto matches = e.highlightMatches(top, top + kScreen);
        found += matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    if (found == 0) state.SkipWithError("no occurrences found");
}
BENCHMARK(keystroke)
    ->ArgNames({"lines", "middle"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({20'000'000, 0})
    ->Args({20'000'000, 1});

// Prints the usual table, then the 20M / 1k ratio for the top and the middle of the document.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            real_[r.benchmark_name()] = r.GetAdjustedRealTime();
            cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* where : {"0", "1"}) {
            const std::string small = "keystroke/lines:1000/middle:" + std::string(where);
            const std::string large = "keystroke/lines:20000000/middle:" + std::string(where);
            if (real_[small] > 0 && cpu_[small] > 0) {
                std::printf("keystroke %s: 20M / 1k = %.2f real, %.2f cpu (target <= 1.5)\n",
                            *where == '0' ? "top" : "middle", real_[large] / real_[small], cpu_[large] / cpu_[small]);
            }
        }
    }

private:
    std::map<std::string, double> real_;
    std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
