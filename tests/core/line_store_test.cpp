#include "editor/core/line_store.h"

#include <gtest/gtest.h>

#include "failing_allocation.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace zelkon::editor {
namespace {

using namespace std::string_literals;

std::vector<std::string> linesOf(const LineStore& s) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < s.count(); ++i) out.emplace_back(s.line(i));
    return out;
}

struct SplitCase {
    SplitRule rule;
    std::string bytes;
    std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << (c.rule == SplitRule::File ? "file rule: " : "text rule: ") << ::testing::PrintToString(c.bytes);
}

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, CutsBytesIntoLines) {
    const SplitCase& c = GetParam();
    for (std::size_t block : {std::size_t{4}, LineStore::kDefaultBlockRecords}) {
        LineStore s(block);
        s.assign(std::string(c.bytes), c.rule);
        EXPECT_EQ(linesOf(s), c.lines) << "block size " << block;
        EXPECT_EQ(s.checkInvariants(), "");
        for (std::int64_t i = 0; i < s.count(); ++i) EXPECT_EQ(s.state(i), ChangeState::None);
    }
}

const std::string kNul("a\0b", 3);
// 64-byte steps of the scanner: breaks placed on and across step boundaries.
const std::string kLong63 = std::string(63, 'x');

INSTANTIATE_TEST_SUITE_P(
    File, SplitTable,
    ::testing::Values(SplitCase{SplitRule::File, "", {}}, SplitCase{SplitRule::File, "a", {"a"}},
                      SplitCase{SplitRule::File, "a\n", {"a"}},
                      SplitCase{SplitRule::File, "a\n\n", {"a", ""}},
                      SplitCase{SplitRule::File, "\r\n", {""}}, SplitCase{SplitRule::File, "\n", {""}},
                      SplitCase{SplitRule::File, "\r", {""}},
                      SplitCase{SplitRule::File, "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                      SplitCase{SplitRule::File, "a\n\rb", {"a", "", "b"}},
                      SplitCase{SplitRule::File, "\r\r\n\n", {"", "", ""}},
                      SplitCase{SplitRule::File, kNul + "\n" + kNul, {kNul, kNul}},
                      SplitCase{SplitRule::File, "\xEF\xBB\xBFx\r\n", {"\xEF\xBB\xBFx"}},
                      SplitCase{SplitRule::File, kLong63 + "\r\nz", {kLong63, "z"}},
                      SplitCase{SplitRule::File, kLong63 + "\n\r" + kLong63, {kLong63, "", kLong63}},
                      SplitCase{SplitRule::File, std::string(64, 'y') + "\r", {std::string(64, 'y')}},
                      SplitCase{SplitRule::File, std::string(130, '\n'), std::vector<std::string>(130)}));

INSTANTIATE_TEST_SUITE_P(
    Text, SplitTable,
    ::testing::Values(SplitCase{SplitRule::Text, "", {}}, SplitCase{SplitRule::Text, "a\r\n", {"a"}},
                      SplitCase{SplitRule::Text, "a\n\rb", {"a", "b"}},
                      SplitCase{SplitRule::Text, "a\r\rb", {"a", "", "b"}},
                      SplitCase{SplitRule::Text, "a\n\nb", {"a", "", "b"}},
                      SplitCase{SplitRule::Text, "a\r\n\rb", {"a", "", "b"}},
                      SplitCase{SplitRule::Text, "a\n\r\nb", {"a", "", "b"}},
                      SplitCase{SplitRule::Text, "\r\n\r\n", {"", ""}},
                      SplitCase{SplitRule::Text, "x\r", {"x"}},
                      SplitCase{SplitRule::Text, kLong63 + "\n\r" + kLong63 + "\r", {kLong63, kLong63}}));

// Byte-at-a-time reading of the two rules, to check the 64-byte scanner on random mixes of CR and LF.
std::vector<std::string> referenceSplit(const std::string& b, SplitRule rule) {
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const char c = b[i];
        if (c != '\r' && c != '\n') {
            cur += c;
            continue;
        }
        out.push_back(cur);
        cur.clear();
        if (i + 1 < b.size()) {
            const char d = b[i + 1];
            if ((c == '\r' && d == '\n') || (rule == SplitRule::Text && c == '\n' && d == '\r')) ++i;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

TEST(LineStore, SplitMatchesByteByByteReading) {
    std::mt19937 rng(3);
    const char alphabet[] = {'a', '\r', '\n', '\0'};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(rng() % 300, ' ');
        const unsigned density = 1 + rng() % 4;  // from mostly breaks to mostly text
        for (char& c : bytes)
            c = (rng() % 8 < density * 2) ? alphabet[1 + rng() % 2] : alphabet[(rng() % 5 == 0) ? 3 : 0];
        for (SplitRule rule : {SplitRule::File, SplitRule::Text}) {
            LineStore s;
            s.assign(std::string(bytes), rule);
            const std::vector<std::string> want = referenceSplit(bytes, rule);
            ASSERT_EQ(linesOf(s), want) << "round " << round;
            std::int64_t wantBytes = 0;
            for (const auto& l : want) wantBytes += static_cast<std::int64_t>(l.size());
            ASSERT_EQ(s.byteCount(), wantBytes) << "round " << round;
        }
    }
}

// The offsets' room is taken as the lines come, sized from the lines seen so far: a file whose lines
// turn from long to short and back, under both rules, in blocks of every size, still gives every line,
// and the default blocks cost no more room than lines of one length do.
TEST(LineStore, SplitsFilesWhoseLineLengthsChangeOnTheWay) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += std::string(300 + i % 7, 'l') + (i % 3 == 0 ? "\r\n" : "\n");
    for (int i = 0; i < 600'000; ++i) bytes += (i % 5 == 0) ? "\r" : (i % 5 == 1 ? "s\r\n" : "\n");
    for (int i = 0; i < 2000; ++i) bytes += std::string(100, 'm') + "\r\n";
    bytes += "end without a break";
    for (SplitRule rule : {SplitRule::File, SplitRule::Text}) {
        const std::vector<std::string> want = referenceSplit(bytes, rule);
        std::int64_t wantBytes = 0;
        for (const auto& l : want) wantBytes += static_cast<std::int64_t>(l.size());
        for (const std::size_t blockRecords :
             {std::size_t{4}, std::size_t{37}, LineStore::kDefaultBlockRecords}) {
            std::string copy = bytes;
            copy.shrink_to_fit();
            const std::size_t b = copy.capacity();
            LineStore s(blockRecords);
            s.assign(std::move(copy), rule);
            ASSERT_EQ(linesOf(s), want) << blockRecords;
            EXPECT_EQ(s.byteCount(), wantBytes);
            EXPECT_EQ(s.checkInvariants(), "");
            if (blockRecords == LineStore::kDefaultBlockRecords) {
                EXPECT_LE(s.memoryUsage(), b + 8 * want.size());
            }
        }
    }
}

// Bytes fed to a loader in pieces of every size as a file is read, moving now and then (a file that grew
// while read), with a claimed size that is right, missing or wrong, give the lines that cutting them whole
// gives: breaks split across pieces (CR | LF) included, and a file without any bytes.
TEST(LineStore, LoaderCutsBytesAsTheyArriveLikeAWholeCut) {
    std::mt19937 rng(11);
    std::vector<std::string> files = {"", "x", "\r", "\r\n", "a\rb\nc\r\nd", std::string(200'000, 'q')};
    for (int f = 0; f < 6; ++f) {
        std::string bytes;
        const unsigned lines = f < 3 ? 50 : 300'000;
        const char* ends[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
        for (unsigned i = 0; i < lines; ++i)
            bytes += std::string(rng() % (f % 3 == 0 ? 3 : 90), f == 5 ? '\0' : 'w') + ends[rng() % 5];
        if (f % 2) bytes += "tail";
        files.push_back(std::move(bytes));
    }
    for (const std::string& file : files) {
        const std::vector<std::string> want = referenceSplit(file, SplitRule::File);
        for (int round = 0; round < 3; ++round) {
            const std::uint64_t claimed = round == 0 ? file.size() : (round == 1 ? 0 : file.size() / 3);
            LineStore::Loader loader;
            std::string buffer;
            std::size_t read = 0;
            std::size_t moveAt = 0;  // the buffer moves about five times per file
            while (read < file.size()) {
                const std::size_t piece = 1 + rng() % (round == 0 ? 70'000 : (file.size() < 5000 ? 7 : 3000));
                read = std::min(file.size(), read + piece);
                if (read >= moveAt) {
                    moveAt = read + file.size() / 5;
                    std::string moved;
                    moved.reserve(read + 1000);
                    moved = buffer;
                    buffer = std::move(moved);
                }
                buffer.append(file, buffer.size(), read - buffer.size());
                loader.feed(buffer.data(), buffer.size(), claimed);
            }
            const LineStore s = loader.finish(std::move(buffer));
            ASSERT_EQ(linesOf(s), want) << file.size() << " bytes, round " << round;
            std::int64_t wantBytes = 0;
            for (const auto& l : want) wantBytes += static_cast<std::int64_t>(l.size());
            EXPECT_EQ(s.byteCount(), wantBytes);
            EXPECT_EQ(s.checkInvariants(), "");
        }
    }
}

TEST(LineStore, AdoptsTheBytesWithoutCopying) {
    std::string bytes = "first line\r\nsecond line that is long enough\r\n";
    bytes.reserve(1000);
    const char* base = bytes.data();
    LineStore s;
    s.assign(std::move(bytes), SplitRule::File);
    ASSERT_EQ(s.count(), 2);
    EXPECT_EQ(s.line(0).data(), base);
    EXPECT_EQ(s.line(1).data(), base + 12);
    EXPECT_EQ(s.byteCount(), 10 + 31);
}

TEST(LineStore, OutOfRangeIsHarmless) {
    LineStore s;
    s.insert(0, "a", ChangeState::Changed);
    EXPECT_EQ(s.line(5), "");
    EXPECT_EQ(s.line(-1), "");
    EXPECT_EQ(s.state(1), ChangeState::None);
    s.setLine(1, "x");
    s.setState(-1, ChangeState::Saved);
    s.insert(3, "y", ChangeState::None);
    s.erase(1, 4);
    s.erase(0, 0);
    EXPECT_EQ(linesOf(s), std::vector<std::string>{"a"});
    EXPECT_EQ(s.checkInvariants(), "");
}

TEST(LineStore, AppendTextAndForEachGiveEveryLine) {
    LineStore s(4);
    s.assign("a\nbb\n\nccc with more than eight bytes", SplitRule::File);
    s.insert(1, std::string("n\0l", 3), ChangeState::Changed);
    s.setState(3, ChangeState::Saved);
    std::string out = "<";
    s.appendText(out, "\r\n");
    EXPECT_EQ(out, "<a\r\nn\0l\r\nbb\r\n\r\nccc with more than eight bytes\r\n"s);

    std::string seen;
    s.forEach(1, 4, [&](std::int64_t i, std::string_view text, ChangeState st) {
        seen +=
            std::to_string(i) + ":" + std::string(text) + ":" + std::to_string(static_cast<int>(st)) + ";";
    });
    EXPECT_EQ(seen, "1:n\0l:1;2:bb:0;3::2;"s);

    std::vector<std::int64_t> marked;
    std::vector<std::size_t> longLengths;
    s.survey(3, marked, longLengths);  // across the small blocks of this store
    EXPECT_EQ(marked, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(longLengths, (std::vector<std::size_t>{3, 30}));

    // Lines that are spans of the loaded bytes: a line as long as minLength only with its end is short.
    LineStore c;
    c.assign("ab\r\nabc\r\n\r\nabcd\nx\r\r\n", SplitRule::File);
    c.setState(2, ChangeState::Changed);
    c.setState(4, ChangeState::Saved);
    marked.clear();
    longLengths.clear();
    c.survey(3, marked, longLengths);
    EXPECT_EQ(marked, (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(longLengths, (std::vector<std::size_t>{3, 4}));
}

TEST(LineStore, MoveLeavesAnEmptyUsableStore) {
    LineStore a;
    a.assign("x\ny\n", SplitRule::File);
    LineStore b(std::move(a));
    EXPECT_EQ(linesOf(b), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(a.count(), 0);  // NOLINT(bugprone-use-after-move): moved-from store must stay usable
    a.insert(0, "z", ChangeState::None);
    EXPECT_EQ(a.line(0), "z");
    a = std::move(b);
    EXPECT_EQ(linesOf(a), (std::vector<std::string>{"x", "y"}));
}

// Random edits against a plain vector; small blocks make splits and merges frequent. Loads with mixed line
// ends, and many lines put in from a shared buffer, make compact blocks that the edits then take apart;
// a small compact span makes blocks fall back to records part way.
struct ModelCase {
    std::size_t block;
    unsigned seed;
    std::size_t span = SIZE_MAX;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << "block " << c.block << ", seed " << c.seed;
    if (c.span != SIZE_MAX) *os << ", span " << c.span;
}

// Lines handed out from one shared buffer, each behind a header of 5 bytes (as an undo step keeps them).
class RecordedSource final : public LineSource {
  public:
    RecordedSource(std::shared_ptr<const std::string> buf, std::vector<std::size_t> lengths,
                   std::vector<ChangeState> states)
        : buf_(std::move(buf)), lengths_(std::move(lengths)), states_(std::move(states)) {}
    static std::shared_ptr<const std::string> pack(const std::vector<std::string>& lines) {
        std::string b;
        for (const std::string& t : lines) b += std::string(5, '#') + t;
        return std::make_shared<const std::string>(std::move(b));
    }
    std::size_t size() const override { return lengths_.size(); }
    std::string_view next(ChangeState& st) override {
        at_ += 5;
        st = states_[k_];
        const std::string_view t(buf_->data() + at_, lengths_[k_]);
        at_ += lengths_[k_++];
        return t;
    }

  private:
    std::shared_ptr<const std::string> buf_;
    std::vector<std::size_t> lengths_;
    std::vector<ChangeState> states_;
    std::size_t at_ = 0;
    std::size_t k_ = 0;
};

class RandomModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(RandomModel, MatchesAVectorOfLines) {
    const auto [block, seed, span] = GetParam();
    std::mt19937 rng(seed);
    auto pick = [&](std::int64_t lo, std::int64_t hi) {  // inclusive
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    auto randomText = [&] {
        std::string t(static_cast<std::size_t>(pick(0, 1) != 0 ? pick(0, 8) : pick(9, 40)), ' ');
        for (char& c : t) c = static_cast<char>(pick(0, 255));
        return t;
    };
    // Text without line breaks, often empty so that runs of empty lines form.
    auto lineText = [&] {
        std::string t(static_cast<std::size_t>(pick(0, 2) == 0 ? 0 : pick(0, 30)), ' ');
        for (char& c : t) c = static_cast<char>(pick(0, 1) != 0 ? 'a' + pick(0, 25) : pick(14, 255));
        return t;
    };
    auto randomState = [&] { return static_cast<ChangeState>(pick(0, 2)); };

    LineStore s(block, span);
    std::vector<std::string> text;
    std::vector<ChangeState> states;

    auto load = [&](int lines) {
        std::string bytes;
        text.clear();
        bool lastCr = false;
        for (int k = 0; k < lines; ++k) {
            text.push_back(lineText());
            // A lone CR before an empty line that ends in LF would read as one CR LF.
            const char* ends[] = {"\r\n", "\n", "\r"};
            const char* end = lastCr && text.back().empty() ? "\r" : ends[pick(0, 2)];
            bytes += text.back() + end;
            lastCr = std::string_view(end) == "\r";
        }
        if (!text.empty() && !text.back().empty() && pick(0, 1) != 0)
            bytes.resize(bytes.find_last_not_of("\r\n") + 1);
        states.assign(text.size(), ChangeState::None);
        s.assign(std::move(bytes), SplitRule::File);
    };
    load(300);

    const auto n = [&] { return static_cast<std::int64_t>(text.size()); };
    for (int step = 0; step < 4000; ++step) {
        const int op = static_cast<int>(pick(0, 109));
        if (op < 25) {
            const auto at = pick(0, n());
            const auto t = randomText();
            const auto st = randomState();
            s.insert(at, t, st);
            text.insert(text.begin() + at, t);
            states.insert(states.begin() + at, st);
        } else if (op < 47) {
            if (n() == 0) continue;
            const auto at = pick(0, n() - 1);
            const auto cnt = pick(0, 3) == 0 ? pick(1, static_cast<std::int64_t>(block) * 4) : 1;
            const auto real = std::min(cnt, n() - at);
            s.erase(at, cnt);
            text.erase(text.begin() + at, text.begin() + at + real);
            states.erase(states.begin() + at, states.begin() + at + real);
        } else if (op < 57) {
            if (n() == 0) continue;
            const auto at = pick(0, n() - 1);
            const auto t = randomText();
            s.setLine(at, t);
            text[static_cast<std::size_t>(at)] = t;
        } else if (op < 67) {
            if (n() == 0) continue;
            const auto at = pick(0, n() - 1);
            const auto st = randomState();
            s.setState(at, st);
            states[static_cast<std::size_t>(at)] = st;
        } else if (op < 74) {
            if (n() == 0) continue;
            const auto at = pick(0, n() - 1);
            std::string& t = text[static_cast<std::size_t>(at)];
            const auto keep = static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(t.size())));
            s.truncate(at, keep);
            t.resize(keep);
        } else if (op < 80) {
            const auto at = pick(0, n());
            std::vector<std::string> many(static_cast<std::size_t>(
                pick(0, 1) != 0 ? pick(1, 3) : pick(1, static_cast<std::int64_t>(block) * 3)));
            for (auto& t : many) t = randomText();
            const auto st = randomState();
            s.insertMany(at, many, st);
            text.insert(text.begin() + at, many.begin(), many.end());
            states.insert(states.begin() + at, many.size(), st);
        } else if (op < 86) {
            // Many lines straight from a shared buffer, as undo and redo put them back.
            const auto at = pick(0, n());
            std::vector<std::string> many(
                static_cast<std::size_t>(pick(1, static_cast<std::int64_t>(block) * 5)));
            std::vector<std::size_t> lengths;
            std::vector<ChangeState> sts;
            for (auto& t : many) {
                t = lineText();
                lengths.push_back(t.size());
                sts.push_back(randomState());
            }
            const auto buf = RecordedSource::pack(many);
            RecordedSource pinned(buf, lengths, sts);
            s.insertMany(at, pinned, buf);
            text.insert(text.begin() + at, many.begin(), many.end());
            states.insert(states.begin() + at, sts.begin(), sts.end());
        } else if (op < 87) {
            load(static_cast<int>(
                pick(0, std::min<std::int64_t>(static_cast<std::int64_t>(block) * 20, 3000))));
        } else if (op < 92) {
            if (n() == 0) continue;
            const auto i = pick(0, n() - 1);
            std::int64_t want = i;
            while (want >= 0 && text[static_cast<std::size_t>(want)].empty()) --want;
            ASSERT_EQ(s.lastNonEmptyAtOrBefore(i), want) << "step " << step;
        } else if (op >= 100) {
            // A few edits in place in a row on one line, as typing makes them; now and then a long piece
            // makes the line outgrow its room.
            if (n() == 0) continue;
            const auto at = pick(0, n() - 1);
            std::string& t = text[static_cast<std::size_t>(at)];
            for (auto edits = pick(1, 6); edits > 0; --edits) {
                const auto offset =
                    static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(t.size()) + 2));
                const auto len = static_cast<std::size_t>(pick(0, 1) != 0 ? 0 : pick(0, 12));
                const std::string with = pick(0, 9) == 0
                                             ? std::string(static_cast<std::size_t>(pick(50, 300)), 'w')
                                             : randomText().substr(0, static_cast<std::size_t>(pick(0, 3)));
                s.replaceBytes(at, offset, len, with);
                const std::size_t from = std::min(offset, t.size());
                t.replace(from, std::min(len, t.size() - from), with);
            }
        } else {
            // Reads in random order move the cursor the store keeps between lookups.
            for (int k = 0; k < 20 && n() > 0; ++k) {
                const auto i = pick(0, n() - 1);
                ASSERT_EQ(s.line(i), text[static_cast<std::size_t>(i)]) << "step " << step;
                ASSERT_EQ(s.state(i), states[static_cast<std::size_t>(i)]) << "step " << step;
            }
        }
        ASSERT_EQ(s.count(), n()) << "step " << step;
        if (step % 50 == 0 || step > 3950) {
            ASSERT_EQ(s.checkInvariants(), "") << "step " << step << " op " << op;
            std::int64_t bytes = 0;
            for (std::int64_t i = 0; i < n(); ++i) {
                ASSERT_EQ(s.line(i), text[static_cast<std::size_t>(i)]) << "step " << step << " line " << i;
                ASSERT_EQ(s.state(i), states[static_cast<std::size_t>(i)])
                    << "step " << step << " line " << i;
                bytes += static_cast<std::int64_t>(text[static_cast<std::size_t>(i)].size());
            }
            ASSERT_EQ(s.byteCount(), bytes);
            // Character counts, kept per block between these checks: checkInvariants above recounts the
            // blocks that kept theirs, so a count an edit failed to forget shows there.
            std::vector<std::int64_t> starts{0};  // offset of each line's start, a line end counting one
            for (const std::string& t : text)
                starts.push_back(starts.back() + static_cast<std::int64_t>(text::charCount(t)) + 1);
            const auto upTo = pick(0, n());
            ASSERT_EQ(s.charsBefore(upTo), starts[static_cast<std::size_t>(upTo)] - upTo) << "step " << step;
            if (n() > 0) {
                const auto offset = pick(0, starts.back() + 2);
                auto line = static_cast<std::int64_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                                      starts.begin() - 1);
                line = std::min(line, n() - 1);
                std::int64_t start = -1;
                ASSERT_EQ(s.lineAtChar(offset, start), line) << "step " << step << " offset " << offset;
                ASSERT_EQ(start, starts[static_cast<std::size_t>(line)]) << "step " << step;
            }
            const auto from = n() > 0 ? pick(0, n() - 1) : 0;
            std::int64_t expect = from;
            s.forEach(from, n(), [&](std::int64_t i, std::string_view t, ChangeState st) {
                ASSERT_EQ(i, expect++);
                ASSERT_EQ(t, text[static_cast<std::size_t>(i)]);
                ASSERT_EQ(st, states[static_cast<std::size_t>(i)]);
            });
            ASSERT_EQ(expect, n());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, RandomModel,
                         ::testing::Values(ModelCase{4, 1}, ModelCase{4, 2}, ModelCase{8, 3},
                                           ModelCase{32, 4}, ModelCase{LineStore::kDefaultBlockRecords, 5},
                                           ModelCase{8, 6, 40}, ModelCase{32, 7, 100}));

// Ranges that cover many blocks and groups at once, with small blocks so that there are many of both.
TEST(LineStore, LargeRangesAcrossManyBlocks) {
    LineStore s(8);
    std::string bytes;
    std::vector<std::string> model;
    for (int k = 0; k < 5000; ++k) {
        model.push_back("L" + std::to_string(k));
        bytes += model.back() + "\n";
    }
    s.assign(std::move(bytes), SplitRule::File);

    s.erase(100, 4000);
    model.erase(model.begin() + 100, model.begin() + 4100);
    ASSERT_EQ(s.checkInvariants(), "");
    ASSERT_EQ(linesOf(s), model);

    const std::vector<std::string> many(3000, "inserted, longer than eight bytes");
    s.insertMany(50, many, ChangeState::Changed);
    model.insert(model.begin() + 50, many.begin(), many.end());
    ASSERT_EQ(s.checkInvariants(), "");
    ASSERT_EQ(linesOf(s), model);
    EXPECT_EQ(s.state(49), ChangeState::None);
    EXPECT_EQ(s.state(50), ChangeState::Changed);
    EXPECT_EQ(s.state(3049), ChangeState::Changed);
    EXPECT_EQ(s.state(3050), ChangeState::None);

    s.erase(0, s.count());
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.byteCount(), 0);
    EXPECT_EQ(s.checkInvariants(), "");
    EXPECT_LT(s.memoryUsage(), 4096u);  // loaded bytes, records and edited lines all given back
    s.insert(0, "again", ChangeState::Changed);
    EXPECT_EQ(linesOf(s), std::vector<std::string>{"again"});
}

// Loaded lines cost their bytes and at most 8 more each: short lines (vim needs 5.5 bytes each) and
// lines of the usual length, never touched or with states set. The lower bound keeps memoryUsage honest:
// a 4-byte offset and a byte per line at least.
TEST(LineStoreMemory, LoadedLinesCostAtMostEightBytesBesideTheirText) {
    for (const std::size_t maxLen : {std::size_t{2}, std::size_t{60}}) {
        std::mt19937 rng(7);
        std::string bytes;
        std::int64_t lines = 0;
        while (bytes.size() < 20'000'000) {
            bytes.append(static_cast<std::size_t>(rng() % maxLen), 'q');
            bytes += (rng() % 4 == 0) ? "\r\n" : "\n";
            ++lines;
        }
        bytes.shrink_to_fit();
        const std::size_t b = bytes.capacity();
        LineStore s;
        s.assign(std::move(bytes), SplitRule::File);
        ASSERT_EQ(s.count(), lines);
        const auto n = static_cast<std::size_t>(lines);
        EXPECT_LE(s.memoryUsage(), b + 8 * n) << maxLen;
        EXPECT_GE(s.memoryUsage(), b + 5 * n) << maxLen;
        for (std::int64_t i = 0; i < lines; i += 3) s.setState(i, ChangeState::Saved);
        EXPECT_LE(s.memoryUsage(), b + 8 * n) << maxLen;
        EXPECT_EQ(s.state(lines - 1 - (lines - 1) % 3), ChangeState::Saved);
        EXPECT_EQ(s.checkInvariants(), "");
    }
}

TEST(LineStoreMemory, EditedBytesAreFreedWhenReplacedOrErased) {
    LineStore s;
    s.assign(std::string(100'000, 'a') + "\n" + std::string(100'000, 'b') + "\n", SplitRule::File);
    const std::size_t loaded = s.memoryUsage();
    EXPECT_GE(loaded, 200'000u);

    // Once no line points into the loaded bytes any more, they are given back.
    s.setLine(0, std::string(50'000, 'x'));
    s.setLine(1, "short");
    const std::size_t edited = s.memoryUsage();
    EXPECT_GE(edited, 50'000u);
    EXPECT_LT(edited, 100'000u);

    s.setLine(0, "tiny");
    EXPECT_LT(s.memoryUsage(), 40'000u);

    s.insert(1, std::string(70'000, 'y'), ChangeState::Changed);
    EXPECT_GE(s.memoryUsage(), 70'000u);
    s.erase(1);
    EXPECT_LT(s.memoryUsage(), 40'000u);
    EXPECT_EQ(linesOf(s), (std::vector<std::string>{"tiny", "short"}));
}

TEST(LineStoreMemory, EditsInPlaceKeepTheLineWhereItIsAndCountTheirRoom) {
    LineStore s;
    const std::string loaded(100'000, 'a');
    s.assign(loaded + "\n" + "b\n", SplitRule::File);
    std::string model = loaded;

    // The first edit copies the line once, with room to spare; typing after it stays in that room.
    s.replaceBytes(0, model.size(), 0, "x");
    model += "x";
    const char* where = s.line(0).data();
    const std::size_t roomy = s.memoryUsage();
    for (int k = 0; k < 1000; ++k) {
        s.replaceBytes(0, model.size(), 0, "y");
        model += "y";
    }
    s.replaceBytes(0, 10, 3, "middle");
    model.replace(10, 3, "middle");
    s.replaceBytes(0, 0, 2, "");
    model.erase(0, 2);
    EXPECT_EQ(s.line(0).data(), where);
    EXPECT_EQ(s.line(0), model);
    EXPECT_EQ(s.memoryUsage(), roomy);
    // The room is counted, and the loaded bytes went with the last line pointing into them.
    EXPECT_GE(roomy, model.size() + 10'000);
    EXPECT_LT(roomy, loaded.size() + model.size());

    // Outgrowing the room grows it by half, so that a long run of typing moves the line rarely.
    int moves = 0;
    for (int k = 0; k < 200'000; ++k) {
        const char* before = s.line(0).data();
        s.replaceBytes(0, model.size() / 2, 0, "z");
        model.insert(model.size() / 2, "z");
        if (s.line(0).data() != before) ++moves;
    }
    EXPECT_EQ(s.line(0), model);
    EXPECT_LE(moves, 6);
    EXPECT_GE(s.memoryUsage(), model.size());
    EXPECT_LT(s.memoryUsage(), 3 * model.size());

    // Cut short, the line gives most of its room back.
    s.truncate(0, 1000);
    const std::size_t cut = s.memoryUsage();
    EXPECT_LT(cut, roomy / 4);
    // Shrinking the room further is up to the allocator (a page stays a page), but nothing grows.
    s.replaceBytes(0, 0, 1000, "tiny");
    EXPECT_LE(s.memoryUsage(), cut);
    s.replaceBytes(1, 1, 0, std::string(20, 'c'));
    EXPECT_EQ(linesOf(s), (std::vector<std::string>{"tiny", "b" + std::string(20, 'c')}));
    EXPECT_EQ(s.checkInvariants(), "");
    s.erase(1);
    EXPECT_LE(s.memoryUsage(), cut);
}

// An edit that outgrows a line's room fails whole: the line keeps its bytes, its room and its place.
TEST(LineStore, GrowingALineInPlaceIsAllOrNothing) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    LineStore s(8);
    s.assign("first line\nsecond line\n", SplitRule::File);
    s.replaceBytes(1, 6, 1, "-");
    s.setState(1, ChangeState::Changed);
    // 70 bytes more than the line's room: room for half as much again is asked for first.
    const std::string big(70, 'g');
    zelkon::testing::failFromNthAllocation(1);
    EXPECT_THROW(s.replaceBytes(1, 3, 0, big), std::bad_alloc);
    const long failed = zelkon::testing::failedAllocations();
    zelkon::testing::disarmAllocationFailure();
    EXPECT_GT(failed, 0);
    EXPECT_EQ(s.checkInvariants(), "");
    EXPECT_EQ(linesOf(s), (std::vector<std::string>{"first line", "second-line"}));
    EXPECT_EQ(s.state(1), ChangeState::Changed);
    EXPECT_EQ(s.byteCount(), 21);
    // Without room to spare it still fits the edit in exactly.
    {
        zelkon::testing::AllocationFailureScope failing(1);
        s.replaceBytes(1, 3, 0, big);
        EXPECT_EQ(zelkon::testing::failedAllocations(), 1);
    }
    EXPECT_EQ(s.line(1), "sec" + big + "ond-line");
    EXPECT_EQ(s.checkInvariants(), "");
}

// Cutting a line never allocates: a heap line short enough moves into its record, a long one keeps its
// bytes, a span stays a span.
TEST(LineStore, TruncateKeepsStateAndCounts) {
    LineStore s(4);
    s.assign(std::string("a span line of the buffer\nx\n"), SplitRule::File);
    s.insert(2, "a heap line longer than eight bytes", ChangeState::Changed);
    s.insert(3, "another heap line, long", ChangeState::Saved);
    s.truncate(0, 6);
    s.truncate(2, 5);
    s.truncate(3, 12);
    s.truncate(1, 5);  // longer than the line: nothing happens
    EXPECT_EQ(linesOf(s), (std::vector<std::string>{"a span", "x", "a hea", "another heap"}));
    EXPECT_EQ(s.state(2), ChangeState::Changed);
    EXPECT_EQ(s.state(3), ChangeState::Saved);
    EXPECT_EQ(s.byteCount(), 6 + 1 + 5 + 12);
    EXPECT_EQ(s.checkInvariants(), "");
}

// With memory exhausted, erasing lines of never-edited blocks and cutting lines short still work: the
// one records array held in reserve goes first, then erased lines stay behind as dead slots that reads
// skip, until memory is back and the block is rewritten.
TEST(LineStore, ErasesAndCutsWorkWithMemoryExhausted) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    LineStore s(8);
    std::vector<std::string> model;
    std::string bytes;
    for (int k = 0; k < 100; ++k) {
        model.push_back(k % 5 == 4 ? "" : "line " + std::to_string(k) + std::string(40, 'x'));
        bytes += model.back() + (k % 3 == 0 ? "\r\n" : "\n");
    }
    s.assign(std::move(bytes), SplitRule::File);
    std::vector<ChangeState> states(model.size(), ChangeState::None);
    for (std::int64_t i : {17, 25, 33}) {
        s.setState(i, ChangeState::Saved);
        states[static_cast<std::size_t>(i)] = ChangeState::Saved;
    }
    auto eraseBoth = [&](std::int64_t at, std::int64_t n) {
        s.erase(at, n);
        model.erase(model.begin() + at, model.begin() + at + n);
        states.erase(states.begin() + at, states.begin() + at + n);
    };
    auto cutBoth = [&](std::int64_t i, std::size_t n) {
        s.truncate(i, n);
        model[static_cast<std::size_t>(i)].resize(n);
    };
    auto statesOf = [](const LineStore& st) {
        std::vector<ChangeState> out;
        for (std::int64_t i = 0; i < st.count(); ++i) out.push_back(st.state(i));
        return out;
    };
    auto nonEmptyAbove = [&](std::int64_t i) {
        while (i >= 0 && model[static_cast<std::size_t>(i)].empty()) --i;
        return i;
    };
    // Blocks hold 8 loaded lines each; the comments name the loaded line numbers.
    zelkon::testing::failFromNthAllocation(1);
    eraseBoth(2, 1);    // the block is rewritten into the reserve
    eraseBoth(10, 2);   // 11 and 12: from here on dead slots
    eraseBoth(19, 1);   // 22
    eraseBoth(14, 1);   // 17, right after 16:
    cutBoth(13, 3);     // 16 is cut by moving the dead slot's offset
    cutBoth(26, 5);     // 31, the last line of its block: by moving the block's end
    cutBoth(21, 40);    // 26, by a few bytes: inside the line's gap
    eraseBoth(40, 25);  // 45 to 69, across blocks
    const long failed = zelkon::testing::failedAllocations();
    // Reads never allocate nor rewrite anything, so they may collect their results with memory back.
    zelkon::testing::disarmAllocationFailure();
    const std::vector<std::string> seen = linesOf(s);
    const std::vector<ChangeState> seenStates = statesOf(s);
    std::vector<std::string> each;
    s.forEach(5, s.count(), [&](std::int64_t, std::string_view t, ChangeState) { each.emplace_back(t); });
    std::vector<std::int64_t> above;
    for (std::int64_t i : {3, 11, 16, 22, 40}) above.push_back(s.lastNonEmptyAtOrBefore(i));
    const std::string invariants = s.checkInvariants();

    EXPECT_GT(failed, 0);
    EXPECT_EQ(invariants, "");
    EXPECT_EQ(seen, model);
    EXPECT_EQ(seenStates, states);
    EXPECT_EQ(each, std::vector<std::string>(model.begin() + 5, model.end()));
    std::vector<std::int64_t> want;
    for (std::int64_t i : {3, 11, 16, 22, 40}) want.push_back(nonEmptyAbove(i));
    EXPECT_EQ(above, want);
    EXPECT_EQ(s.byteCount(), [&] {
        std::int64_t n = 0;
        for (const auto& t : model) n += static_cast<std::int64_t>(t.size());
        return n;
    }());
    // Memory is back: edits in the blocks with dead slots rewrite them.
    s.setLine(11, "edited");
    model[11] = "edited";
    s.insert(12, "new", ChangeState::Changed);
    model.insert(model.begin() + 12, "new");
    states.insert(states.begin() + 12, ChangeState::Changed);
    eraseBoth(18, 1);
    EXPECT_EQ(s.checkInvariants(), "");
    EXPECT_EQ(linesOf(s), model);
    EXPECT_EQ(statesOf(s), states);
}

// Inserting fails whole: with any one allocation failing, the store keeps its lines, states and counts.
TEST(LineStore, InsertsAreAllOrNothingWhenMemoryRunsOut) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    auto fresh = [] {
        LineStore s(8);
        std::string bytes;
        for (int k = 0; k < 200; ++k) bytes += "line number " + std::to_string(k) + "\n";
        s.assign(std::move(bytes), SplitRule::File);
        s.setState(5, ChangeState::Saved);
        return s;
    };
    std::vector<std::string> many;
    for (int k = 0; k < 40; ++k) many.push_back(k % 3 ? "ins" : "an inserted line " + std::to_string(k));
    const std::vector<std::string> before = linesOf(fresh());
    // The same lines in one shared buffer, handed out without a copy.
    std::string joined;
    for (const std::string& t : many) joined += t + "\n";
    const auto pin = std::make_shared<const std::string>(joined);
    struct Cutter final : LineSource {
        explicit Cutter(std::string_view all) : rest(all) {}
        std::size_t size() const override { return 40; }
        std::string_view next(ChangeState& st) override {
            st = ChangeState::Saved;
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end + 1);
            return line;
        }
        std::string_view rest;
    };
    struct Op {
        const char* name;
        std::function<void(LineStore&)> run;
    };
    const Op ops[] = {
        {"insert", [](LineStore& s) { s.insert(100, "a new line, long enough", ChangeState::Changed); }},
        {"setLine", [](LineStore& s) { s.setLine(5, "a replaced line, long enough"); }},
        {"replaceBytes", [](LineStore& s) { s.replaceBytes(5, 4, 6, "piece put in the middle"); }},
        {"insertMany blocks", [&](LineStore& s) { s.insertMany(101, many, ChangeState::Changed); }},
        {"insertMany pinned",
         [&](LineStore& s) {
             Cutter source(*pin);
             s.insertMany(101, source, pin);
         }},
        {"insertMany few",
         [&](LineStore& s) {
             s.insertMany(101, {many.begin(), many.begin() + 5}, ChangeState::Changed);
         }},
    };
    for (const Op& op : ops) {
        LineStore done = fresh();
        op.run(done);
        const std::vector<std::string> after = linesOf(done);
        long threw = 0;
        for (long n = 1;; ++n) {
            LineStore s = fresh();
            bool failed = false;
            long fired = 0;
            {
                zelkon::testing::AllocationFailureScope failing(n);
                try {
                    op.run(s);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
                fired = zelkon::testing::failedAllocations();
            }
            if (fired == 0) break;
            if (!failed) {
                // Absorbed: a reshaping was skipped (a group left overfull), the lines are all in.
                ASSERT_EQ(linesOf(s), after) << op.name << " allocation " << n;
                continue;
            }
            ++threw;
            ASSERT_EQ(s.checkInvariants(), "") << op.name << " allocation " << n;
            ASSERT_EQ(linesOf(s), before) << op.name << " allocation " << n;
            ASSERT_EQ(s.state(5), ChangeState::Saved) << op.name << " allocation " << n;
            ASSERT_EQ(s.byteCount(), fresh().byteCount()) << op.name << " allocation " << n;
        }
        EXPECT_GT(threw, 0) << op.name;
    }
    EXPECT_EQ(pin.use_count(), 1);  // no store keeps it any more
    LineStore s = fresh();
    Cutter source(*pin);
    s.insertMany(101, source, pin);
    EXPECT_EQ(s.line(101).data(), pin->data());
    EXPECT_EQ(s.checkInvariants(), "");
    s.erase(101, 40);
    EXPECT_EQ(pin.use_count(), 1);
    EXPECT_EQ(linesOf(s), before);
}

}  // namespace
}  // namespace zelkon::editor
