// What a screen reader costs the editor: reading the caret's line and mapping offsets to lines on a
// document of a thousand and of 20 million lines (the rows should match), and a typed key with an
// assistive technology listening and without one, side by side. The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "editor/core/text_offsets.h"
#include "editor/view/synedit.h"
#include "ratio_reporter.h"

namespace {

using zelkon::editor::LineStore;
using zelkon::editor::Pos;
using zelkon::editor::SplitRule;
using zelkon::editor::TextOffsets;
using zelkon::view::AccessibleBridge;
using zelkon::view::TSynEdit;

constexpr std::int64_t kSmall = 1000;
constexpr std::int64_t kHuge = 20'000'000;

// Someone listening who drops what is sent, so that a row measures what the editor does for a listener.
bool listening = false;
const AccessibleBridge::Listener kDropping{[] { return listening; }, [](QAccessibleEvent*) {}};

// One shown editor per size, built once: Czech lines, the caret in the middle.
TSynEdit& editWith(std::int64_t lines) {
    static std::map<std::int64_t, std::unique_ptr<TSynEdit>> edits;
    auto& slot = edits[lines];
    if (!slot) {
        slot = std::make_unique<TSynEdit>();
        slot->resize(900, 700);
        slot->show();
        std::string text;
        text.reserve(static_cast<std::size_t>(lines) * 24);
        for (std::int64_t i = 0; i < lines; ++i)
            text += "řádek " + std::to_string(i % 1000) + "\tžluťoučký\n";
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        LineStore store;
        store.assign(std::move(text), SplitRule::Text);
        slot->editor().replaceAllLines(std::move(store));
        const auto t1 = Clock::now();
        slot->editor().maxCaretColumn();
        QApplication::processEvents();
        // The first count of every block's characters is no part of a query: it happens once per document
        // (after its load), shown against the load of the lines beside it.
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(TextOffsets(slot->editor()).length());
        const auto t3 = Clock::now();
        const std::chrono::duration<double, std::milli> load = t1 - t0, count = t3 - t2;
        std::fprintf(stderr,
                     "%lld lines: cutting into lines %.1f ms, first character count %.1f ms (%.2f of it)\n",
                     static_cast<long long>(lines), load.count(), count.count(), count / load);
    }
    slot->editor().setCaret(Pos{lines / 2, 3});
    return *slot;
}

void BM_LineAtCaret(benchmark::State& state) {
    TSynEdit& edit = editWith(state.range(0));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&edit)->textInterface();
    for (auto _ : state) {
        int start = 0, end = 0;
        const QString line =
            text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end);
        benchmark::DoNotOptimize(line.constData());
    }
}

void BM_OffsetToLine(benchmark::State& state) {
    TSynEdit& edit = editWith(state.range(0));
    const TextOffsets offsets(edit.editor());
    const std::int64_t length = offsets.length();
    std::int64_t i = 0;
    for (auto _ : state) {
        // Offsets spread over the whole document, and back.
        const std::int64_t offset = (i++ * 7919 * 104729) % length;
        const Pos p = offsets.posOf(offset);
        benchmark::DoNotOptimize(offsets.offsetOf(p));
    }
}

// A typed letter and its Backspace through the widget's key handling; range(1): someone listens.
void BM_TypedKey(benchmark::State& state) {
    TSynEdit& edit = editWith(state.range(0));
    AccessibleBridge::listenInstead(&kDropping);
    listening = state.range(1) != 0;
    edit.editor().setCaret(Pos{state.range(0) / 2, 3});  // told to the bridge, so that it holds the screen
    QKeyEvent letter(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ž"));
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    for (auto _ : state) {
        QApplication::sendEvent(&edit, &letter);
        QApplication::sendEvent(&edit, &back);
    }
    listening = false;
    AccessibleBridge::listenInstead(nullptr);
}

class Ratios : public zelkon::bench::RatioReporter {
    void printRatios() override {
        const std::string small = std::to_string(kSmall), huge = std::to_string(kHuge);
        for (const char* row : {"BM_LineAtCaret", "BM_OffsetToLine"}) {
            const Times* a = find(std::string(row) + "/" + small);
            const Times* b = find(std::string(row) + "/" + huge);
            if (a && b) std::printf("%-28s 20M / 1K lines        = %8.2f cpu\n", row, b->cpu / a->cpu);
        }
        for (const std::string& size : {small, huge}) {
            const Times* off = find("BM_TypedKey/" + size + "/0");
            const Times* on = find("BM_TypedKey/" + size + "/1");
            if (off && on)
                std::printf("%-28s listening / not (%s lines) = %8.2f cpu\n", "BM_TypedKey", size.c_str(),
                            on->cpu / off->cpu);
        }
    }
};

}  // namespace

BENCHMARK(BM_LineAtCaret)->Arg(kSmall)->Arg(kHuge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OffsetToLine)->Arg(kSmall)->Arg(kHuge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypedKey)->ArgsProduct({{kSmall, kHuge}, {0, 1}})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Ratios reporter;
    return zelkon::bench::runBenchmarks(argc, argv, reporter);
}
