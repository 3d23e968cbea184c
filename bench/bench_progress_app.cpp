// The cost of the progress ticks in the long commands: replace-all 'e' -> 'E' and the diacritics
// removal (the text out of the editor, rewritten, back in) on ~100 MB of Czech text, each with no
// progress object, with one that only counts its ticks, and with the window's own (busy pointer,
// events past 200 ms, the progress window past a second) on the offscreen platform. Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true so that the rows take turns,
// and compare them by the ratio of their medians.
//
// The text: czech-100m.txt that scripts/bench-data wrote into $ZELKON_BENCH_DATA (default
// /tmp/zelkon-bench), or the file named by ZELKON_BENCH_FILE; else a pangram repeated to ~100 MB.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/diacritics.h"
#include "editor/core/editor.h"
#include "editor/core/progress.h"
#include "editor/view/busy_work.h"
#include "scratch_files.h"

namespace {

using zelkon::editor::Editor;
using zelkon::editor::Pos;
using zelkon::editor::Progress;
using zelkon::editor::ProgressScope;
using zelkon::view::BusyWork;

const std::string& text() {
    static const std::string t = [] {
        if (const char* path = std::getenv("ZELKON_BENCH_FILE")) return zelkon::testing::readBytes(path);
        const char* data = std::getenv("ZELKON_BENCH_DATA");
        const std::string file = std::string(data ? data : "/tmp/zelkon-bench") + "/czech-100m.txt";
        if (std::ifstream(file).good()) return zelkon::testing::readBytes(file);
        std::string s;
        while (s.size() < (100u << 20))
            s += "Příliš žluťoučký kůň úpěl ďábelské ódy, the quick brown fox\r\n";
        return s;
    }();
    return t;
}

class Counter final : public Progress {
  public:
    void tick(std::int64_t, std::int64_t) override { ++ticks; }
    std::int64_t ticks = 0;
};

enum Kind { kNone, kCounter, kWindow };

// The progress object of one row, open while the command runs.
struct RowProgress {
    explicit RowProgress(std::int64_t kind) {
        if (kind == kCounter) scope = std::make_unique<ProgressScope>(&counter);
        if (kind == kWindow)
            busy = std::make_unique<BusyWork>(nullptr, QStringLiteral("Nahrazuji…"), nullptr);
    }
    Counter counter;
    std::unique_ptr<ProgressScope> scope;
    std::unique_ptr<BusyWork> busy;
};

// One command on a fresh copy of the text per iteration, with the row's kind of progress.
template <class Command>
void timeWithProgress(benchmark::State& state, Command command) {
    Editor e;
    for (auto _ : state) {
        state.PauseTiming();
        e.setText(text());
        state.ResumeTiming();
        RowProgress p(state.range(0));
        command(e);
    }
}

void BM_ReplaceAll(benchmark::State& state) {
    timeWithProgress(state, [](Editor& e) {
        benchmark::DoNotOptimize(e.searchReplaceEx("e", "E", zelkon::editor::ssoReplaceAll, Pos{1, 1}));
    });
}

void BM_RemoveDiacritics(benchmark::State& state) {
    timeWithProgress(state, [](Editor& e) { RemoveDiacritics(e); });
}

void rows(benchmark::internal::Benchmark* b) {
    b->ArgName("none0_count1_window2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
}
BENCHMARK(BM_ReplaceAll)->Apply(rows);
BENCHMARK(BM_RemoveDiacritics)->Apply(rows);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
