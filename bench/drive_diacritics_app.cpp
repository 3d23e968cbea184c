// Times the diacritics command's whole work on a file loaded into an editor: the whole-text read, the
// rewrite and the whole-text write, beside the load of the same file. As in the window, the text read is
// rewritten in its own bytes and handed over without a copy. Also prints the peak memory (VmHWM) during
// the command, in MiB and as a multiple of the file's size.
//
//   drive_diacritics_app STEP FILE      STEP: load, remove (RemoveDiacritics alone), command, or
//                                       command-after-undo (the command after a replace-all of 'e' by 'E'
//                                       and its undo, whose step then waits in the redo history)
//
// Prints one "name seconds" row per step (wall time, then the process's CPU time of the command's steps)
// and "ZELKON_TIME <seconds>" for STEP, the wall time that scripts/bench reads.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "app/diacritics.h"
#include "editor/core/editor.h"
#include "process_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// CPU time of the process: on a machine shared with other work it shows what the wall time hides.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string step = argc == 3 ? argv[1] : "";
    if (step != "load" && step != "remove" && step != "command" && step != "command-after-undo") {
        std::fprintf(stderr, "usage: %s load|remove|command|command-after-undo FILE\n", argv[0]);
        return 2;
    }
    try {
        zelkon::editor::Editor editor;
        const auto t0 = Clock::now();
        editor.loadFromFile(argv[2]);
        if (step == "command-after-undo") {
            editor.searchReplaceEx("e", "E", zelkon::editor::ssoReplaceAll, zelkon::editor::Pos{1, 1});
            editor.undo();
        }
        zelkon::bench::resetPeak();
        const auto t1 = Clock::now();
        const double c1 = cpuSeconds();
        std::string text = editor.text();
        const std::size_t bytes = text.size();
        const auto t2 = Clock::now();
        const double c2 = cpuSeconds();
        std::string plain = RemoveDiacritics(std::move(text));
        const auto t3 = Clock::now();
        const double c3 = cpuSeconds();
        // The window hands the result over as the program's SetText does: without a copy.
        editor.takeText(std::move(plain));
        const auto t4 = Clock::now();
        const double c4 = cpuSeconds();
        const auto peak = static_cast<double>(zelkon::bench::statusKiB("VmHWM")) * 1024;
        const auto file = static_cast<double>(std::filesystem::file_size(argv[2]));

        const double load = seconds(t0, t1), remove = seconds(t2, t3), command = seconds(t1, t4);
        std::printf("bytes %zu\nlines %lld\n", bytes, static_cast<long long>(editor.lineCount()));
        std::printf("load %.6f\ntext %.6f\nRemoveDiacritics %.6f\nsetText %.6f\ncommand %.6f\n", load,
                    seconds(t1, t2), remove, seconds(t3, t4), command);
        std::printf("cpu: text %.6f\ncpu: RemoveDiacritics %.6f\ncpu: setText %.6f\n", c2 - c1, c3 - c2,
                    c4 - c3);
        std::printf("peak of the command %.0f MiB, %.2f x file\n", peak / (1 << 20), peak / file);
        std::printf("ZELKON_TIME %.6f\n", step == "load" ? load : step == "remove" ? remove : command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
