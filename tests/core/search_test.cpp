// Matching rules of the search highlight (ASCII folding) and replace-all (Unicode folding).
#include "editor/core/search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/core/unicode_data.h"

using namespace zelkon::editor;

namespace {

std::vector<std::string> splitDoc(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

std::vector<Match> findAll(const std::vector<std::string>& lines, const std::string& pattern, CaseFold fold,
                           std::int64_t first = 1, std::int64_t last = 1 << 30) {
    const SearchPattern p(pattern, fold);
    auto lineAt = [&](std::int64_t n) { return std::string_view(lines[static_cast<std::size_t>(n - 1)]); };
    return findAllOccurrences(p, lineAt, static_cast<std::int64_t>(lines.size()), first, last);
}

// The document (lines joined by '\n') with every occurrence wrapped in [ ].
std::string marked(const std::string& doc, const std::string& pattern, CaseFold fold) {
    const auto lines = splitDoc(doc);
    const auto matches = findAll(lines, pattern, fold);
    std::string out;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (l > 0) out += '\n';
        const auto line = static_cast<std::int64_t>(l + 1);
        for (std::size_t c = 0; c <= lines[l].size(); ++c) {
            const auto col = static_cast<std::int64_t>(c + 1);
            for (const auto& m : matches) {
                if (m.end == Pos{line, col}) out += ']';
            }
            for (const auto& m : matches) {
                if (m.start == Pos{line, col}) out += '[';
            }
            if (c < lines[l].size()) out += lines[l][c];
        }
    }
    return out;
}

struct Case {
    const char* doc;
    const char* pattern;
    CaseFold fold;
    const char* expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << "'" << c.doc << "' / '" << c.pattern << "'";
}

class SearchCases : public ::testing::TestWithParam<Case> {};

TEST_P(SearchCases, MarksOccurrences) {
    const Case& c = GetParam();
    EXPECT_EQ(marked(c.doc, c.pattern, c.fold), c.expected) << "pattern '" << c.pattern << "'";
}

constexpr auto A = CaseFold::Ascii;
constexpr auto U = CaseFold::Unicode;
constexpr auto N = CaseFold::None;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Literal, SearchCases,
    ::testing::Values(
        Case{"ABC aBc abc ab", "abc", A, "[ABC] [aBc] [abc] ab"},
        Case{"ABC abc", "abc", N, "ABC [abc]"},
        Case{"aaaa", "aa", A, "[aa][aa]"},
        Case{"aaa", "aa", U, "[aa]a"},
        Case{"a.b", ".", A, "a[.]b"},
        Case{"a*b\\c.*", "*b\\", U, "a[*b\\]c.*"},
        Case{"a  a a", " a", A, "a [ a][ a]"},
        Case{"", "a", U, ""},
        Case{"ab\nb", "ab", A, "[ab]\nb"}));

INSTANTIATE_TEST_SUITE_P(
    CaseFolding, SearchCases,
    ::testing::Values(
        // The highlight folds ASCII letters only.
        Case{"č Č ž Ž", "č", A, "[č] Č ž Ž"},
        Case{"ŽLUŤOUČKÝ žluťoučký", "ŽLUŤOUČKÝ", A, "[ŽLUŤOUČKÝ] žluťoučký"},
        // Replace-all folds every character by its lower-case form.
        Case{"Čaj a čaj", "č", U, "[Č]aj a [č]aj"},
        Case{"Čaj a čaj", "Č", U, "[Č]aj a [č]aj"},
        Case{"ŽLUŤOUČKÝ žluťoučký", "žluťoučký", U, "[ŽLUŤOUČKÝ] [žluťoučký]"},
        Case{"OVÁ Ová ová ova", "ová", U, "[OVÁ] [Ová] [ová] ova"},
        // Lower-case forms of another byte length: the match still covers the original bytes.
        Case{"xİx iI", "i", U, "x[İ]x [i][I]"},
        Case{"aİxb", "ix", U, "a[İx]b"},
        Case{"İİ", "\xC4\xB0", U, "[İ][İ]"},
        Case{"a\xE2\x84\xAA" "b", "kb", U, "a[\xE2\x84\xAA" "b]"},
        Case{"K k \xE2\x84\xAA", "\xE2\x84\xAA", U, "[K] [k] [\xE2\x84\xAA]"},
        Case{"\xE2\x84\xA6 Ω ω", "ω", U, "[\xE2\x84\xA6] [Ω] [ω]"},
        Case{"ÅåÅ", "å", U, "[Å][å][Å]"}));

INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, SearchCases,
    ::testing::Values(
        Case{"\xFF" "a\xFF" "A", "a", U, "\xFF[a]\xFF[A]"},
        Case{"\xFF" "a\xFF", "\xFF", U, "[\xFF]a[\xFF]"},
        // A stray continuation byte matches only where it stands alone, never inside a character.
        Case{"\xE2\x82\xAC\x82", "\x82", U, "\xE2\x82\xAC[\x82]"},
        Case{"\xE2\x82\xAC\x82", "\x82", A, "\xE2[\x82]\xAC[\x82]"},
        // A lone lead byte is not the character it would begin.
        Case{"č\xC4", "\xC4", U, "č[\xC4]"},
        Case{"\xC4" "a č", "č", U, "\xC4" "a [č]"},
        Case{"\xC4", "č", U, "\xC4"},
        Case{"\xED\xA0\x80 \xC0\xAF", "\xC0\xAF", U, "\xED\xA0\x80 [\xC0\xAF]"}));

INSTANTIATE_TEST_SUITE_P(
    MultiLine, SearchCases,
    ::testing::Values(
        Case{"xab\ncd\nefy", "ab\ncd\nef", A, "x[ab\ncd\nef]y"},
        Case{"xab\ncd\nefy", "AB\r\nCD\rEF", U, "x[ab\ncd\nef]y"},
        Case{"ab \ncd", "ab\ncd", A, "ab \ncd"},          // the first part must end its line
        Case{"ab\ncd x\nef", "ab\ncd\nef", A, "ab\ncd x\nef"},  // a middle part must be a whole line
        Case{"ab\nxcd", "ab\ncd", A, "ab\nxcd"},          // the last part must begin its line
        Case{"a\nb\nc", "\n", U, "a[\n]b[\n]c"},
        Case{"a\nb", "a\r\n", A, "[a\n]b"},
        Case{"ab", "ab\n", A, "ab"},                      // needs a following line inside the range
        Case{"Č\nx", "č\nX", U, "[Č\nx]"},               // first part folds fully
        Case{"a\nČ", "a\nč", U, "a\nČ"},                 // later parts fold ASCII letters only
        Case{"a\na\na\na", "a\na", A, "[a\na]\n[a\na]"}));
// clang-format on

TEST(SearchRange, OccurrencesMustLieInsideTheLinesAskedFor) {
    const std::vector<std::string> doc{"a", "a", "ab", "cd", "a"};
    EXPECT_EQ(findAll(doc, "a", CaseFold::Ascii, 2, 3),
              (std::vector<Match>{{{2, 1}, {2, 2}}, {{3, 1}, {3, 2}}}));
    EXPECT_TRUE(findAll(doc, "ab\ncd", CaseFold::Ascii, 1, 3).empty());
    EXPECT_EQ(findAll(doc, "ab\ncd", CaseFold::Ascii, 3, 4).size(), 1u);
    EXPECT_EQ(findAll(doc, "a", CaseFold::Ascii, -5, 99).size(), 4u);  // clamped to the document
    EXPECT_TRUE(findAll(doc, "", CaseFold::Ascii).empty());
}

TEST(SearchRange, ColumnWindowKeepsOccurrencesTouchingIt) {
    const std::vector<std::string> doc{"aXaXaXa", "a", "aaaaa", "xab", "cd"};
    auto inWindow = [&](const std::string& pattern, std::int64_t first, std::int64_t last, std::int64_t c1,
                        std::int64_t c2) {
        const SearchPattern p(pattern, CaseFold::Ascii);
        auto lineAt = [&](std::int64_t n) { return std::string_view(doc[static_cast<std::size_t>(n - 1)]); };
        return findAllOccurrences(p, lineAt, static_cast<std::int64_t>(doc.size()), first, last, c1, c2);
    };
    EXPECT_EQ(inWindow("a", 1, 2, 3, 5), (std::vector<Match>{{{1, 3}, {1, 4}}, {{1, 5}, {1, 6}}}));
    // Occurrences are still counted from column 1: 'aa' over 'aaaaa' seen through column 2 only.
    EXPECT_EQ(inWindow("aa", 3, 3, 2, 2), (std::vector<Match>{{{3, 1}, {3, 3}}}));
    EXPECT_EQ(inWindow("ab\ncd", 4, 5, 9, 20), (std::vector<Match>{{{4, 2}, {5, 3}}}));

    const std::vector<std::string> huge{std::string(1 << 22, 'a')};
    const SearchPattern a("a", CaseFold::Ascii);
    auto hugeAt = [&](std::int64_t) { return std::string_view(huge[0]); };
    EXPECT_EQ(findAllOccurrences(a, hugeAt, 1, 1, 1, 1, 100).size(), 100u);
}

TEST(SearchBytes, NulBytesAreOrdinaryCharacters) {
    const std::string line("a\0B\0b", 5);
    for (CaseFold fold : {CaseFold::Ascii, CaseFold::Unicode}) {
        const SearchPattern p(std::string("\0b", 2), fold);
        EXPECT_EQ(p.findInLine(line, 0), (LineSpan{1, 2}));
        EXPECT_EQ(p.findInLine(line, 2), (LineSpan{3, 2}));
    }
}

TEST(SearchRange, StartsAtTheGivenColumn) {
    const SearchPattern p("a", CaseFold::Unicode);
    const std::vector<std::string> doc{"aa", "a"};
    auto lineAt = [&](std::int64_t n) { return std::string_view(doc[static_cast<std::size_t>(n - 1)]); };
    EXPECT_EQ(findOccurrence(p, lineAt, 2, Pos{1, 2}), (Match{{1, 2}, {1, 3}}));
    EXPECT_EQ(findOccurrence(p, lineAt, 2, Pos{1, 3}), (Match{{2, 1}, {2, 2}}));
    EXPECT_EQ(findOccurrence(p, lineAt, 2, Pos{1, 40}), (Match{{2, 1}, {2, 2}}));  // beyond the line's end
}

// Reference matcher: decodes the whole line, folds every character by the simple lower-case mapping and
// tries every start. The mapping is the core's table, which unicode_data_test checks against ICU for every
// code point.
std::vector<LineSpan> naiveFindAll(const std::string& line, const std::string& pattern, CaseFold fold) {
    struct Unit {
        std::size_t at, len;
        std::uint32_t folded;
    };
    auto decode = [fold](const std::string& s) {
        std::vector<Unit> units;
        for (std::size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (fold != CaseFold::Unicode) {
                units.push_back({i, 1, fold == CaseFold::Ascii && c >= 'A' && c <= 'Z' ? c + 32u : c});
                ++i;
                continue;
            }
            std::size_t len = c < 0x80                 ? 1
                              : c >= 0xC2 && c <= 0xDF ? 2
                              : c >= 0xE0 && c <= 0xEF ? 3
                              : c >= 0xF0 && c <= 0xF4 ? 4
                                                       : 0;
            std::uint32_t cp = c;
            bool ok = len > 0 && i + len <= s.size();
            if (ok && len > 1) {
                cp = c & (0xFFu >> (len + 1));
                for (std::size_t k = 1; k < len; ++k) {
                    const auto b = static_cast<unsigned char>(s[i + k]);
                    ok = ok && (b & 0xC0) == 0x80;
                    cp = (cp << 6) | (b & 0x3F);
                }
                const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
                ok = ok && cp >= minimum[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
            }
            if (ok) {
                units.push_back({i, len, static_cast<std::uint32_t>(unicode::toLower(cp))});
                i += len;
            } else {
                units.push_back({i, 1, 0x110000u + c});
                ++i;
            }
        }
        return units;
    };
    const auto text = decode(line);
    const auto pat = decode(pattern);
    std::vector<LineSpan> out;
    for (std::size_t i = 0; pat.size() > 0 && i + pat.size() <= text.size();) {
        bool eq = true;
        for (std::size_t k = 0; eq && k < pat.size(); ++k) eq = text[i + k].folded == pat[k].folded;
        if (eq) {
            const auto& last = text[i + pat.size() - 1];
            out.push_back({text[i].at, last.at + last.len - text[i].at});
            i += pat.size();
        } else {
            ++i;
        }
    }
    return out;
}

// Random lines from a small alphabet full of folding traps, long enough to cross the vectorised scan's
// 16-byte blocks at every offset, checked against the reference matcher.
TEST(SearchRandom, AgreesWithReferenceMatcher) {
    const std::vector<std::string> alphabet{
        "o",    "O", "á", "Á", "i", "I", "\xC4\xB0", "k", "\xE2\x84\xAA", "v", "\xFF", "\x82", "\xE2\x82\xAC",
        "\xC4", " ", "x"};
    std::mt19937 rng(20240611);
    auto pick = [&](std::size_t n) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s += alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string line = pick(rng() % 60);
        const std::string pattern = pick(1 + rng() % 3);
        for (CaseFold fold : {CaseFold::None, CaseFold::Ascii, CaseFold::Unicode}) {
            const SearchPattern p(pattern, fold);
            std::vector<LineSpan> got;
            std::size_t from = 0;
            while (auto h = p.findInLine(line, from)) {
                got.push_back(*h);
                from = h->offset + h->length;
            }
            ASSERT_EQ(got, naiveFindAll(line, pattern, fold))
                << "line '" << line << "' pattern '" << pattern << "' fold " << static_cast<int>(fold);
        }
    }
}

// Occurrences seen through a window of columns far into a long line are those a search from column 1
// finds that touch the window, though the search starts near the window: lines with runs of overlapping
// occurrences ("aaaa" for "aa"), folding traps and stray bytes, windows anywhere, all three foldings.
TEST(SearchRandom, ColumnWindowFarIntoALineAgreesWithAWholeSearch) {
    const std::vector<std::string> alphabet{
        "a", "aa", "aaaa", "A", "b", "á", "Á", "k", "\xE2\x84\xAA", "\xC4", "\x82", " ", std::string(40, 'a'),
        "ab"};
    std::mt19937 rng(7);
    auto pick = [&](std::size_t n) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s += alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 400; ++round) {
        const std::string line = pick(100 + rng() % 200);
        const std::string pattern = pick(1 + rng() % 2);
        const auto size = static_cast<std::int64_t>(line.size());
        auto lineAt = [&](std::int64_t) { return std::string_view(line); };
        for (CaseFold fold : {CaseFold::None, CaseFold::Ascii, CaseFold::Unicode}) {
            const SearchPattern p(pattern, fold);
            const std::vector<Match> whole = findAllOccurrences(p, lineAt, 1, 1, 1);
            for (int w = 0; w < 4; ++w) {
                const std::int64_t c1 = 1 + static_cast<std::int64_t>(rng() % (size + 2));
                const std::int64_t c2 = c1 + static_cast<std::int64_t>(rng() % 150);
                std::vector<Match> expected;
                for (const Match& m : whole)
                    if (m.start.col <= c2 && m.end.col > c1) expected.push_back(m);
                ASSERT_EQ(findAllOccurrences(p, lineAt, 1, 1, 1, c1, c2), expected)
                    << "line '" << line << "' pattern '" << pattern << "' fold " << static_cast<int>(fold)
                    << " columns " << c1 << ".." << c2;
            }
        }
    }
}

}  // namespace
