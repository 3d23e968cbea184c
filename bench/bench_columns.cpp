// Measuring a line's display cells: a 10 MB ASCII line (the fast path), Czech text (two-byte letters that
// need no Unicode lookup), Cyrillic and CJK text (widths from the core's Unicode tables), and resuming
// near the end of a long line.
#include <benchmark/benchmark.h>

#include <string>

#include "editor/core/columns.h"

namespace {

using zelkon::editor::byteOfCell;
using zelkon::editor::cellOfByteFrom;
using zelkon::editor::lineCells;

std::string repeat(const std::string& piece, std::size_t bytes) {
    std::string s;
    s.reserve(bytes + piece.size());
    while (s.size() < bytes) s += piece;
    return s;
}

void measure(benchmark::State& state, const std::string& line) {
    for (auto _ : state) benchmark::DoNotOptimize(lineCells(line));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

void BM_CellsAscii(benchmark::State& state) {
    measure(state, repeat("The quick brown fox, 0123456789. ", 10 << 20));
}
BENCHMARK(BM_CellsAscii)->Unit(benchmark::kMillisecond);

void BM_CellsAsciiWithTabs(benchmark::State& state) {
    measure(state, repeat("\tname = value; // note ", 10 << 20));
}
BENCHMARK(BM_CellsAsciiWithTabs)->Unit(benchmark::kMillisecond);

void BM_CellsCzech(benchmark::State& state) {
    measure(state,
            repeat("P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 ",
                   10 << 20));
}
BENCHMARK(BM_CellsCzech)->Unit(benchmark::kMillisecond);

void BM_CellsCyrillic(benchmark::State& state) {
    measure(state,
            repeat("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 ", 10 << 20));
}
BENCHMARK(BM_CellsCyrillic)->Unit(benchmark::kMillisecond);

void BM_CellsCjk(benchmark::State& state) {
    measure(state, repeat("\xE4\xB8\xAD\xE6\x96\x87 ", 10 << 20));
}
BENCHMARK(BM_CellsCjk)->Unit(benchmark::kMillisecond);

// A click near the end of a 10 MB line, resumed from a known boundary 100 bytes before.
void BM_ResumeNearEnd(benchmark::State& state) {
    const std::string line = repeat("abc\xC4\x8D\t", 10 << 20);
    const std::int64_t from = static_cast<std::int64_t>(line.size()) - 6 * 20;
    const std::int64_t fromCell = lineCells(line.substr(0, static_cast<std::size_t>(from)));
    for (auto _ : state) benchmark::DoNotOptimize(cellOfByteFrom(line, from, fromCell, from + 100));
}
BENCHMARK(BM_ResumeNearEnd);

}  // namespace

BENCHMARK_MAIN();
