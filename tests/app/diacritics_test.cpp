// RemoveDiacritics: the letters it rewrites, what it leaves alone, and agreement with the literal
// sequence of 54 replace-alls it stands for. Then the command "Odstraň diakritiku CZ" (MenuItem8Click)
// on the window's editor: what it leaves behind besides the new text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../core/all_or_nothing.h"
#include "app/diacritics.h"
#include "editor/core/editor.h"
#include "editor/core/progress.h"
#include "scratch_files.h"
#include "window_fixture.h"

namespace {

std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The command as first written: each row as a case-sensitive, non-overlapping replace-all, in order.
std::string replaceAllRows(std::string s) {
    for (std::size_t row = 0; row < Diac.size(); ++row) {
        const std::string from(Diac[row]);
        const std::string to(Ascii[row]);
        std::string out;
        std::size_t at = 0;
        for (std::size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size())
            out.append(s, at, hit - at).append(to);
        out.append(s, at, std::string::npos);
        s = std::move(out);
    }
    return s;
}

TEST(RemoveDiacritics, TextsBeforeAndAfter) {
    struct Case {
        std::string before, after;
    };
    const Case cases[] = {
        {"Příliš žluťoučký kůň úpěl ďábelské ódy", "Prilis zlutoucky kun upel dabelske ody"},
        {"PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY", "PRILIS ZLUTOUCKY KUN UPEL DABELSKE ODY"},
        {"ä ĺ ľ ô ŕ ń Ä Ĺ Ľ Ô Ŕ Ń", "a l l o r n A L L O R N"},
        {"Müller, Łódź, Öl, ß", "Müller, Łodź, Öl, ß"},
        {"", ""},
        {"plain ASCII\r\n\r\n", "plain ASCII\r\n\r\n"},
        // c and e with a combining caron (U+030C = CC 8C) are not the one-code-point letters.
        {"c\xCC\x8C e\xCC\x8C č", "c\xCC\x8C e\xCC\x8C c"},
        // NUL bytes and bytes that are not UTF-8 pass through; only whole listed pairs are rewritten.
        {std::string("a\0č\0", 5), std::string("a\0c\0", 4)},
        {"\xFF\xC3\xC3\xA1\xA1\xC4", "\xFF\xC3\x61\xA1\xC4"},
        {"\xC5\xC5\xBE\xBE\xC5", "\xC5z\xBE\xC5"},
        {"\xA1\x8D\xE2\x80\x93 \xF0\x9F\x98\x80", "\xA1\x8D\xE2\x80\x93 \xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoveDiacritics(c.before), c.after) << c.before;
}

// Every code point U+0080..U+FFFF on its own, and inside a longer run so that the fast block scan
// meets it too: exactly the 42 letters below change, each to its plain letter.
TEST(RemoveDiacritics, ChangesExactlyTheFortyTwoLetters) {
    const std::map<char32_t, char> expected = {
        {U'á', 'a'}, {U'č', 'c'}, {U'ď', 'd'}, {U'é', 'e'}, {U'ě', 'e'}, {U'í', 'i'}, {U'ň', 'n'},
        {U'ó', 'o'}, {U'ř', 'r'}, {U'š', 's'}, {U'ť', 't'}, {U'ú', 'u'}, {U'ů', 'u'}, {U'ý', 'y'},
        {U'ž', 'z'}, {U'ä', 'a'}, {U'ĺ', 'l'}, {U'ľ', 'l'}, {U'ń', 'n'}, {U'ô', 'o'}, {U'ŕ', 'r'},
        {U'Á', 'A'}, {U'Č', 'C'}, {U'Ď', 'D'}, {U'É', 'E'}, {U'Ě', 'E'}, {U'Í', 'I'}, {U'Ň', 'N'},
        {U'Ó', 'O'}, {U'Ř', 'R'}, {U'Š', 'S'}, {U'Ť', 'T'}, {U'Ú', 'U'}, {U'Ů', 'U'}, {U'Ý', 'Y'},
        {U'Ž', 'Z'}, {U'Ä', 'A'}, {U'Ĺ', 'L'}, {U'Ľ', 'L'}, {U'Ń', 'N'}, {U'Ô', 'O'}, {U'Ŕ', 'R'},
    };
    ASSERT_EQ(expected.size(), 42u);
    // Padding that puts the letter across the boundary of the first two 16-byte blocks, and again
    // across the next one, with enough text behind for the block scan to reach both.
    const std::string pad1(15, 'x'), pad2(14, 'x'), pad3(40, 'x');
    for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
        const std::string letter = utf8(cp);
        const auto it = expected.find(cp);
        const std::string want = it == expected.end() ? letter : std::string(1, it->second);
        ASSERT_EQ(RemoveDiacritics(letter), want) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(RemoveDiacritics(pad1 + letter + pad2 + letter + pad3), pad1 + want + pad2 + want + pad3)
            << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
}

// Random byte strings rich in lead and continuation bytes, listed letters, cut-off letters at the end
// and at every offset around the 16-byte blocks, against the literal replace-alls.
TEST(RemoveDiacritics, EqualsTheRowsAppliedAsReplaceAlls) {
    std::mt19937 rng(20261215);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 30000; ++round) {
        const int length = round % 100 == 0 ? 2000 + pick(100) : pick(70);
        std::string s;
        while (static_cast<int>(s.size()) < length) {
            // A listed letter, a lone lead byte, a lone continuation byte, any byte (NUL too), another
            // two-byte character, or an ASCII letter.
            const int kind = pick(8);
            if (kind == 0) {
                s += Diac[static_cast<std::size_t>(pick(54))];
            } else if (kind == 1) {
                s += static_cast<char>(0xC3 + pick(3));
            } else if (kind == 2) {
                s += static_cast<char>(0x80 + pick(64));
            } else if (kind == 3) {
                s += static_cast<char>(pick(256));
            } else if (kind == 4) {
                s += utf8(static_cast<char32_t>(0x80 + pick(0x780)));
            } else {
                s += static_cast<char>('a' + pick(26));
            }
        }
        if (pick(3) == 0) s += static_cast<char>(0xC3 + pick(3));  // truncated letter at the very end
        const std::string want = replaceAllRows(s);
        ASSERT_EQ(RemoveDiacritics(s), want) << "round " << round;
        ASSERT_EQ(RemoveDiacritics(std::string(s)), want) << "in place, round " << round;
    }
}

// The text rewritten in its own bytes goes piece by piece: letters at every offset around the seams
// of the pieces, in long runs of letters and between plain bytes.
TEST(RemoveDiacritics, InPlaceAcrossItsPieces) {
    for (int lead = 0; lead < 4; ++lead) {
        for (const std::string unit : {"\xC5\xBE"
                                       "x",
                                       "\xC5\xBE", "\xC3\xA1\xC4\x8D",
                                       "\xC5\xA1"
                                       "ab"}) {
            std::string s(static_cast<std::size_t>(lead), 'q');
            while (s.size() < 300000) s += unit;
            s += "\xC4";  // a lead byte cut off at the very end
            ASSERT_EQ(RemoveDiacritics(std::string(s)), replaceAllRows(s)) << lead << " " << unit;
        }
    }
    EXPECT_EQ(RemoveDiacritics(std::string()), "");
}

// --- Over the document's lines, block by block ------------------------------------------------------

using zelkon::editor::ChangeState;
using zelkon::editor::Editor;
using zelkon::editor::Pos;

// A document of many short lines and a few long ones, with letters cut off at line ends, empty lines and
// an empty last line: with blocks of 64 bytes it takes many blocks, lines of their own among them.
std::string manyBlocks() {
    std::string t;
    for (int i = 0; i < 60; ++i) {
        t += std::to_string(i) + " Příliš žluťoučký kůň\r\n";
        if (i % 7 == 0) t += "\r\n";
        if (i % 11 == 0) t += "konec \xC5\r\n\xBE na začátku\r\n";
        if (i % 17 == 0) t += std::string(150, 'x') + "ĎÁBELSKÉ ÓDY" + std::string(70, 'y') + "\r\n";
    }
    return t + "\r\n";
}

// The lines rewritten block by block give the text the whole-text read, RemoveDiacritics and the
// whole-text write give, whatever the blocks (lines longer than a block, blocks of one byte) and wherever
// the lines are: the loaded bytes (rewritten over themselves, also with lines taken out between them),
// lines edited on their own, lines put back by an undo, and a mix of them; random documents rich in
// letters, lead bytes and line breaks too.
TEST(RemoveDiacriticsOfLines, EqualsTheWholeTextRewritten) {
    std::vector<std::string> docs = {"", "\r\n", "č", "ř\r\n\r\n", manyBlocks()};
    std::string many;  // enough lines for an undo to put them back from its step's bytes
    for (int i = 0; i < 1500; ++i) many += "řádek " + std::to_string(i) + (i % 3 ? " úž\r\n" : "\n");
    docs.push_back(many);
    std::mt19937 rng(20261216);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 200; ++round) {
        std::string s;
        const int length = pick(400);
        while (static_cast<int>(s.size()) < length) {
            const int kind = pick(6);
            if (kind == 0)
                s += Diac[static_cast<std::size_t>(pick(54))];
            else if (kind == 1)
                s += static_cast<char>(0xC3 + pick(3));
            else if (kind == 2)
                s += static_cast<char>(0x80 + pick(64));
            else if (kind == 3)
                s += pick(2) ? "\n" : "\r";
            else
                s += static_cast<char>('a' + pick(26));
        }
        docs.push_back(s);
    }
    struct Where {
        const char* name;
        std::function<void(Editor&)> prepare;  // after the text is written
    };
    const Where wheres[] = {
        {"loaded", [](Editor&) {}},
        {"every line edited",
         [](Editor& e) {
             e.searchReplaceEx("a", "A", zelkon::editor::ssoReplaceAll, {1, 1});
         }},
        {"some lines edited",
         [](Editor& e) {
             for (std::int64_t line = 2; line <= e.lineCount(); line += 5) {
                 e.setCaret(Pos{line, 2});
                 e.typeText("š");
             }
         }},
        {"lines taken out between",
         [](Editor& e) {
             for (std::int64_t line = 3; line + 2 <= e.lineCount(); line += 6) {
                 e.setSelection(Pos{line, 1}, Pos{line + 2, 1}, zelkon::editor::SelMode::Normal);
                 e.execute(zelkon::editor::Command::ecDeleteChar);
             }
         }},
        {"put back by an undo",
         [](Editor& e) {
             e.execute(zelkon::editor::Command::ecSelectAll);
             e.execute(zelkon::editor::Command::ecDeleteChar);
             e.undo();
         }},
    };
    for (const std::string& doc : docs) {
        for (const Where& where : wheres) {
            Editor prepared;
            prepared.setText(doc);
            where.prepare(prepared);
            const std::string text = prepared.text();
            const std::string want = RemoveDiacritics(text);
            for (const std::size_t block :
                 {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
                Editor e;
                e.setText(doc);
                where.prepare(e);
                RemoveDiacritics(e, block);
                ASSERT_EQ(e.lines().checkInvariants(), "") << where.name << ", " << block;
                ASSERT_EQ(e.text(), want) << where.name << ", blocks of " << block << " bytes, text:\n"
                                          << text;
            }
        }
    }
}

// Builds a document of many blocks with undo and redo steps, change marks of both kinds, a selection and
// blanks held at the caret: everything the command would reset.
void busyDocument(Editor& e) {
    e.setText(manyBlocks());
    e.setCaret(Pos{1, 1});
    e.typeText("ž");
    e.markSaved();
    e.setCaret(Pos{5, 3});
    e.typeText("ď");
    e.setCaret(Pos{9, 1});
    e.typeText("q");
    e.undo();
    e.setCaret(Pos{3, 200});
    e.typeText("  ");
    e.setSelection(Pos{2, 2}, Pos{4, 3}, zelkon::editor::SelMode::Normal);
}

// Throws WorkCancelled at tick `cancelAt` (1-based) and counts the ticks.
class CancelAt : public zelkon::editor::Progress {
  public:
    explicit CancelAt(long cancelAt) : cancelAt_(cancelAt) {}
    void tick(std::int64_t done, std::int64_t total) override {
        EXPECT_LE(done, total);
        if (++ticks == cancelAt_) throw zelkon::editor::WorkCancelled{};
    }
    long ticks = 0;

  private:
    long cancelAt_;
};

// Called off at any block, the document, its change marks, caret, selection, held blanks and both
// histories are as they were; let through, the command resets them as the whole-text write does.
TEST(RemoveDiacriticsOfLines, CalledOffAtAnyBlockLeavesEverything) {
    const auto command = [](Editor& e) { RemoveDiacritics(e, 64); };
    std::string before;
    std::string after;
    {
        Editor e;
        busyDocument(e);
        after = RemoveDiacritics(e.text());
        before = zelkon::editor::test::fullState(e);
    }
    long k = 1;
    for (;; ++k) {
        Editor e;
        busyDocument(e);
        CancelAt progress(k);
        bool cancelled = false;
        try {
            zelkon::editor::ProgressScope scope(&progress);
            command(e);
        } catch (const zelkon::editor::WorkCancelled&) {
            cancelled = true;
        }
        if (!cancelled) {
            EXPECT_EQ(e.text(), after);
            EXPECT_FALSE(e.canUndo() || e.canRedo() || e.hasSelection());
            EXPECT_EQ(e.heldBlanks(), "");
            break;
        }
        ASSERT_EQ(zelkon::editor::test::fullState(e), before) << "called off at tick " << k;
    }
    EXPECT_GT(k, 20) << "the blocks tick the progress";
}

// --- The command on the window --------------------------------------------------------------------

class MenuItem8ClickTest : public zelkon::testing::ProgramWindowTest {
  protected:
    static std::vector<ChangeState> statesOf(const Editor& e) {
        std::vector<ChangeState> states;
        for (std::int64_t i = 0; i < e.lineCount(); ++i) states.push_back(e.lines().state(i));
        return states;
    }
};

// With and without letters to replace, the command leaves no undo or redo, no change marks, the caret
// at 1,1 without a selection and the view at the start.
TEST_F(MenuItem8ClickTest, ResetsUndoCaretSelectionAndChangeMarks) {
    struct Case {
        std::string before, after;
    };
    const Case cases[] = {
        {"Příliš žluťoučký\r\nkůň\r\núpěl\r\n", "xPrilis zlutoucky\r\nykun\r\nupel\r\n"},
        {"plain\r\nlines\r\nonly\r\n", "xplain\r\nylines\r\nonly\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TForm1& form = createForm();
        Editor& e = editorOf(form);
        e.setText(c.before);
        e.setCaret(Pos{1, 1});
        e.typeText("x");  // line 1 changed, then saved
        e.markSaved();
        e.setCaret(Pos{2, 1});
        e.typeText("y");  // line 2 changed
        e.setCaret(Pos{3, 1});
        e.typeText("z");
        e.undo();  // something to redo
        e.setSelection(Pos{2, 2}, Pos{3, 3}, zelkon::editor::SelMode::Normal);
        e.setTopLine(3);
        ASSERT_TRUE(e.canUndo() && e.canRedo() && e.hasSelection());
        ASSERT_EQ(statesOf(e), (std::vector{ChangeState::Saved, ChangeState::Changed, ChangeState::None}));

        form.MenuItem8Click(form.MenuItem8);

        EXPECT_EQ(e.text(), c.after);
        EXPECT_FALSE(e.canUndo());
        EXPECT_FALSE(e.canRedo());
        EXPECT_EQ(e.caret(), (Pos{1, 1}));
        EXPECT_FALSE(e.hasSelection());
        EXPECT_EQ(e.topLine(), 1);
        EXPECT_EQ(e.leftCell(), 0);
        EXPECT_EQ(statesOf(e), std::vector<ChangeState>(3, ChangeState::None));
    }
}

// The text read and written back keeps every line: no lines stay no lines, empty lines and an empty
// last line survive.
TEST_F(MenuItem8ClickTest, KeepsTheLineStructure) {
    struct Case {
        std::string before;  // written with setText
        std::int64_t lines;
        std::string after;  // whole-text read afterwards
    };
    const Case cases[] = {
        {"", 0, ""},
        {"\r\n", 1, "\r\n"},
        {"č\r\n\r\n", 2, "c\r\n\r\n"},
        {"\r\n\r\nŽ\r\n\r\n\r\nř", 6, "\r\n\r\nZ\r\n\r\n\r\nr\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TForm1& form = createForm();
        Editor& e = editorOf(form);
        e.setText(c.before);
        ASSERT_EQ(e.lineCount(), c.lines);
        form.MenuItem8Click(form.MenuItem8);
        EXPECT_EQ(e.lineCount(), c.lines);
        EXPECT_EQ(e.text(), c.after);
        EXPECT_FALSE(e.canUndo());
    }
}

// Blanks typed at the end of the caret's line are held apart from the line, so the command drops them.
TEST_F(MenuItem8ClickTest, DropsHeldTrailingBlanks) {
    TForm1& form = createForm();
    Editor& e = editorOf(form);
    e.setText("kůň\r\ndruhý\r\n");
    e.setCaret(Pos{1, 6});
    e.typeText("  ");
    ASSERT_EQ(e.heldBlanks(), "  ");
    form.MenuItem8Click(form.MenuItem8);
    EXPECT_EQ(e.heldBlanks(), "");
    EXPECT_EQ(e.text(), "kun\r\ndruhy\r\n");
}

// The search highlight stays switched on and is found again in the new text.
TEST_F(MenuItem8ClickTest, KeepsTheSearchHighlight) {
    struct Case {
        std::string search;
        std::size_t before, after;  // occurrences on screen
    };
    const Case cases[] = {{"č", 2, 0}, {"c", 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        TForm1& form = createForm();
        Editor& e = editorOf(form);
        e.setText("čaj a c\r\nčí\r\n");
        form.EditSearch->SetText(c.search);
        form.HledejVtextu();
        ASSERT_EQ(form.SynEdit1->visibleMatches().size(), c.before);
        form.MenuItem8Click(form.MenuItem8);
        EXPECT_EQ(e.highlightText(), c.search);
        EXPECT_EQ(form.SynEdit1->visibleMatches().size(), c.after);
    }
}

// The command touches neither the current path, the title nor the file itself.
TEST_F(MenuItem8ClickTest, KeepsPathTitleAndFile) {
    zelkon::testing::ScratchDir dir;
    const std::string path = dir.file("žluťoučký.txt");
    const std::string contents = "Příliš žluťoučký kůň\r\n";
    zelkon::testing::writeBytes(path, contents);
    TForm1& form = createForm({"zelkon", path});
    ASSERT_EQ(form.CurrentFileNameForTesting(), path);
    const QString title = form.windowTitle();

    form.MenuItem8Click(form.MenuItem8);

    EXPECT_EQ(editorOf(form).text(), "Prilis zlutoucky kun\r\n");
    EXPECT_EQ(form.CurrentFileNameForTesting(), path);
    EXPECT_EQ(form.windowTitle(), title);
    EXPECT_EQ(zelkon::testing::readBytes(path), contents);
}

}  // namespace
