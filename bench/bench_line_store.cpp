// Line store: memory per line on 20 million lines and on 5 million short ones, middle insert and erase at
// 1 thousand and 20 million lines (the ratio between the two should stay near 1), erasing all or half of
// 20 million lines and putting 20 million back from an undo step's buffer, the upward search over a run of
// empty lines, and the speed of cutting loaded bytes into lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/core/line_store.h"
#include "process_memory.h"
#include "ratio_reporter.h"

namespace {

using zelkon::editor::ChangeState;
using zelkon::editor::LineStore;
using zelkon::editor::SplitRule;

constexpr std::int64_t kBig = 20'000'000;

// Lines of 0 to 50 printable bytes (25 on average), ended by a mix of CR LF and LF.
std::string makeText(std::int64_t lines) {
    std::mt19937 rng(42);
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 28);
    for (std::int64_t i = 0; i < lines; ++i) {
        const std::size_t len = rng() % 51;
        for (std::size_t k = 0; k < len; ++k) text.push_back(static_cast<char>('a' + (k + i) % 26));
        text += (i % 4 == 0) ? "\r\n" : "\n";
    }
    return text;
}

double vmHwmBytes() {
    return static_cast<double>(zelkon::bench::statusKiB("VmHWM")) * 1024.0;
}

// One store per size, built once and shared by the insert and erase benchmarks.
LineStore& storeOf(std::int64_t lines) {
    static std::map<std::int64_t, LineStore> stores;
    auto it = stores.find(lines);
    if (it == stores.end()) {
        it = stores.emplace(lines, LineStore()).first;
        it->second.assign(makeText(lines), SplitRule::File);
    }
    return it->second;
}

void BM_Build20M(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = makeText(kBig);
        const double textBytes = static_cast<double>(text.capacity());
        LineStore store;
        store.assign(std::move(text), SplitRule::File);
        const double mem = static_cast<double>(store.memoryUsage());
        state.counters["bytes_per_line"] = mem / static_cast<double>(store.count());
        state.counters["overhead_per_line"] = (mem - textBytes) / static_cast<double>(store.count());
        state.counters["text_MiB"] = textBytes / (1 << 20);
        state.counters["store_MiB"] = mem / (1 << 20);
        state.counters["peak_rss_MiB"] = vmHwmBytes() / (1 << 20);
    }
}
BENCHMARK(BM_Build20M)->Iterations(1)->Unit(benchmark::kMillisecond);

// 5 million lines of 0 or 1 byte (9 MB): what each line costs beside its text.
void BM_Build5MShort(benchmark::State& state) {
    constexpr std::int64_t kLines = 5'000'000;
    for (auto _ : state) {
        std::string text;
        text.reserve(kLines * 2);
        for (std::int64_t i = 0; i < kLines; ++i) {
            if (i % 5 != 4) text.push_back(static_cast<char>('a' + i % 26));
            text.push_back('\n');
        }
        text.shrink_to_fit();
        const double textBytes = static_cast<double>(text.capacity());
        LineStore store;
        store.assign(std::move(text), SplitRule::File);
        const double mem = static_cast<double>(store.memoryUsage());
        state.counters["text_MiB"] = textBytes / (1 << 20);
        state.counters["store_MiB"] = mem / (1 << 20);
        state.counters["overhead_per_line"] = (mem - textBytes) / static_cast<double>(store.count());
    }
}
BENCHMARK(BM_Build5MShort)->Iterations(1)->Unit(benchmark::kMillisecond);

// Erasing all 20 million loaded lines (Ctrl+A, Delete), and the middle half of them (a large cut); the
// load before each run is not timed.
void BM_Erase20M(benchmark::State& state) {
    const std::string& text = []() -> const std::string& {
        static const std::string t = makeText(kBig);
        return t;
    }();
    const std::int64_t at = state.range(0) == 0 ? 0 : kBig / 4;
    const std::int64_t n = state.range(0) == 0 ? kBig : kBig / 2;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<LineStore>();
        store->assign(std::string(text), SplitRule::File);
        state.ResumeTiming();
        store->erase(at, n);
        benchmark::DoNotOptimize(store->count());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Erase20M)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The lines of an undo step's buffer: per line a u32 length, a state byte, then the bytes.
class RecordedLines final : public zelkon::editor::LineSource {
  public:
    RecordedLines(const std::string& buf, std::size_t lines) : buf_(buf), lines_(lines) {}
    std::size_t size() const override { return lines_; }
    std::string_view next(ChangeState& st) override {
        std::uint32_t len = 0;
        std::memcpy(&len, buf_.data() + at_, sizeof len);
        st = static_cast<ChangeState>(buf_[at_ + 4]);
        const std::string_view t(buf_.data() + at_ + 5, len);
        at_ += 5 + len;
        return t;
    }

  private:
    const std::string& buf_;
    std::size_t lines_;
    std::size_t at_ = 0;
};

// Putting 20 million lines back from an undo step's buffer shared with the store (the undo of
// delete-all, a large paste), into an empty store.
void BM_InsertMany20M(benchmark::State& state) {
    static const auto recorded = [] {
        LineStore loaded;
        loaded.assign(makeText(kBig), SplitRule::File);
        std::string buf;
        buf.reserve(static_cast<std::size_t>(loaded.byteCount()) + static_cast<std::size_t>(kBig) * 5);
        loaded.forEach(0, loaded.count(), [&](std::int64_t i, std::string_view t, ChangeState) {
            const auto len = static_cast<std::uint32_t>(t.size());
            buf.append(reinterpret_cast<const char*>(&len), sizeof len);
            buf.push_back(static_cast<char>(i % 3 == 0 ? ChangeState::Changed : ChangeState::None));
            buf.append(t);
        });
        return std::make_shared<const std::string>(std::move(buf));
    }();
    double perLine = 0;
    for (auto _ : state) {
        LineStore store;
        RecordedLines source(*recorded, kBig);
        store.insertMany(0, source, recorded);
        benchmark::DoNotOptimize(store.count());
        state.PauseTiming();
        perLine = static_cast<double>(store.memoryUsage() - recorded->capacity()) / static_cast<double>(kBig);
        state.ResumeTiming();
    }
    state.counters["store_bytes_per_line_beside_buffer"] = perLine;
}
BENCHMARK(BM_InsertMany20M)->Iterations(3)->Unit(benchmark::kMillisecond);

// Smart tab's look upward from the end of 5 million empty lines to the one line of text above them.
void BM_LastNonEmptyOverEmptyLines(benchmark::State& state) {
    LineStore store;
    store.assign("text\n" + std::string(5'000'000, '\n'), SplitRule::File);
    store.setLine(store.count() / 2, "");  // an edited block in the run too
    for (auto _ : state) benchmark::DoNotOptimize(store.lastNonEmptyAtOrBefore(store.count() - 1));
}
BENCHMARK(BM_LastNonEmptyOverEmptyLines)->Unit(benchmark::kMicrosecond);

// Inserts in batches of 1000 at the middle; the batch is taken out again outside the timing so the store
// keeps its size.
void BM_MiddleInsert(benchmark::State& state) {
    LineStore& store = storeOf(state.range(0));
    const std::int64_t mid = store.count() / 2;
    int batch = 0;
    for (auto _ : state) {
        store.insert(mid, "inserted line of text", ChangeState::Changed);
        if (++batch == 1000) {
            state.PauseTiming();
            store.erase(mid, batch);
            batch = 0;
            state.ResumeTiming();
        }
    }
    store.erase(mid, batch);
}
BENCHMARK(BM_MiddleInsert)->Arg(1000)->Arg(kBig);

void BM_MiddleErase(benchmark::State& state) {
    LineStore& store = storeOf(state.range(0));
    const std::int64_t mid = store.count() / 2 - 500;
    const std::vector<std::string> refill(1000, "refilled line of text");
    int batch = 0;
    for (auto _ : state) {
        store.erase(mid + 499 - batch);
        if (++batch == 1000) {
            state.PauseTiming();
            store.insertMany(mid, refill, ChangeState::Changed);
            batch = 0;
            state.ResumeTiming();
        }
    }
    store.insertMany(mid, std::vector<std::string>(static_cast<std::size_t>(batch), "x"),
                     ChangeState::Changed);
}
BENCHMARK(BM_MiddleErase)->Arg(1000)->Arg(kBig);

// Random reads as the view makes them, and a full walk as saving and replace-all make it.
void BM_LineRandom(benchmark::State& state) {
    LineStore& store = storeOf(kBig);
    std::mt19937_64 rng(1);
    std::size_t sum = 0;
    for (auto _ : state) sum += store.line(static_cast<std::int64_t>(rng() % kBig)).size();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LineRandom);

void BM_ForEachAll(benchmark::State& state) {
    LineStore& store = storeOf(kBig);
    for (auto _ : state) {
        std::size_t sum = 0;
        store.forEach(0, store.count(),
                      [&](std::int64_t, std::string_view t, ChangeState) { sum += t.size(); });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * store.count());
    state.SetBytesProcessed(state.iterations() * store.byteCount());
}
BENCHMARK(BM_ForEachAll)->Unit(benchmark::kMillisecond);

// Cutting 100 MB into lines; the copy handed over each time is made outside the timing. The memcpy
// benchmark beside it is the memory-speed baseline.
const std::string& hundredMegabytes() {
    static const std::string text = makeText(100'000'000 / 27);
    return text;
}

void BM_Assign100MB(benchmark::State& state) {
    const std::string& text = hundredMegabytes();
    LineStore store;
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = text;
        state.ResumeTiming();
        store.assign(std::move(copy), SplitRule::File);
        benchmark::DoNotOptimize(store.count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Assign100MB)->Unit(benchmark::kMillisecond);

void BM_Memcpy100MB(benchmark::State& state) {
    const std::string& text = hundredMegabytes();
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Memcpy100MB)->Unit(benchmark::kMillisecond);

// Prints, after the usual table, the ratios that matter: 20M against 1K lines for insert and erase, and
// assign against memcpy.
class StoreRatios : public zelkon::bench::RatioReporter {
    void printRatios() override {
        const std::string big = "/" + std::to_string(kBig);
        for (const char* op : {"BM_MiddleInsert", "BM_MiddleErase"}) {
            const Times* small = find(std::string(op) + "/1000");
            const Times* large = find(std::string(op) + big);
            if (small && large) std::printf("ratio %s 20M/1K lines: %.2f\n", op, large->real / small->real);
        }
        const Times* assign = find("BM_Assign100MB");
        const Times* copy = find("BM_Memcpy100MB");
        if (assign && copy && assign->bytesPerSecond > 0 && copy->bytesPerSecond > 0)
            std::printf("ratio assign/memcpy throughput: %.2f\n",
                        assign->bytesPerSecond / copy->bytesPerSecond);
    }
};

}  // namespace

int main(int argc, char** argv) {
    StoreRatios reporter;
    return zelkon::bench::runBenchmarks(argc, argv, reporter);
}
