// Seeded random command sequences on random documents, checking the engine's invariants.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "editor/core/columns.h"
#include "editor/core/document.h"
#include "editor_notation.h"

namespace zelkon::editor::test {
namespace {

using namespace std::string_view_literals;

// Bad bytes too: a NUL, a stray continuation byte and 0xFF. The last two pieces break lines.
// clang-format off
const std::string_view kPieces[] = {"a"sv,  "b"sv, " "sv,  "\t"sv, "č"sv,   "("sv,  ")"sv,    "\""sv, "-"sv,
                                    "#"sv,  "xy"sv, "  "sv, "q "sv, "\0"sv, "\x80"sv, "\xff"sv, "\r\n"sv, "\n"sv};
// clang-format on
constexpr unsigned kTypedPieces = std::size(kPieces) - 2;

std::string randomText(std::mt19937& rng, int maxPieces) {
    std::string s;
    const int n = std::uniform_int_distribution<int>(0, maxPieces)(rng);
    for (int i = 0; i < n; ++i) s += kPieces[rng() % std::size(kPieces)];
    return s;
}

void checkInvariants(const Editor& e, const std::string& ctx) {
    const Pos c = e.caret();
    const std::int64_t lines = std::max<std::int64_t>(1, e.lineCount());
    ASSERT_GE(c.line, 1) << ctx;
    ASSERT_LE(c.line, lines) << ctx;
    ASSERT_GE(c.col, 1) << ctx;
    std::string_view t = c.line <= e.lineCount() ? e.lineText(c.line) : std::string_view();
    if (static_cast<std::size_t>(c.col - 1) >
        t.size()) {  // beyond the end: within the farthest display column
        ASSERT_LE(cellOfByte(t, c.col - 1) + 1, e.maxCaretColumn()) << ctx;
    }
    if (static_cast<std::size_t>(c.col - 1) < t.size()) {
        ASSERT_EQ(charStart(t, static_cast<std::size_t>(c.col - 1)), static_cast<std::size_t>(c.col - 1))
            << "caret inside a character: " << ctx;
    }
    for (std::int64_t l = 1; l <= e.lineCount(); ++l)
        ASSERT_EQ(e.lineText(l).find_first_of("\r\n"), std::string_view::npos) << ctx;
    if (e.heldBlanksLine() != 0) {  // held blanks belong to the caret's line only
        ASSERT_EQ(e.heldBlanksLine(), c.line) << ctx;
        ASSERT_EQ(e.heldBlanks().find_first_not_of(" \t"), std::string_view::npos) << ctx;
    }
}

// Every command the editor has but ecNone: the random runs reach new ones as they are added.
const std::vector<Command> kCommands = [] {
    std::vector<Command> all;
    for (const Command c : kAllCommands)
        if (c != Command::ecNone) all.push_back(c);
    return all;
}();

// A search text for replace-all: one to three pieces, line breaks included (texts spanning lines).
std::string randomSearch(std::mt19937& rng) {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < n; ++i) s += kPieces[rng() % std::size(kPieces)];
    return s;
}

// Runs one random action; true when it wrote the whole text, which empties the histories.
bool randomStep(Editor& e, std::mt19937& rng, std::string& log) {
    auto pos = [&]() {
        return Pos{std::uniform_int_distribution<std::int64_t>(0, e.lineCount() + 1)(rng),
                   std::uniform_int_distribution<std::int64_t>(0, 12)(rng)};
    };
    switch (rng() % 13) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            Command c = kCommands[rng() % kCommands.size()];
            log += std::string(commandName(c)) + " ";
            e.execute(c);
            break;
        }
        case 5:
        case 6: {
            std::string s(kPieces[rng() % kTypedPieces]);  // typed characters carry no line break
            log += "type'" + s + "' ";
            e.typeText(s);
            break;
        }
        case 7: {
            std::string s = randomText(rng, 4);
            const auto shape = static_cast<SelMode>(rng() % 3);
            log += "paste" + std::to_string(static_cast<int>(shape)) + " ";
            e.paste(s, shape);
            break;
        }
        case 8: {
            Pos p = pos();
            log += "press ";
            e.mousePress(p, rng() % 3 == 0);
            if (rng() % 2) e.mouseDrag(pos());
            break;
        }
        case 9:
            log += "cut ";
            e.cutSelection();
            break;
        case 10: {
            log += "word ";
            Pos p = pos();
            switch (rng() % 3) {
                case 0:
                    e.selectWordAt(p);
                    break;
                case 1:
                    e.selectLineAt(p);
                    break;
                default:
                    e.selectParagraphAt(p);
                    break;
            }
            break;
        }
        case 11: {
            // Replace-all: in-line occurrences go through one pass per line, texts with line breaks
            // through one replacement after another.
            const std::string search = randomSearch(rng), with = randomText(rng, 2);
            SearchOptions options = 0;
            if (rng() % 2) options |= ssoMatchCase;
            if (rng() % 2) options |= ssoEntireScope;
            const Pos start = pos();
            log += "replaceAll'" + search + "'>'" + with + "' ";
            e.searchReplaceEx(search, with, options | ssoReplaceAll, start);
            break;
        }
        case 12: {
            std::string text = randomText(rng, 8);
            if (rng() % 4 != 0) {  // mostly a replace-all through the whole document
                log += "replaceAllText ";
                e.searchReplaceEx(kPieces[rng() % kTypedPieces], text, ssoEntireScope, Pos{1, 1});
                break;
            }
            log += "write ";
            if (rng() % 2)
                e.setText(text);
            else
                e.takeText(std::move(text));
            return true;
        }
    }
    return false;
}

TEST(Random, SequencesKeepInvariantsAndUndoRedoRoundTrips) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        Editor e;
        e.setViewSize(4, 20);
        std::string start;
        const int lines = static_cast<int>(rng() % 6);
        for (int i = 0; i < lines; ++i) start += randomText(rng, 5) + "\n";
        e.setText(start);
        DocState original = docState(e);
        std::string log;
        const int steps = 20 + static_cast<int>(rng() % 60);
        for (int i = 0; i < steps; ++i) {
            if (randomStep(e, rng, log)) original = docState(e);  // the history starts again here
            checkInvariants(e, "seed " + std::to_string(seed) + ": " + log);
            if (HasFatalFailure()) return;
        }
        while (e.canRedo()) e.redo();  // the end state is the newest one the history can reach
        const DocState end = docState(e);
        while (e.canUndo()) e.undo();
        ASSERT_EQ(describe(docState(e)), describe(original)) << "seed " << seed << ": " << log;
        while (e.canRedo()) e.redo();
        ASSERT_EQ(describe(docState(e)), describe(end)) << "seed " << seed << ": " << log;
        checkInvariants(e, "after redo, seed " + std::to_string(seed));
    }
}

// Lines several KiB long, where the editor measures columns with marks it keeps across edits: after every
// step the editor's columns, widths and farthest caret column equal a plain walk over the text.
TEST(Random, LongLinesKeepColumnsAcrossEdits) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        Editor e;
        e.setViewSize(4, 20);
        std::string start;
        for (int i = 0; i < 3; ++i) {
            std::string line;
            while (line.size() < (i == 1 ? 20u : 9000u)) line += kPieces[rng() % kTypedPieces];
            start += line + "\n";
        }
        e.setText(start);
        std::string log;
        for (int i = 0; i < 50; ++i) {
            if (rng() % 3 == 0) {
                randomStep(e, rng, log);
            } else {
                // The caret near a line's end (mostly) or anywhere in it, then a key there.
                const auto l =
                    static_cast<std::int64_t>(1 + rng() % std::max<std::int64_t>(1, e.lineCount()));
                const auto len = static_cast<std::int64_t>(e.lineText(l).size());
                const std::int64_t col = rng() % 4 != 0 ? std::max<std::int64_t>(1, len + 1 - rng() % 6)
                                                        : 1 + static_cast<std::int64_t>(rng() % (len + 1));
                e.setCaret(Pos{l, col});
                const Command keys[] = {
                    Command::ecDeleteLastChar, Command::ecDeleteChar, Command::ecUndo, Command::ecRedo,
                    Command::ecLeft,           Command::ecRight,      Command::ecUp,   Command::ecDown,
                    Command::ecLineBreak};
                if (rng() % 2) {
                    log += "type@" + std::to_string(l) + ":" + std::to_string(col) + " ";
                    e.typeText(kPieces[rng() % kTypedPieces]);
                } else {
                    const Command c = keys[rng() % std::size(keys)];
                    log += std::string(commandName(c)) + "@" + std::to_string(l) + ":" + std::to_string(col) +
                           " ";
                    e.execute(c);
                }
            }
            const std::string ctx = "seed " + std::to_string(seed) + ": " + log;
            checkInvariants(e, ctx);
            if (HasFatalFailure()) return;
            std::int64_t widest = 0;
            for (std::int64_t l = 1; l <= e.lineCount(); ++l) {
                const std::string_view t = e.lineText(l);
                const std::int64_t w = lineCells(t);
                widest = std::max(widest, w);
                ASSERT_EQ(e.textCells(l), w) << "line " << l << ", " << ctx;
                const auto size = static_cast<std::int64_t>(t.size());
                for (const std::int64_t at :
                     {size, size - 1, size - 7, e.caret().col - 1, size / 2, size + 2}) {
                    if (at < 0) continue;
                    ASSERT_EQ(e.cellOfByte(l, at), cellOfByte(t, at))
                        << "line " << l << " byte " << at << ", " << ctx;
                    const std::int64_t cell = cellOfByte(t, at) + 1;
                    ASSERT_EQ(e.byteOfCell(l, cell), byteOfCell(t, cell))
                        << "line " << l << " cell " << cell << ", " << ctx;
                }
            }
            ASSERT_EQ(e.maxCaretColumn(), std::max<std::int64_t>(kMaxLeftChar, widest + 1)) << ctx;
        }
    }
}

}  // namespace
}  // namespace zelkon::editor::test
