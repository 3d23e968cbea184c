// Read and write throughput of the text file reader and writer on a generated file in the temp folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "editor/core/file_io.h"
#include "scratch_files.h"
#include "system/posix/file_calls.h"

namespace fs = std::filesystem;
using namespace zelkon::editor;

namespace {

// About 32 MiB of lines of 40 to 100 bytes with mixed line ends, made once per process.
const std::string& sampleFile() {
    static const zelkon::testing::ScratchDir dir("zelkon-bench-io");
    static const std::string path = [] {
        std::string p = dir.file("sample.txt");
        std::mt19937 rng(7);
        std::string bytes;
        const char* ends[] = {"\r\n", "\n", "\r"};
        while (bytes.size() < (32u << 20)) {
            const std::size_t len = 40 + rng() % 61;
            for (std::size_t i = 0; i < len; ++i)
                bytes += static_cast<char>(rng() % 7 == 0 ? ' ' : 'a' + rng() % 26);
            bytes += ends[rng() % 3];
        }
        zelkon::testing::writeBytes(p, bytes);
        return p;
    }();
    return path;
}

void BM_ReadFileBytes(benchmark::State& state) {
    const auto& path = sampleFile();
    for (auto _ : state) benchmark::DoNotOptimize(readFileBytes(path));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

void BM_ReadLines(benchmark::State& state) {
    const auto& path = sampleFile();
    for (auto _ : state) benchmark::DoNotOptimize(readLines(path));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

// The writer's own work: the flush to disk is left out (it measures the disk, not this code).
void BM_WriteLinesNoFsync(benchmark::State& state) {
    const LineStore lines = readLines(sampleFile());
    const std::string out = sampleFile() + ".out";
    zelkon::sys::posix::fileCalls().fsync = [](int) { return 0; };
    for (auto _ : state) writeLines(out, lines);
    zelkon::sys::posix::resetFileCalls();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(out)));
    fs::remove(out);
}
BENCHMARK(BM_WriteLinesNoFsync)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
