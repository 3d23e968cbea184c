// Painting cost of the editor view: one frame of a full screen must cost what is on screen, whether the
// document is a few lines, a million lines, or one 100 MB line scrolled far to the right.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <string>

#include "editor/view/synedit.h"

namespace {

using zelkon::view::TSynEdit;

// A shown editor of a typical window size with the given text.
struct Fixture {
    explicit Fixture(const std::string& text) {
        edit.resize(900, 700);
        edit.show();
        edit.SetText(text);
        QApplication::processEvents();
        frame = QImage(edit.viewport()->size(), QImage::Format_RGB32);
    }
    void paint() {
        edit.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    TSynEdit edit;
    QImage frame;
};

std::string manyLines(int n) {
    std::string s;
    s.reserve(static_cast<std::size_t>(n) * 48);
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + " abc\tsome text ABC and more words\r\n";
    return s;
}

void BM_FrameSmallDocument(benchmark::State& state) {
    Fixture f(manyLines(60));
    for (auto _ : state) f.paint();
}
BENCHMARK(BM_FrameSmallDocument)->Unit(benchmark::kMicrosecond);

void BM_FrameMillionLinesMiddle(benchmark::State& state) {
    Fixture f(manyLines(1'000'000));
    f.edit.editor().setTopLine(500'000);
    for (auto _ : state) f.paint();
}
BENCHMARK(BM_FrameMillionLinesMiddle)->Unit(benchmark::kMicrosecond);

void BM_FrameHighlightMillionLines(benchmark::State& state) {
    Fixture f(manyLines(1'000'000));
    f.edit.editor().setTopLine(500'000);
    f.edit.HighlightAllColor().Background = 0x00FFFF;
    f.edit.HighlightAllColor().Foreground = 0xFF0000;
    int i = 0;
    // Each iteration is one keystroke in the search box: a new search of the visible lines, then a frame.
    for (auto _ : state) {
        f.edit.SetHighlightSearch((i++ & 1) ? "abc" : "some", 0);
        f.paint();
    }
}
BENCHMARK(BM_FrameHighlightMillionLines)->Unit(benchmark::kMicrosecond);

// One 100 MB line: frames far to the right must not re-measure the line from its start.
void BM_FrameLongLineFarRight(benchmark::State& state) {
    std::string line;
    const std::size_t size = 100u << 20;
    line.reserve(size + 2);
    const std::string chunk = "abc \xc5\xbe\xc3\xa1 def\tghi ";
    while (line.size() + chunk.size() < size) line += chunk;
    Fixture f(line + "\r\n");
    const auto cells =
        static_cast<std::int64_t>(line.size());  // an upper bound; the view clamps nothing here
    std::int64_t left = cells * 9 / 10;
    f.edit.editor().setLeftCell(left);
    f.paint();  // the first frame sets the line's marks once
    for (auto _ : state) {
        // Scroll a little every frame, as a user holding the scroll bar would.
        left += 3;
        f.edit.editor().setLeftCell(left);
        f.paint();
    }
}
BENCHMARK(BM_FrameLongLineFarRight)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
