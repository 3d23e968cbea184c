// The long loops tick the current progress often enough, and work called off at any tick is taken back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "all_or_nothing.h"
#include "editor/core/editor.h"
#include "editor/core/progress.h"
#include "editor_notation.h"
#include "scratch_files.h"

namespace zelkon::editor::test {
namespace {

// About 4 MB of 62-byte lines (60 bytes and CR LF): several ticks' worth.
constexpr int kLines = 4 << 20 >> 6;

std::string bigText() {
    std::string t;
    for (int i = 0; i < kLines; ++i) {
        std::string n = std::to_string(10000000 + i);
        t += "Příliš žluťoučký kůň úpěl ďábelské ódy, x ";  // 52 bytes
        t += n.substr(n.size() - 8);
        t += "\r\n";
    }
    return t;
}

const std::string& text() {
    static const std::string t = bigText();
    return t;
}

// Records every tick; throws WorkCancelled at tick `cancelAt` (1-based), once.
class Recorder : public Progress {
  public:
    explicit Recorder(long cancelAt = 0) : cancelAt_(cancelAt) {}
    void tick(std::int64_t done, std::int64_t total) override {
        ticks.push_back({done, total});
        if (static_cast<long>(ticks.size()) == cancelAt_) throw WorkCancelled{};
    }
    struct Tick {
        std::int64_t done, total;
    };
    std::vector<Tick> ticks;

  private:
    long cancelAt_;
};

struct LongWork {
    const char* name;
    std::function<void(Editor&)> setup;
    std::function<void(Editor&)> run;
};

void withText(Editor& e) {
    e.setText(text());
}
void withReplaced(Editor& e) {
    withText(e);
    e.searchReplaceEx("e", "E", ssoReplaceAll, Pos{1, 1});
}

const std::vector<LongWork>& longWork() {
    static const testing::ScratchDir dir("zelkon-progress");
    static const std::string file = [] {
        const std::string f = dir.file("big.txt");
        testing::writeBytes(f, text());
        return f;
    }();
    static const std::vector<LongWork> table = {
        {"load", [](Editor& e) { e.setText("a\r\nb"); }, [](Editor& e) { e.loadFromFile(file); }},
        {"save", withText, [](Editor& e) { e.saveToFile(dir.file("out.txt")); }},
        {"save of a changed document", withReplaced, [](Editor& e) { e.saveToFile(dir.file("out.txt")); }},
        {"whole-text write", [](Editor& e) { e.setText("a"); }, withText},
        {"whole-text read", withText, [](Editor& e) { EXPECT_EQ(e.text().size(), text().size()); }},
        {"replace-all in lines", withText,
         [](Editor& e) {
             e.searchReplaceEx("e", "E", ssoReplaceAll, Pos{1, 1});
         }},
        {"replace-all across lines", withText,
         [](Editor& e) {
             e.searchReplaceEx("x", "y\r\nz", ssoReplaceAll, Pos{1, 1});
         }},
        {"undo of a replace-all", withReplaced, [](Editor& e) { e.undo(); }},
        {"redo of a replace-all",
         [](Editor& e) {
             withReplaced(e);
             e.undo();
         },
         [](Editor& e) { e.redo(); }},
        // A loaded file's lines are views of its bytes: a replacement of the same length goes in place.
        {"replace-all in place", [](Editor& e) { e.loadFromFile(file); },
         [](Editor& e) {
             e.searchReplaceEx("e", "E", ssoReplaceAll, Pos{1, 1});
         }},
        {"undo of a replace-all in place",
         [](Editor& e) {
             e.loadFromFile(file);
             e.searchReplaceEx("e", "E", ssoReplaceAll, Pos{1, 1});
         },
         [](Editor& e) { e.undo(); }},
        {"redo of a replace-all in place",
         [](Editor& e) {
             e.loadFromFile(file);
             e.searchReplaceEx("e", "E", ssoReplaceAll, Pos{1, 1});
             e.undo();
         },
         [](Editor& e) { e.redo(); }},
        {"paste of many lines",
         [](Editor& e) {
             e.setText("ab\r\ncd");
             e.setCaret(Pos{2, 2});
         },
         [](Editor& e) { e.paste(text(), SelMode::Normal); }},
    };
    return table;
}

// Every long loop ticks at least once per two blocks of the document's bytes, from its start to its end.
TEST(Progress, LongWorkTicksOftenEnough) {
    const double bytes = static_cast<double>(text().size());
    for (const LongWork& w : longWork()) {
        Editor e;
        w.setup(e);
        Recorder r;
        {
            ProgressScope scope(&r);
            w.run(e);
        }
        ASSERT_FALSE(r.ticks.empty()) << w.name;
        // The share between two ticks, counted from nothing done to all done, times the document's size.
        // A count that starts over is another part of the work (a save then marks the lines saved); a
        // whole may grow as the work goes (a replacement that breaks lines).
        double widest = 0;
        std::int64_t last = 0;
        std::int64_t total = r.ticks.front().total;
        const auto share = [&](std::int64_t from, std::int64_t to) {
            return static_cast<double>(to - from) / static_cast<double>(total);
        };
        for (const auto& t : r.ticks) {
            if (t.done < last) {
                widest = std::max(widest, share(last, total));
                last = 0;
            }
            total = t.total;
            ASSERT_LE(t.done, t.total) << w.name;
            widest = std::max(widest, share(last, t.done));
            last = t.done;
        }
        widest = std::max(widest, share(last, total));
        EXPECT_LE(widest * bytes, 2.0 * kProgressBlock) << w.name << ": " << r.ticks.size() << " ticks";
    }
}

// Work called off at any of its ticks leaves the document, caret, selection, change states and both
// histories exactly as they were, and the progress is not ticked into throwing again on the way back.
TEST(Progress, WorkCalledOffAtAnyTickIsTakenBack) {
    for (const LongWork& w : longWork()) {
        // A save changes nothing in the editor until the file is written, and cannot be called off after.
        if (std::string_view(w.name).starts_with("save")) continue;
        std::string before;
        {
            Editor e;
            w.setup(e);
            before = fullState(e);
        }
        long k = 1;
        for (;; ++k) {
            Editor e;
            w.setup(e);
            Recorder r(k);
            bool cancelled = false;
            try {
                ProgressScope scope(&r);
                w.run(e);
            } catch (const WorkCancelled&) {
                cancelled = true;
            }
            if (!cancelled) break;
            ASSERT_EQ(fullState(e), before) << w.name << ": called off at tick " << k;
        }
        EXPECT_GT(k, 1) << w.name << " never ticked";
    }
}

// A save called off at any tick leaves the old file complete, and nothing else in its folder.
TEST(Progress, SaveCalledOffKeepsTheOldFile) {
    const testing::ScratchDir dir("zelkon-progress-save");
    const std::string file = dir.file("old.txt");
    testing::writeBytes(file, "old\r\n");
    Editor e;
    e.setText(text());
    long k = 1;
    for (;; ++k) {
        Recorder r(k);
        try {
            ProgressScope scope(&r);
            e.saveToFile(file);
            break;
        } catch (const WorkCancelled&) {
        }
        ASSERT_EQ(testing::readBytes(file), "old\r\n") << "called off at tick " << k;
        ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << k;
    }
    EXPECT_GT(k, 1);
    EXPECT_EQ(testing::readBytes(file), text());
}

}  // namespace
}  // namespace zelkon::editor::test
