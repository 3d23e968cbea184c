// The hook of zelkon_bench, the program built for scripts/bench and its end-to-end test only (the same
// main as zelkon): reports when the window is ready and runs a list of user commands on it.
//
// Only when the environment names a report file (ZELKON_BENCH_READY=<path>, a file or a FIFO): once the
// editor's first frame has been painted and the event loop is idle, a line
//   ready <wall-clock seconds since 1970> <lines> <peak KiB> <resident KiB> <processor seconds so far>
// is appended to it. Then the commands of ZELKON_BENCH_COMMANDS (separated by commas) run one at a time,
// each the way the user's keys, button or menu run it, and each adds a line
//   <command> <seconds> <peak KiB during it> <resident KiB after it> <processor seconds>
// measured from the command's start until its repaint is done. Commands: search:TEXT and
// replacement:TEXT (typed into the boxes), replace-all (the button), diacritics (the menu), undo, redo,
// select-all, delete, end (Ctrl+End), save (Ctrl+S), quit (the menu). Without ZELKON_BENCH_READY nothing
// happens.
#pragma once

class TForm1;

namespace zelkon::bench {

void installBenchHook(TForm1& form);

}  // namespace zelkon::bench
