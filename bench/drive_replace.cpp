// Times replace-all of 'ová' by 'ova' in a loaded document, then its undo and redo.
//
//   drive_replace FILE [SEARCH REPLACE]
// prints one line: load, replace and undo seconds, the number of occurrences, and redo seconds.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "editor/core/editor.h"

using namespace zelkon::editor;

namespace {

template <class F>
double seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
        const double load = seconds([&] { e.loadFromFile(argv[1]); });
        int count = 0;
        const double replaceAll =
            seconds([&] { count = e.searchReplaceEx(search, replace, ssoReplaceAll, Pos{1, 1}); });
        const double undo = seconds([&] { e.undo(); });
        const double redo = seconds([&] { e.redo(); });
        std::printf("load %.3f s  replace %.3f s  undo %.3f s  redo %.3f s  occurrences %d  lines %lld\n", load,
                    replaceAll, undo, redo, count, static_cast<long long>(e.lineCount()));
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "drive_replace: %s\n", ex.what());
        return 1;
    }
    return 0;
}
