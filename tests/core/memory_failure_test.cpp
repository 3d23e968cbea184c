// Every call that changes the document is all or nothing when memory runs out: undo, redo, replace-all,
// paste, cut, the whole-text write, loading. Each runs with the first, second, third ... allocation failing
// until it gets through, and every failed run must leave text, change states, caret, selection, held blanks
// and both histories as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "all_or_nothing.h"

namespace zelkon::editor::test {
namespace {

constexpr SearchOptions kReplaceAll = ssoReplaceAll | ssoEntireScope;

// n lines, every other one longer than a line record holds in place, so that each costs an allocation.
std::string manyLines(int n, const char* sep = "\n") {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += i % 2 ? "short" : "a longer line " + std::to_string(i);
        if (i + 1 < n) s += sep;
    }
    return s;
}

// More lines than a block of the line store holds, so that block operations take their long way.
constexpr int kManyLines = 1100;

// A document with some edits behind it, so that both histories have steps to lose.
void busyDocument(Editor& e) {
    e.setViewSize(20, 80);
    load(e, manyLines(200) + "|");
    press(e, "{ecLineBreak}  end   {ecUp}{ecLineStart}x{ecDeleteChar}");
}

struct Step {
    const char* name;
    std::function<void(Editor&)> make;  // the step to undo and redo, made after busyDocument
};

const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"typing", [](Editor& e) { press(e, "{ecEditorTop}abc"); }},
        {"line_break_with_indent", [](Editor& e) { press(e, "{ecEditorTop}  ab{ecLeft}{ecLineBreak}"); }},
        {"held_blanks_dropped", [](Editor& e) { press(e, "{ecEditorTop}{ecLineEnd}   {ecDown}"); }},
        {"paste_over_selection",
         [](Editor& e) {
             e.setSelection(Pos{3, 4}, Pos{40, 2}, SelMode::Normal);
             e.paste("one\r\ntwo is longer\r\nthree", SelMode::Normal);
         }},
        {"block_indent",
         [](Editor& e) {
             e.setSelection(Pos{1, 1}, Pos{30, 1}, SelMode::Normal);
             e.execute(Command::ecBlockIndent);
         }},
        {"delete_all",
         [](Editor& e) {
             e.execute(Command::ecSelectAll);
             e.execute(Command::ecDeleteChar);
         }},
        {"delete_all_of_many_lines",
         [](Editor& e) {
             e.setText(manyLines(kManyLines));
             press(e, "x{ecSelectAll}{ecDeleteChar}");
         }},
        {"replace_all",
         [](Editor& e) {
             e.searchReplaceEx("line", "row of text", kReplaceAll, Pos{1, 1});
         }},
        {"replace_all_multiline",
         [](Editor& e) {
             e.searchReplaceEx("short", "a\r\nb", kReplaceAll, Pos{1, 1});
         }},
    };
    return all;
}

TEST(MemoryFailure, UndoAndRedoOfEveryKindOfStep) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    long failedUndos = 0;
    for (const Step& s : steps()) {
        const auto made = [&s](Editor& e) {
            busyDocument(e);
            s.make(e);
        };
        const auto undone = [&made](Editor& e) {
            made(e);
            e.undo();
        };
        failedUndos += expectAllOrNothing(
            made, [](Editor& e) { e.undo(); }, std::string("undo ") + s.name);
        // Redo of a deletion needs no memory: such a step makes no failing run.
        expectAllOrNothing(
            undone, [](Editor& e) { e.redo(); }, std::string("redo ") + s.name);
    }
    EXPECT_GT(failedUndos, 0);
}

TEST(MemoryFailure, ReplaceAll) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    struct Case {
        const char* search;
        const char* replace;
    };
    for (const Case& c : {Case{"line", "row of text"}, Case{"a", ""}, Case{"short", "a\r\nb"},
                          Case{"short\r\na", "joined"}}) {
        expectAllOrNothing(
            busyDocument,
            [&c](Editor& e) {
                e.searchReplaceEx(c.search, c.replace, kReplaceAll, Pos{1, 1});
            },
            std::string("replace ") + c.search);
    }
}

TEST(MemoryFailure, PasteOfALargeTextInEveryShapeAndCut) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    const std::string text = manyLines(kManyLines, "\r\n");
    for (SelMode shape : {SelMode::Normal, SelMode::Column, SelMode::Line}) {
        const auto withSelection = [](Editor& e) {
            busyDocument(e);
            e.setSelection(Pos{2, 3}, Pos{5, 4}, SelMode::Normal);
        };
        EXPECT_GT(expectAllOrNothing(
                      withSelection, [&](Editor& e) { e.paste(text, shape); },
                      "paste shape " + std::to_string(static_cast<int>(shape))),
                  0);
    }
    expectAllOrNothing(
        [](Editor& e) {
            busyDocument(e);
            e.setSelection(Pos{2, 3}, Pos{150, 4}, SelMode::Normal);
        },
        [](Editor& e) { e.cutSelection(); }, "cut");
    expectAllOrNothing(
        busyDocument,
        [&](Editor& e) {
            e.insertAt(Pos{7, 3}, text);
        },
        "middle button");
}

TEST(MemoryFailure, WholeTextWriteClearAndLoading) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    const std::string text = manyLines(kManyLines, "\r\n");
    EXPECT_GT(expectAllOrNothing(
                  busyDocument, [&](Editor& e) { e.setText(text); }, "whole-text write"),
              0);
    expectAllOrNothing(
        busyDocument, [](Editor& e) { e.clear(); }, "clear");
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / "zelkon_memory_failure.txt";
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_GT(expectAllOrNothing(
                  busyDocument, [&](Editor& e) { e.loadFromFile(file.string()); }, "loading"),
              0);
    std::filesystem::remove(file);
}

// When memory stays exhausted, even the way back may fail. The editor must not end the program: it either
// is back where it was, or it keeps whole lines and empties both histories, whose steps no longer fit.
TEST(MemoryFailure, ExhaustedMemoryNeverBreaksTheDocument) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    const std::string text = manyLines(kManyLines, "\r\n");
    std::string pasted;
    {
        Editor e;
        busyDocument(e);
        e.setSelection(Pos{2, 3}, Pos{150, 4}, SelMode::Normal);
        e.paste(text, SelMode::Normal);
        pasted = render(e);
    }
    long halfway = 0;  // runs whose way back ran out of memory too
    for (long n = 1; n < 4000; n += 7) {
        Editor e;
        busyDocument(e);
        e.setSelection(Pos{2, 3}, Pos{150, 4}, SelMode::Normal);
        const std::string before = render(e);
        bool threw = false;
        zelkon::testing::failFromNthAllocation(n);
        try {
            e.paste(text, SelMode::Normal);
            e.undo();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        zelkon::testing::disarmAllocationFailure();
        if (!threw) break;
        // The text is where it was or where the paste left it; or the way back failed halfway, and then
        // the histories are empty. Whatever they still hold fits the text: walking through them works.
        const std::string now = render(e);
        if (now != before && now != pasted) {
            EXPECT_FALSE(e.canUndo() || e.canRedo()) << n;
            ++halfway;
        }
        EXPECT_NO_THROW(fullState(e)) << n;
    }
    RecordProperty("runs_whose_way_back_failed", static_cast<int>(halfway));
}

}  // namespace
}  // namespace zelkon::editor::test
