// Times replace-all of 'ová' by 'ova' in a loaded document, then its undo and redo.
//
//   drive_replace FILE [SEARCH REPLACE]
// prints one line: load, replace, undo and redo seconds of wall time, the same in processor time (user +
// system, which a busy machine disturbs less), the number of occurrences and of lines.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <exception>
#include <string>

#include "editor/core/editor.h"

using namespace zelkon::editor;

namespace {

struct Seconds {
    double wall = 0;
    double cpu = 0;
};

template <class F>
Seconds seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    f();
    const std::clock_t c1 = std::clock();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            static_cast<double>(c1 - c0) / CLOCKS_PER_SEC};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s FILE [SEARCH REPLACE]\n", argv[0]);
        return 2;
    }
    const std::string search = argc == 4 ? argv[2] : "ová";
    const std::string replace = argc == 4 ? argv[3] : "ova";
    try {
        Editor e;
        const Seconds load = seconds([&] { e.loadFromFile(argv[1]); });
        int count = 0;
        const Seconds replaceAll =
            seconds([&] { count = e.searchReplaceEx(search, replace, ssoReplaceAll, Pos{1, 1}); });
        const Seconds undo = seconds([&] { e.undo(); });
        const Seconds redo = seconds([&] { e.redo(); });
        std::printf(
            "load %.3f s  replace %.3f s  undo %.3f s  redo %.3f s  "
            "cpu: load %.3f s  replace %.3f s  undo %.3f s  redo %.3f s  occurrences %d  lines %lld\n",
            load.wall, replaceAll.wall, undo.wall, redo.wall, load.cpu, replaceAll.cpu, undo.cpu, redo.cpu, count,
            static_cast<long long>(e.lineCount()));
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "drive_replace: %s\n", ex.what());
        return 1;
    }
    return 0;
}
