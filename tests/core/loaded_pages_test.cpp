// The loaded bytes page by page: replace-all, large deletions and their undo and redo give back the pages
// no line reads any more, and never one that a line or an undo step still reads. Every step is checked
// against a plain model of the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/line_rewrite.h"
#include "editor/core/text.h"
#include "scratch_files.h"

namespace zelkon::editor {
namespace {

using Lines = std::vector<std::string>;

// Lines of words, long and short, empty ones and runs without an 'e', ended by LF or CR LF.
std::string makeFile(std::mt19937& rng, std::size_t lines, Lines& model) {
    static const char* const words[] = {"le", "ten", "ab", "dolor", "sit", "amet", "xyz", "ovo", "ee"};
    static const char* const plain[] = {"ab", "xyz", "ovo", "sit", "dolor"};
    std::string file;
    for (std::size_t k = 0; k < lines; ++k) {
        std::string line;
        const bool noE = k % 97 < 9;  // here and there lines that a replace-all of 'e' leaves alone
        const std::size_t n = rng() % 7 == 0 ? 0 : rng() % 25;
        for (std::size_t w = 0; w < n; ++w) {
            if (!line.empty()) line += ' ';
            line += noE ? plain[rng() % 5] : words[rng() % 9];
        }
        file += line;
        file += rng() % 3 == 0 ? "\r\n" : "\n";
        model.push_back(std::move(line));
    }
    return file;
}

void replaceInModel(Lines& model, const std::string& what, const std::string& with) {
    for (std::string& line : model)
        for (std::size_t at = line.find(what); at != std::string::npos;
             at = line.find(what, at + with.size()))
            line.replace(at, what.size(), with);
}

// Every line as the model has it; the first difference only.
::testing::AssertionResult sameLines(const Editor& e, const Lines& model) {
    if (e.lineCount() != static_cast<std::int64_t>(model.size()))
        return ::testing::AssertionFailure() << e.lineCount() << " lines, not " << model.size();
    for (std::size_t k = 0; k < model.size(); ++k)
        if (e.lineText(static_cast<std::int64_t>(k) + 1) != model[k])
            return ::testing::AssertionFailure()
                   << "line " << k + 1 << " is \"" << e.lineText(static_cast<std::int64_t>(k) + 1)
                   << "\", not \"" << model[k] << "\"";
    return ::testing::AssertionSuccess();
}

// A file of makeFile's lines written and opened: its lines are views of the loaded bytes.
struct LoadedFile {
    LoadedFile(unsigned seed, std::size_t lines) {
        std::mt19937 rng(seed);
        testing::writeBytes(dir.file("doc.txt"), makeFile(rng, lines, model));
        e.loadFromFile(dir.file("doc.txt"));
    }
    testing::ScratchDir dir;
    Lines model;
    Editor e;
};

TEST(LoadedPages, ReplaceAllGivesBackTheLoadedBytesAndUndoRedoKeepEveryLine) {
    LoadedFile f(7, 60000);
    Editor& e = f.e;
    Lines& model = f.model;
    ASSERT_TRUE(sameLines(e, model));
    const std::size_t loaded = e.lines().memoryUsage();
    const auto text = static_cast<std::size_t>(e.lines().byteCount());

    // Nearly every line changes: the loaded bytes go back but for the few lines that stay.
    e.searchReplaceEx("e", "E", ssoReplaceAll | ssoMatchCase, Pos{1, 1});
    const Lines loadedModel = model;
    replaceInModel(model, "e", "E");
    ASSERT_TRUE(sameLines(e, model));
    EXPECT_EQ(e.lines().checkInvariants(), "");
    const std::size_t replaced = e.lines().memoryUsage();
    EXPECT_LT(replaced, loaded + text / 2) << "loaded " << loaded << ", text " << text;

    // 'E' is as long as 'e': the lines keep their places in the loaded bytes, written over in place.
    EXPECT_LT(replaced, loaded + text / 50) << "loaded " << loaded << ", text " << text;

    // The undo puts the lines back where they were loaded: the memory is about what it was.
    e.undo();
    ASSERT_TRUE(sameLines(e, loadedModel));
    EXPECT_EQ(e.lines().checkInvariants(), "");
    const std::size_t undone = e.lines().memoryUsage();
    EXPECT_LT(undone, loaded + text / 10) << "loaded " << loaded << ", text " << text;
    e.redo();
    ASSERT_TRUE(sameLines(e, model));
    EXPECT_LT(e.lines().memoryUsage(), loaded + text / 2);
    e.undo();
    ASSERT_TRUE(sameLines(e, loadedModel));
    EXPECT_EQ(e.lines().checkInvariants(), "");
    EXPECT_LT(e.lines().memoryUsage(), loaded + text / 10);
}

// A step that keeps the whole text aside comes back whole after later steps removed many lines line by
// line and gave back what the document no longer read.
TEST(LoadedPages, TextHeldByAStepComesBackAfterLaterRemovals) {
    LoadedFile f(3, 30000);
    Editor& e = f.e;
    Lines& model = f.model;
    const Lines loaded = model;
    // Nearly every line goes; the step holds the text as it was.
    e.setSelection(Pos{1, 1}, Pos{static_cast<std::int64_t>(model.size()) - 1, 1}, SelMode::Normal);
    e.execute(Command::ecDeleteChar);
    model.erase(model.begin(), model.end() - 2);
    ASSERT_TRUE(sameLines(e, model));
    // Many lines come and half of them go line by line: a pass gives back what the document no longer reads.
    std::string pasted;
    for (int k = 0; k < 10000; ++k) pasted += "pasted " + std::to_string(k) + "\n";
    e.setCaret(Pos{1, 1});
    e.paste(pasted, SelMode::Normal);
    e.setSelection(Pos{1, 1}, Pos{5001, 1}, SelMode::Normal);
    e.execute(Command::ecDeleteChar);
    ASSERT_EQ(e.lineCount(), 5002);
    e.undo();
    e.undo();
    e.undo();
    EXPECT_TRUE(sameLines(e, loaded));
    EXPECT_EQ(e.lines().checkInvariants(), "");
}

// Two bytes for two bytes, but one character for two: the characters counted before a replacement written
// in place are counted again.
TEST(LoadedPages, CharactersCountedAgainAfterAReplacementInPlace) {
    LoadedFile f(5, 5000);
    Editor& e = f.e;
    Lines& model = f.model;
    auto chars = [](const Lines& lines) {
        std::int64_t n = 0;
        for (const std::string& l : lines) n += static_cast<std::int64_t>(text::charsBefore(l, l.size()));
        return n;
    };
    const std::int64_t all = e.lineCount();
    ASSERT_EQ(e.lines().charsBefore(all), chars(model));
    e.searchReplaceEx("ab", "\xc3\xa1", ssoReplaceAll | ssoMatchCase, Pos{1, 1});
    replaceInModel(model, "ab", "\xc3\xa1");
    ASSERT_TRUE(sameLines(e, model));
    EXPECT_EQ(e.lines().charsBefore(all), chars(model));
    EXPECT_EQ(e.lines().checkInvariants(), "");
}

// A replacement of the same length written over the loaded bytes that the undo step of an earlier deletion
// also reads (it keeps the whole text aside, the lines that stayed included): the deletion's undo, after
// the replacement's, brings back the text as it was, and redo both ways the text after them.
TEST(LoadedPages, ReplacementInPlaceUnderATextHeldAside) {
    LoadedFile f(11, 20000);
    Editor& e = f.e;
    Lines& model = f.model;
    const Lines loaded = model;
    e.setSelection(Pos{1, 1}, Pos{static_cast<std::int64_t>(model.size()) - 40, 1}, SelMode::Normal);
    e.execute(Command::ecDeleteChar);
    model.erase(model.begin(), model.end() - 41);
    const Lines deleted = model;
    e.searchReplaceEx("e", "E", ssoReplaceAll | ssoMatchCase, Pos{1, 1});
    replaceInModel(model, "e", "E");
    ASSERT_NE(model, deleted);
    ASSERT_TRUE(sameLines(e, model));
    e.undo();
    ASSERT_TRUE(sameLines(e, deleted));
    e.undo();
    ASSERT_TRUE(sameLines(e, loaded));
    e.redo();
    ASSERT_TRUE(sameLines(e, deleted));
    e.redo();
    ASSERT_TRUE(sameLines(e, model));
    e.undo();
    e.undo();
    EXPECT_TRUE(sameLines(e, loaded));
    EXPECT_EQ(e.lines().checkInvariants(), "");
}

// Random runs of replace-all, large deletions (kept whole by the undo step or recorded line by line),
// typing, undo and redo on a loaded file: after each step the lines are the model's.
TEST(LoadedPages, RandomCommandsUndoAndRedoNeverLoseALine) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        Lines model;
        const std::string file = makeFile(rng, 30000, model);
        testing::ScratchDir dir;
        testing::writeBytes(dir.file("doc.txt"), file);
        Editor e;
        e.loadFromFile(dir.file("doc.txt"));
        std::vector<Lines> undone;  // the model before each step still in the undo history
        std::vector<Lines> redone;
        static const char* const pairs[][2] = {{"e", "E"}, {"le", ""}, {"o", "oo"}, {"ab", "xyz"},
                                               {"E", "e"}, {"t", "T"}, {"sit", "s"}};
        for (int step = 0; step < 24; ++step) {
            const unsigned op = rng() % 6;
            std::string what;
            if (op <= 1) {
                const auto& p = pairs[rng() % 7];
                undone.push_back(model);
                redone.clear();
                e.searchReplaceEx(p[0], p[1], ssoReplaceAll | ssoMatchCase, Pos{1, 1});
                replaceInModel(model, p[0], p[1]);
                if (model == undone.back()) undone.pop_back();  // nothing replaced: no step
                what = std::string("replace ") + p[0] + " -> " + p[1];
            } else if (op == 2 && model.size() > 10) {
                // From a few lines up to nearly all of them.
                const std::size_t n = model.size();
                const std::size_t a = rng() % (n / 2);
                const std::size_t b =
                    std::min(n - 1, rng() % 2 == 0 ? a + 1 + rng() % (n / 2) : n - 1 - rng() % 3);
                undone.push_back(model);
                redone.clear();
                e.setSelection(Pos{static_cast<std::int64_t>(a) + 1, 1},
                               Pos{static_cast<std::int64_t>(b) + 1, 1}, SelMode::Normal);
                e.execute(Command::ecDeleteChar);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(a),
                            model.begin() + static_cast<std::ptrdiff_t>(b));
                what = "delete lines " + std::to_string(a + 1) + " to " + std::to_string(b);
            } else if (op == 3 && !model.empty()) {
                const std::size_t l = rng() % model.size();
                undone.push_back(model);
                redone.clear();
                e.setCaret(Pos{static_cast<std::int64_t>(l) + 1, 1});
                e.typeText("q");
                model[l].insert(0, "q");
                what = "type on line " + std::to_string(l + 1);
            } else if (op == 4 && !undone.empty()) {
                e.undo();
                redone.push_back(model);
                model = undone.back();
                undone.pop_back();
                what = "undo";
            } else if (op == 5 && !redone.empty()) {
                e.redo();
                undone.push_back(model);
                model = redone.back();
                redone.pop_back();
                what = "redo";
            } else {
                continue;
            }
            ASSERT_TRUE(sameLines(e, model)) << "seed " << seed << ", step " << step << ": " << what;
            ASSERT_EQ(e.lines().checkInvariants(), "")
                << "seed " << seed << ", step " << step << ": " << what;
        }
    }
}

// Drops every 'e': a rewrite that never lengthens a line.
class DropE final : public LineRewrite {
  public:
    void measure(const std::string_view* lines, std::size_t n, std::size_t* lengths) const override {
        for (std::size_t k = 0; k < n; ++k)
            lengths[k] =
                lines[k].size() - static_cast<std::size_t>(std::count(lines[k].begin(), lines[k].end(), 'e'));
    }
    std::size_t rewrite(const char* in, std::size_t n, char* out) const noexcept override {
        std::size_t m = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (in[k] != 'e') out[m++] = in[k];
        return m;
    }
};

// A rewrite of every line writes its text over the loaded bytes, moved back by what the lines before lost,
// also onto pages that a replace-all gave back: the text is right, no line reads a page that went back, and
// the commands after it still undo.
TEST(LoadedPages, RewriteOfEveryLineWritesOverPagesGivenBack) {
    // Lines that lose much, lines that a replace-all moves off their pages, lines that lose a little.
    Lines model;
    std::string file;
    for (int k = 0; k < 30000; ++k) {
        const std::string n = std::to_string(k);
        model.push_back(k < 3000    ? "eeeeeeeeee ab " + n
                        : k < 15000 ? "q xyz ovo sit dolor " + n
                                    : "le ten amet " + n);
        file += model.back() + (k % 3 == 0 ? "\r\n" : "\n");
    }
    testing::ScratchDir dir;
    testing::writeBytes(dir.file("doc.txt"), file);
    Editor e;
    e.loadFromFile(dir.file("doc.txt"));
    e.searchReplaceEx("q", "Q", ssoReplaceAll | ssoMatchCase, Pos{1, 1});
    replaceInModel(model, "q", "Q");
    ASSERT_TRUE(sameLines(e, model));

    const DropE drop;
    RewrittenLines plain(e.lines(), drop, 4096);  // chunks of 256 lines: few of them mixed
    e.replaceAllLines(plain.take(), [&plain](LineStore& fresh) { plain.commit(fresh); });
    for (std::string& line : model) line.erase(std::remove(line.begin(), line.end(), 'e'), line.end());
    ASSERT_TRUE(sameLines(e, model));
    EXPECT_EQ(e.lines().checkInvariants(), "");
    std::size_t views = 0;
    for (std::int64_t i = 0; i < e.lines().count(); ++i) {
        const std::string_view line = e.lines().line(i);
        const sys::PageBuffer* pages = e.lines().pagesOf(i);
        if (pages == nullptr || line.empty()) continue;
        ++views;
        ASSERT_FALSE(pages->givenBack(line.data())) << "line " << i + 1;
        ASSERT_FALSE(pages->givenBack(line.data() + line.size() - 1)) << "line " << i + 1;
    }
    EXPECT_GT(views, model.size() / 2);

    const Lines rewritten = model;
    e.searchReplaceEx("o", "O", ssoReplaceAll | ssoMatchCase, Pos{1, 1});
    replaceInModel(model, "o", "O");
    ASSERT_TRUE(sameLines(e, model));
    e.undo();
    EXPECT_TRUE(sameLines(e, rewritten));
    EXPECT_EQ(e.lines().checkInvariants(), "");
}

}  // namespace
}  // namespace zelkon::editor
