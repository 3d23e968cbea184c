// Cost of single key commands on a small and on a huge document. Each command should cost the same on
// 20 million lines as on a thousand: compare the two rows of each command. The LongLine rows do the same
// for the length of one line: the same keys on a line of 100 bytes and on one of 50 MB, the caret at its
// end or in its middle; the ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "ratio_reporter.h"

using namespace zelkon::editor;

namespace {

// One editor per size, built once: "line NNN text" lines, the caret in the middle.
Editor& editorWith(std::int64_t lines) {
    static std::map<std::int64_t, std::unique_ptr<Editor>> editors;
    auto& slot = editors[lines];
    if (!slot) {
        slot = std::make_unique<Editor>();
        std::string text;
        text.reserve(static_cast<std::size_t>(lines) * 16);
        for (std::int64_t i = 0; i < lines; ++i) {
            text += "line ";
            text += std::to_string(i % 1000);
            text += " text\n";
        }
        LineStore store;
        store.assign(std::move(text), SplitRule::Text);
        slot->replaceAllLines(std::move(store));
        slot->setViewSize(40, 120);
        slot->maxCaretColumn();  // the one-time scan for long lines is no part of a key press
    }
    slot->setCaret(Pos{lines / 2, 3});
    return *slot;
}

// The caret visits 512 lines in turn, so that no single line grows or shrinks without bound; setCaret
// (a caret move) is part of each measured step.
Pos spot(std::int64_t lines, std::int64_t i) {
    return Pos{lines / 2 + (i & 511), 3};
}

void BM_TypeChar(benchmark::State& state) {
    Editor& e = editorWith(state.range(0));
    std::int64_t i = 0;
    for (auto _ : state) {
        e.setCaret(spot(state.range(0), i++));
        e.typeText("x");
    }
}

void BM_EnterThenBackspace(benchmark::State& state) {
    Editor& e = editorWith(state.range(0));
    std::int64_t i = 0;
    for (auto _ : state) {
        e.setCaret(spot(state.range(0), i++));
        e.execute(Command::ecLineBreak);
        e.execute(Command::ecDeleteLastChar);
    }
}

void BM_Delete(benchmark::State& state) {
    Editor& e = editorWith(state.range(0));
    std::int64_t i = 0;
    for (auto _ : state) {
        e.setCaret(spot(state.range(0), i++));
        e.execute(Command::ecDeleteChar);
    }
}

void BM_TypeThenUndo(benchmark::State& state) {
    Editor& e = editorWith(state.range(0));
    for (auto _ : state) {
        e.typeText("x");
        e.undo();
    }
}

void BM_CaretDownUp(benchmark::State& state) {
    Editor& e = editorWith(state.range(0));
    for (auto _ : state) {
        e.execute(Command::ecDown);
        e.execute(Command::ecUp);
    }
}

void BM_PageDown(benchmark::State& state) {
    Editor& e = editorWith(state.range(0));
    for (auto _ : state) {
        e.execute(Command::ecPageDown);
        e.execute(Command::ecPageUp);
    }
}

// Replace-all: every "e" of 2000 lines replaced by "EE" in one undo step. Doing it and undoing it are
// measured apart; undo should cost no more than doing.
Editor& replaceDoc() {
    static Editor e;
    static bool built = false;
    if (!built) {
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "the seven eleven sentences were never here\n";
        e.setText(text);
        built = true;
    }
    return e;
}

void replaceAll(Editor& e) {
    e.searchReplaceEx("e", "EE", ssoMatchCase | ssoReplaceAll | ssoEntireScope, Pos{1, 1});
}

void BM_ReplaceAllDo(benchmark::State& state) {
    Editor& e = replaceDoc();
    for (auto _ : state) {
        replaceAll(e);
        state.PauseTiming();
        e.undo();
        state.ResumeTiming();
    }
}

void BM_ReplaceAllUndo(benchmark::State& state) {
    Editor& e = replaceDoc();
    for (auto _ : state) {
        state.PauseTiming();
        replaceAll(e);
        state.ResumeTiming();
        e.undo();
    }
}

constexpr std::int64_t kSmall = 1000;
constexpr std::int64_t kHuge = 20'000'000;

// --- One long line -------------------------------------------------------------------------------------

constexpr std::int64_t kShortLine = 100;
constexpr std::int64_t kLongLine = 50'000'000;

// Czech words, tabs and plain ASCII, so that the line holds one- and two-byte characters and tab stops.
std::string lineOf(std::int64_t bytes) {
    static const std::string kPiece = "Příliš žluťoučký kůň úpěl ďábelské ódy;\tlorem ipsum dolor sit amet. ";
    std::string s;
    s.reserve(static_cast<std::size_t>(bytes) + kPiece.size());
    while (static_cast<std::int64_t>(s.size()) < bytes) s += kPiece;
    // Cut at a character start so that the line ends in a whole character.
    auto n = static_cast<std::size_t>(bytes);
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

// One editor per line length, the line built once; every benchmark puts the caret where it starts.
Editor& lineEditor(std::int64_t bytes) {
    static std::map<std::int64_t, std::unique_ptr<Editor>> editors;
    auto& slot = editors[bytes];
    if (!slot) {
        slot = std::make_unique<Editor>();
        slot->takeText(lineOf(bytes) + "\nsecond line\n");
        slot->setViewSize(40, 120);
        slot->maxCaretColumn();  // the one-time measure of long lines is no part of a key press
    }
    return *slot;
}

// Caret at the end of the line (range(1) == 0) or in its middle, on a character start.
Editor& lineEditorAt(const benchmark::State& state) {
    Editor& e = lineEditor(state.range(0));
    const std::string_view t = e.lineText(1);
    std::size_t at = state.range(1) == 0 ? t.size() : t.size() / 2;
    while (at < t.size() && (static_cast<unsigned char>(t[at]) & 0xC0) == 0x80) ++at;
    e.setCaret(Pos{1, static_cast<std::int64_t>(at) + 1});
    e.scrollCaretIntoView();
    return e;
}

// A fresh editor holding the line, the caret placed as lineEditorAt places it: for the keys that change
// the line's length, measured over a fixed number of presses.
std::unique_ptr<Editor> freshLineEditor(const benchmark::State& state) {
    auto e = std::make_unique<Editor>();
    e->takeText(lineOf(state.range(0)) + "\nsecond line\n");
    e->setViewSize(40, 120);
    e->maxCaretColumn();
    const std::string_view t = e->lineText(1);
    std::size_t at = state.range(1) == 0 ? t.size() : t.size() / 2;
    while (at < t.size() && (static_cast<unsigned char>(t[at]) & 0xC0) == 0x80) ++at;
    e->setCaret(Pos{1, static_cast<std::int64_t>(at) + 1});
    e->scrollCaretIntoView();
    return e;
}

constexpr int kPresses = 64;  // the 100-byte line keeps at least 36 bytes

void BM_LongLineType(benchmark::State& state) {
    const auto e = freshLineEditor(state);
    // The first letter is left out: it gives the loaded line a copy of its own with room to type into,
    // a one-off cost (BM_FirstKeyOnLongLine) that 64 presses would spread over every row.
    e->typeText("x");
    for (auto _ : state) e->typeText("x");
}

// The first letter typed into a line as loaded: one copy of the line, so it grows with the line (no
// ratio target: a one-off per line, not per key).
void BM_FirstKeyOnLongLine(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto e = freshLineEditor(state);
        state.ResumeTiming();
        e->typeText("x");
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}

void BM_LongLineBackspace(benchmark::State& state) {
    const auto e = freshLineEditor(state);
    for (auto _ : state) e->execute(Command::ecDeleteLastChar);
}

constexpr int kUndos = 16;

// Undo of a typed letter: letters typed one step each beforehand (a caret move in between ends a step).
void BM_LongLineUndo(benchmark::State& state) {
    const auto e = freshLineEditor(state);
    for (int k = 0; k <= kUndos; ++k) {
        e->typeText("x");
        e->execute(Command::ecLeft);
        e->execute(Command::ecRight);
    }
    // The first undo is left out: on the long line it carries a one-off cost of some microseconds that
    // 16 presses would spread over every row.
    e->undo();
    for (auto _ : state) e->undo();
}

// A letter typed, then Backspace: the line keeps its length from one iteration to the next.
void BM_LongLineTypeBackspace(benchmark::State& state) {
    Editor& e = lineEditorAt(state);
    for (auto _ : state) {
        e.typeText("x");
        e.execute(Command::ecDeleteLastChar);
    }
}

// A letter typed and taken back by undo.
void BM_LongLineTypeUndo(benchmark::State& state) {
    Editor& e = lineEditorAt(state);
    for (auto _ : state) {
        e.typeText("x");
        e.undo();
    }
}

void BM_LongLineLeftRight(benchmark::State& state) {
    Editor& e = lineEditorAt(state);
    for (auto _ : state) {
        e.execute(Command::ecLeft);
        e.execute(Command::ecRight);
    }
}

void BM_LongLineHomeEnd(benchmark::State& state) {
    Editor& e = lineEditorAt(state);
    for (auto _ : state) {
        e.execute(Command::ecLineStart);
        e.execute(Command::ecLineEnd);
    }
}

// A keystroke in the search box as the view runs it: a new highlight text, then the occurrences on the
// screen's columns of the line (the view maps the screen's cells to those columns once per line and keeps
// them while the line does not change).
void BM_LongLineSearchKey(benchmark::State& state) {
    Editor& e = lineEditorAt(state);
    const std::string_view t = e.lineText(1);
    std::int64_t firstCol = 1;
    std::int64_t lastCol = 1;
    {
        // The screen's first and last column: 120 cells from the left cell, found once as the view does.
        std::int64_t cell = 0;
        std::size_t at = 0;
        const std::int64_t left = e.leftCell();
        while (at < t.size() && cell < left) {
            cell += t[at] == '\t' ? 8 - cell % 8 : 1;
            at += (static_cast<unsigned char>(t[at]) >= 0xC0) ? 2 : 1;
        }
        firstCol = static_cast<std::int64_t>(at) + 1;
        lastCol = firstCol + 120;
    }
    const char* const texts[] = {"o", "ož", "oži", "ož"};  // as typed, then one letter deleted
    std::size_t k = 0;
    for (auto _ : state) {
        e.setHighlightSearch(texts[k++ % 4], 0);
        auto matches = e.highlightMatches(1, 2, firstCol, lastCol);
        benchmark::DoNotOptimize(matches.data());
    }
    e.setHighlightSearch("", 0);
}

// Prints, after the usual table, the 50 MB / 100 B ratio of every long-line row.
class LongLineRatios : public zelkon::bench::RatioReporter {
    void printRatios() override {
        const std::string tag = "/" + std::to_string(kShortLine) + "/";
        for (const auto& [name, t] : rows()) {
            const auto at = name.find(tag);
            if (name.rfind("BM_LongLine", 0) != 0 || at == std::string::npos || t.cpu <= 0) continue;
            std::string large = name;
            large.replace(at, tag.size(), "/" + std::to_string(kLongLine) + "/");
            if (const Times* l = find(large))
                std::printf("%-40s 50 MB / 100 B = %8.2f cpu (target <= 2)\n", large.c_str(), l->cpu / t.cpu);
        }
    }
};

}  // namespace

BENCHMARK(BM_TypeChar)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_EnterThenBackspace)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_Delete)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_TypeThenUndo)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_CaretDownUp)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_PageDown)->Arg(kSmall)->Arg(kHuge);

BENCHMARK(BM_ReplaceAllDo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceAllUndo)->Unit(benchmark::kMicrosecond);

// Second argument: 0 the caret at the line's end, 1 in its middle.
BENCHMARK(BM_LongLineType)
    ->ArgsProduct({{kShortLine, kLongLine}, {0, 1}})
    ->Iterations(kPresses)
    ->Repetitions(3);
BENCHMARK(BM_FirstKeyOnLongLine)
    ->ArgsProduct({{kShortLine, kLongLine}, {0}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLineBackspace)
    ->ArgsProduct({{kShortLine, kLongLine}, {0, 1}})
    ->Iterations(kPresses)
    ->Repetitions(3);
BENCHMARK(BM_LongLineUndo)
    ->ArgsProduct({{kShortLine, kLongLine}, {0, 1}})
    ->Iterations(kUndos)
    ->Repetitions(3);
BENCHMARK(BM_LongLineTypeBackspace)->ArgsProduct({{kShortLine, kLongLine}, {0, 1}});
BENCHMARK(BM_LongLineTypeUndo)->ArgsProduct({{kShortLine, kLongLine}, {0, 1}});
BENCHMARK(BM_LongLineLeftRight)->ArgsProduct({{kShortLine, kLongLine}, {0, 1}});
BENCHMARK(BM_LongLineHomeEnd)->ArgsProduct({{kShortLine, kLongLine}, {0}});
BENCHMARK(BM_LongLineSearchKey)->ArgsProduct({{kShortLine, kLongLine}, {0, 1}});

int main(int argc, char** argv) {
    LongLineRatios reporter;
    return zelkon::bench::runBenchmarks(argc, argv, reporter);
}
