// Cost of single key commands on a small and on a huge document. Each command should cost the same on
// 20 million lines as on a thousand: compare the two rows of each command.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "editor/core/editor.h"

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
Pos spot(std::int64_t lines, std::int64_t i) { return Pos{lines / 2 + (i & 511), 3}; }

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

// Replace-all: every "e" of 2000 lines replaced by "EE" in one undo step. Doing it and undoing it are measured apart; undo should cost no more than doing.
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

void replaceAll(Editor& e) { e.searchReplaceEx("e", "EE", ssoMatchCase | ssoReplaceAll | ssoEntireScope, Pos{1, 1}); }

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

}  // namespace

BENCHMARK(BM_TypeChar)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_EnterThenBackspace)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_Delete)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_TypeThenUndo)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_CaretDownUp)->Arg(kSmall)->Arg(kHuge);
BENCHMARK(BM_PageDown)->Arg(kSmall)->Arg(kHuge);

BENCHMARK(BM_ReplaceAllDo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceAllUndo)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
