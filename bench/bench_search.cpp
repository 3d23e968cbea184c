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
#include "editor/core/search.h"
#include "ratio_reporter.h"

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

// Replace-all's search with Unicode case folding: every occurrence of an upper-case search text in 1 MB of
// lower-case text, where each candidate is checked letter by letter through the lower-case table. Czech
// (two-byte letters), Cyrillic, and CJK (three-byte characters).
void unicodeFold(benchmark::State& state) {
    struct Sample {
        const char* line;
        const char* pattern;
    };
    static const Sample kSamples[] = {
        {"\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xC3\xBAp\xC4\x9Bl "
         "\xC4\x8F\xC3\xA1"
         "belsk\xC3\xA9 \xC3\xB3"
         "dy ",
         "K\xC5\xAE\xC5\x87 \xC3\x9AP\xC4\x9AL"},
        {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 ",
         "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 \xD0\x9C"},
        {"\xE4\xB8\xAD\xE6\x96\x87\xEF\xBD\x81\xEF\xBD\x82 ", "\xE6\x96\x87\xEF\xBC\xA1\xEF\xBC\xA2"},
    };
    const Sample& sample = kSamples[state.range(0)];
    std::string line;
    while (line.size() < (1 << 20)) line += sample.line;
    const SearchPattern pattern(sample.pattern, CaseFold::Unicode);
    std::size_t found = 0;
    for (auto _ : state) {
        std::size_t from = 0;
        while (const auto m = pattern.findInLine(line, from)) {
            from = m->offset + m->length;
            ++found;
        }
    }
    if (found == 0) state.SkipWithError("no occurrences found");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(unicodeFold)->ArgName("czech_cyrillic_cjk")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Prints, after the usual table, the 20M / 1k ratio for the top and the middle of the document.
class KeystrokeRatios : public zelkon::bench::RatioReporter {
    void printRatios() override {
        for (const char* where : {"0", "1"}) {
            const Times* small = find("keystroke/lines:1000/middle:" + std::string(where));
            const Times* large = find("keystroke/lines:20000000/middle:" + std::string(where));
            if (small && large && small->real > 0 && small->cpu > 0)
                std::printf("keystroke %s: 20M / 1k = %.2f real, %.2f cpu (target <= 1.5)\n",
                            *where == '0' ? "top" : "middle", large->real / small->real,
                            large->cpu / small->cpu);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    KeystrokeRatios reporter;
    return zelkon::bench::runBenchmarks(argc, argv, reporter);
}
