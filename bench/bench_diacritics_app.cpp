// RemoveDiacritics on ~100 MB of Czech text, beside two baselines of the same size: a string copy (a
// fresh buffer, as RemoveDiacritics must make one) and a memcpy into a buffer already in memory (what
// the memory allows), and beside the literal 54 replace-alls it stands for.
//
// The text is the words of the Czech hunspell dictionary (flags stripped, converted from ISO-8859-2 if
// the file is not UTF-8), shuffled with a fixed seed, ten to a line, CR LF line ends, repeated to
// ~100 MB. Used instead, first found: the file named by ZELKON_CZECH_TEXT or ZELKON_BENCH_FILE (set by
// scripts/bench), or czech-100m.txt that scripts/bench-data wrote into $ZELKON_BENCH_DATA
// (default /tmp/zelkon-bench).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/diacritics.h"
#include "scratch_files.h"

namespace {

constexpr std::size_t kTargetBytes = 100u << 20;

using zelkon::testing::readBytes;

// Converts with iconv; returns false if the input is not valid in `from`.
bool convert(const std::string& in, const char* from, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(in.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return ok;
}

std::string czechText() {
    for (const char* variable : {"ZELKON_CZECH_TEXT", "ZELKON_BENCH_FILE"}) {
        if (const char* path = std::getenv(variable)) return readBytes(path);
    }
    const char* data = std::getenv("ZELKON_BENCH_DATA");
    const std::string generated = std::string(data ? data : "/tmp/zelkon-bench") + "/czech-100m.txt";
    if (std::ifstream(generated).good()) return readBytes(generated);
    const std::string raw = readBytes("/usr/share/hunspell/cs_CZ.dic");
    std::string dic;
    if (!convert(raw, "UTF-8", dic)) convert(raw, "ISO-8859-2", dic);
    std::vector<std::string> words;
    std::istringstream lines(dic);
    std::getline(lines, dic);  // the first line is the word count
    for (std::string line; std::getline(lines, line);) {
        line.resize(std::min(line.find('/'), line.size()));
        if (!line.empty()) words.push_back(line);
    }
    if (words.empty()) words = {"Příliš", "žluťoučký", "kůň", "úpěl", "ďábelské", "ódy"};
    std::shuffle(words.begin(), words.end(), std::mt19937(42));
    std::string text;
    text.reserve(kTargetBytes + 4096);
    for (std::size_t i = 0; text.size() < kTargetBytes; ++i) {
        text += words[i % words.size()];
        text += (i % 10 == 9) ? "\r\n" : " ";
    }
    return text;
}

const std::string& text() {
    static const std::string t = czechText();
    return t;
}

std::string replaceAllRows(std::string s) {
    for (std::size_t row = 0; row < Diac.size(); ++row) {
        const std::string from(Diac[row]);
        const std::string to(Ascii[row]);
        if (s.find(from) == std::string::npos) continue;
        std::string out;
        out.reserve(s.size());
        std::size_t at = 0;
        for (std::size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size())
            out.append(s, at, hit - at).append(to);
        out.append(s, at, std::string::npos);
        s = std::move(out);
    }
    return s;
}

void BM_CopyBaseline(benchmark::State& state) {
    const std::string& t = text();
    for (auto _ : state) {
        std::string copy = t;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

// The same bytes into a buffer already in memory: what the memory itself allows.
void BM_MemcpyWarmBaseline(benchmark::State& state) {
    const std::string& t = text();
    std::string target(t.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), t.data(), t.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

void BM_RemoveDiacritics_Czech(benchmark::State& state) {
    const std::string& t = text();
    for (auto _ : state) {
        std::string out = RemoveDiacritics(t);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

// The same words once stripped: the pass finds nothing to rewrite.
void BM_RemoveDiacritics_Ascii(benchmark::State& state) {
    static const std::string plain = RemoveDiacritics(text());
    for (auto _ : state) {
        std::string out = RemoveDiacritics(plain);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void BM_ReplaceAllRows_Czech(benchmark::State& state) {
    const std::string& t = text();
    for (auto _ : state) {
        std::string out = replaceAllRows(t);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

}  // namespace

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MemcpyWarmBaseline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RemoveDiacritics_Czech)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RemoveDiacritics_Ascii)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReplaceAllRows_Czech)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
