// Timing driver for scripts/bench: loads a file into the Editor, or loads it and saves it elsewhere,
// and prints the time of that one step as "ZELKON_TIME <seconds>", plus the peak memory of the process.
//   drive_files load FILE
//   drive_files save FILE OUT
#include <chrono>
#include <cstdio>
#include <cstring>

#include "editor/core/editor.h"
#include "editor/core/errors.h"
#include "process_memory.h"

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const bool load = argc == 3 && std::strcmp(argv[1], "load") == 0;
    const bool save = argc == 4 && std::strcmp(argv[1], "save") == 0;
    if (!load && !save) {
        std::fprintf(stderr, "usage: drive_files load FILE | drive_files save FILE OUT\n");
        return 2;
    }
    try {
        zelkon::editor::Editor editor;
        auto start = Clock::now();
        editor.loadFromFile(argv[2]);
        if (save) {
            start = Clock::now();
            editor.saveToFile(argv[3]);
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        std::printf("ZELKON_TIME %.6f\nlines %lld\nVmHWM_KiB %ld\n", took.count(),
                    static_cast<long long>(editor.lineCount()), zelkon::bench::statusKiB("VmHWM"));
    } catch (const zelkon::editor::FileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
