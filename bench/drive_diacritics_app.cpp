// Times the diacritics command's whole work on a file loaded into an editor: the whole-text read, the
// rewrite and the whole-text write, beside the load of the same file.
//
//   drive_diacritics_app STEP FILE      STEP: load, remove (RemoveDiacritics alone) or command
//
// Prints one "name seconds" row per step and "ZELKON_TIME <seconds>" for STEP (read by scripts/bench).
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "app/diacritics.h"
#include "editor/core/editor.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string step = argc == 3 ? argv[1] : "";
    if (step != "load" && step != "remove" && step != "command") {
        std::fprintf(stderr, "usage: %s load|remove|command FILE\n", argv[0]);
        return 2;
    }
    try {
        zelkon::editor::Editor editor;
        const auto t0 = Clock::now();
        editor.loadFromFile(argv[2]);
        const auto t1 = Clock::now();
        const std::string text = editor.text();
        const auto t2 = Clock::now();
        const std::string plain = RemoveDiacritics(text);
        const auto t3 = Clock::now();
        editor.setText(plain);
        const auto t4 = Clock::now();

        const double load = seconds(t0, t1), remove = seconds(t2, t3), command = seconds(t1, t4);
        std::printf("bytes %zu\nlines %lld\n", text.size(), static_cast<long long>(editor.lineCount()));
        std::printf("load %.6f\ntext %.6f\nRemoveDiacritics %.6f\nsetText %.6f\ncommand %.6f\n", load,
                    seconds(t1, t2), remove, seconds(t3, t4), command);
        std::printf("ZELKON_TIME %.6f\n", step == "load" ? load : step == "remove" ? remove : command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
