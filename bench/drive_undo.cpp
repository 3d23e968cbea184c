// Timing driver for the undo of a large deletion: opens FILE, selects everything and deletes it, undoes
// that and redoes it, and prints for each step its time, the peak memory during it and the memory left
// after it (resident set sizes of the process, from /proc/self/status).
//   drive_undo FILE
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "editor/core/editor.h"
#include "process_memory.h"

namespace {

using zelkon::bench::resetPeak;
using zelkon::bench::statusKiB;

void step(const char* name, const zelkon::editor::Editor& editor, const std::function<void()>& run) {
    using Clock = std::chrono::steady_clock;
    resetPeak();
    const auto start = Clock::now();
    run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-10s %8.3f s  peak %7.0f MiB  after %7.0f MiB  lines hold %7.0f MiB\n", name, seconds,
                statusKiB("VmHWM") / 1024.0, statusKiB("VmRSS") / 1024.0,
                static_cast<double>(editor.lines().memoryUsage()) / (1 << 20));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: drive_undo FILE\n");
        return 2;
    }
    using zelkon::editor::Command;
    zelkon::editor::Editor editor;
    step("open", editor, [&] { editor.loadFromFile(argv[1]); });
    const std::int64_t lines = editor.lineCount();
    step("delete-all", editor, [&] {
        editor.execute(Command::ecSelectAll);
        editor.execute(Command::ecDeleteChar);
    });
    step("undo", editor, [&] { editor.undo(); });
    const bool whole = editor.lineCount() == lines;
    step("redo", editor, [&] { editor.redo(); });
    step("undo", editor, [&] { editor.undo(); });
    std::printf("lines %lld, restored %s\n", static_cast<long long>(lines), whole ? "yes" : "NO");
    return whole ? 0 : 1;
}
