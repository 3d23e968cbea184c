// Times the diacritics command's whole work on a file loaded into an editor, beside the load of the same
// file, as the window does it (RemoveDiacritics over the editor's lines). "remove" times RemoveDiacritics
// alone on the whole text read out (rewritten in its own bytes).
// Also prints the peak memory (VmHWM) during the step, in MiB and as a multiple of the file's size.
//
//   drive_diacritics_app STEP FILE      STEP: load, remove (RemoveDiacritics on the text alone), command, or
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
        std::size_t bytes = 0;
        double remove = 0;
        if (step == "remove") {
            // RemoveDiacritics alone, on the whole text read out beforehand.
            std::string text = editor.text();
            bytes = text.size();
            const auto t2 = Clock::now();
            std::string plain = RemoveDiacritics(std::move(text));
            remove = seconds(t2, Clock::now());
        } else if (step != "load") {
            // As the window does.
            bytes = static_cast<std::size_t>(editor.lines().byteCount() + 2 * editor.lineCount());
            RemoveDiacritics(editor);
        }
        const auto t3 = Clock::now();
        const double c3 = cpuSeconds();
        const auto peak = static_cast<double>(zelkon::bench::statusKiB("VmHWM")) * 1024;
        const auto file = static_cast<double>(std::filesystem::file_size(argv[2]));

        const double load = seconds(t0, t1), command = seconds(t1, t3);
        std::printf("bytes %zu\nlines %lld\n", bytes, static_cast<long long>(editor.lineCount()));
        std::printf("load %.6f\nRemoveDiacritics %.6f\ncommand %.6f\ncpu: command %.6f\n", load, remove,
                    command, c3 - c1);
        std::printf("peak of the command %.0f MiB, %.2f x file\n", peak / (1 << 20), peak / file);
        std::printf("ZELKON_TIME %.6f\n", step == "load" ? load : step == "remove" ? remove : command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
