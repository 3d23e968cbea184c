// Times replace-all of 'ová' by 'ova' in a loaded document, then its undo and redo.
//
//   drive_replace STEP FILE [SEARCH REPLACE]
// STEP is replace, undo, replace-cpu or undo-cpu: the program runs the whole sequence and prints
// "ZELKON_TIME <seconds>" for that step, in wall time or in processor time (user + system, which a busy
// machine disturbs less). Every run also prints one line with all figures, the number of occurrences and
// of lines, and one with the peak memory (VmHWM) during each step, also as a multiple of the file's size.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>

#include "editor/core/editor.h"
#include "process_memory.h"

using namespace zelkon::editor;

namespace {

struct Seconds {
    double wall = 0;
    double cpu = 0;
};

// Peak resident memory of the last seconds() call, in bytes.
double lastPeak = 0;

template <class F>
Seconds seconds(F&& f) {
    zelkon::bench::resetPeak();
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    f();
    const std::clock_t c1 = std::clock();
    lastPeak = static_cast<double>(zelkon::bench::statusKiB("VmHWM")) * 1024;
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            static_cast<double>(c1 - c0) / CLOCKS_PER_SEC};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string step = argc > 1 ? argv[1] : "";
    if ((argc != 3 && argc != 5) ||
        (step != "replace" && step != "undo" && step != "replace-cpu" && step != "undo-cpu")) {
        std::fprintf(stderr, "usage: %s replace|undo|replace-cpu|undo-cpu FILE [SEARCH REPLACE]\n", argv[0]);
        return 2;
    }
    const std::string search = argc == 5 ? argv[3] : "ová";
    const std::string replace = argc == 5 ? argv[4] : "ova";
    try {
        Editor e;
        const Seconds load = seconds([&] { e.loadFromFile(argv[2]); });
        const double loadPeak = lastPeak;
        int count = 0;
        const Seconds replaceAll = seconds([&] {
            count = e.searchReplaceEx(search, replace, ssoReplaceAll, Pos{1, 1});
        });
        const double replacePeak = lastPeak;
        const Seconds undo = seconds([&] { e.undo(); });
        const double undoPeak = lastPeak;
        const Seconds redo = seconds([&] { e.redo(); });
        const double redoPeak = lastPeak;
        const auto file = static_cast<double>(std::filesystem::file_size(argv[2]));
        std::printf(
            "peak MiB (x file): load %.0f (%.2f)  replace %.0f (%.2f)  undo %.0f (%.2f)  redo %.0f (%.2f)\n",
            loadPeak / (1 << 20), loadPeak / file, replacePeak / (1 << 20), replacePeak / file,
            undoPeak / (1 << 20), undoPeak / file, redoPeak / (1 << 20), redoPeak / file);
        std::printf(
            "load %.3f s  replace %.3f s  undo %.3f s  redo %.3f s  "
            "cpu: load %.3f s  replace %.3f s  undo %.3f s  redo %.3f s  occurrences %d  lines %lld\n",
            load.wall, replaceAll.wall, undo.wall, redo.wall, load.cpu, replaceAll.cpu, undo.cpu, redo.cpu,
            count, static_cast<long long>(e.lineCount()));
        const double figure = step == "replace"       ? replaceAll.wall
                              : step == "undo"        ? undo.wall
                              : step == "replace-cpu" ? replaceAll.cpu
                                                      : undo.cpu;
        std::printf("ZELKON_TIME %.6f\n", figure);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "drive_replace: %s\n", ex.what());
        return 1;
    }
    return 0;
}
