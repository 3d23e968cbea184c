// Random command sequences on a random document: typing, pasting, cutting, mouse selections, the editor
// commands, replace-all and whole-text writes. After every step the caret stays inside the document and
// on a character start and no line holds a line break; at the end, undoing everything gives back the
// document (lines and change states) as it was after the last whole-text write, and redoing everything
// gives back the end.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "editor/core/columns.h"
#include "editor/core/editor.h"
#include "fuzz_support.h"

namespace {

using namespace zelkon::editor;

// Every command the editor has but ecNone: the random runs reach new ones as they are added.
const std::vector<Command> kCommands = [] {
    std::vector<Command> all;
    for (const Command c : kAllCommands)
        if (c != Command::ecNone) all.push_back(c);
    return all;
}();

// Lines with their change states, one string.
std::string state(const Editor& e) {
    std::string out;
    for (std::int64_t i = 0; i < e.lineCount(); ++i) {
        out += "-CS"[static_cast<int>(e.lines().state(i))];
        out.append(e.lineText(i + 1));
        out += '\n';
    }
    return out;
}

void checkInvariants(const Editor& e) {
    const Pos c = e.caret();
    zelkon::fuzz::check(c.line >= 1 && c.line <= std::max<std::int64_t>(1, e.lineCount()), "caret line");
    zelkon::fuzz::check(c.col >= 1 && c.col <= e.maxCaretColumn(), "caret column");
    const std::string_view t = c.line <= e.lineCount() ? e.lineText(c.line) : std::string_view();
    if (static_cast<std::size_t>(c.col - 1) < t.size())
        zelkon::fuzz::check(
            charStart(t, static_cast<std::size_t>(c.col - 1)) == static_cast<std::size_t>(c.col - 1),
            "caret inside a character");
    for (std::int64_t l = 1; l <= e.lineCount(); ++l)
        zelkon::fuzz::check(e.lineText(l).find_first_of("\r\n") == std::string_view::npos,
                            "line break in a line");
    zelkon::fuzz::check(e.lines().checkInvariants().empty(), "line store invariants");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Editor e;
    e.setViewSize(4, 20);
    e.setText(in.ConsumeRandomLengthString(200));
    std::string start = state(e);
    // Fewer steps than the history keeps, so that undoing everything reaches the start.
    for (int step = 0; step < 200 && in.remaining_bytes() > 0; ++step) {
        auto pos = [&] {
            const auto line = in.ConsumeIntegralInRange<std::int64_t>(0, e.lineCount() + 1);
            return Pos{line, in.ConsumeIntegralInRange<std::int64_t>(0, 12)};
        };
        switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0:
            case 1:
            case 2:
                e.execute(kCommands[in.ConsumeIntegralInRange<std::size_t>(0, kCommands.size() - 1)]);
                break;
            case 3: {
                std::string typed = in.ConsumeRandomLengthString(4);
                std::erase_if(typed, [](char c) { return c == '\r' || c == '\n'; });  // typing breaks no line
                e.typeText(typed);
                break;
            }
            case 4: {
                const auto shape = static_cast<SelMode>(in.ConsumeIntegralInRange(0, 2));
                e.paste(in.ConsumeRandomLengthString(12), shape);
                break;
            }
            case 5: {
                const Pos p = pos();
                e.mousePress(p, in.ConsumeBool());
                if (in.ConsumeBool()) e.mouseDrag(pos());
                break;
            }
            case 6:
                e.cutSelection();
                break;
            case 7:
                e.selectWordAt(pos());
                break;
            case 8: {
                const std::string search = in.ConsumeRandomLengthString(6),
                                  with = in.ConsumeRandomLengthString(6);
                SearchOptions options = ssoReplaceAll;
                if (in.ConsumeBool()) options |= ssoMatchCase;
                if (in.ConsumeBool()) options |= ssoEntireScope;
                e.searchReplaceEx(search, with, options, pos());
                break;
            }
            case 9:
                e.setText(in.ConsumeRandomLengthString(40));
                start = state(e);  // a whole-text write starts the history again
                break;
        }
        checkInvariants(e);
    }
    while (e.canRedo()) e.redo();
    const std::string end = state(e);
    while (e.canUndo()) e.undo();
    zelkon::fuzz::check(state(e) == start, "undoing everything does not give back the start");
    while (e.canRedo()) e.redo();
    zelkon::fuzz::check(state(e) == end, "redoing everything does not give back the end");
    checkInvariants(e);
    return 0;
}
