// The core's own Unicode tables against ICU, for every code point: a regenerated or hand-edited table
// cannot drift from the library it was made from. Linux only, since it links ICU.
#include "editor/core/unicode_data.h"

#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zelkon::editor::unicode {
namespace {

// Compares the cell width and lower case that the core's tables give with two references: a short
// list of hand-written values, and ICU over the whole code point range. The width has no single
// ICU call to match it, so a helper derives it from the character type and the East Asian width.
// The version check belongs with the sweep, since tables from another Unicode version could differ
// from ICU without being damaged.
std::string hex(char32_t c) {
    // Room for "U+", up to eight hex digits and the terminator; shorter values are padded to four
    // digits, so 'A' gives U+0041.
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

int icuCells(char32_t cp) {
    const auto c = static_cast<UChar32>(cp);
    const int type = u_charType(c);
    // Must come before the width lookup: U+302A is a wide mark, and would count 2 cells instead of
    // 0 if the order were swapped.
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
    const int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    // Everything else takes one cell, ambiguous width included.
    return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

TEST(UnicodeData, TablesComeFromTheUnicodeVersionOfThisIcu) {
    EXPECT_STREQ(kVersion, U_UNICODE_VERSION)
        << "the tables are from another Unicode version than this machine's ICU; regenerate them with "
           "cmake --build <build folder> --target regenerate_unicode_data";
}

// Characters whose values a reader knows, so that a wrong layout shows as a named case.
TEST(UnicodeData, KnownCharacters) {
    struct Case {
        char32_t cp;
        int cells;
        char32_t lower;
        const char* name;
    };
    const Case cases[] = {
        {U'A', 1, U'a', "A"},
        {U'z', 1, U'z', "z"},
        {0x00C1, 1, 0x00E1, "A with acute"},
        {0x010C, 1, 0x010D, "C with caron"},
        {0x0178, 1, 0x00FF, "Y with diaeresis, lower case far away"},
        {0x0130, 1, U'i', "I with dot above"},
        {0x00AD, 0, 0x00AD, "soft hyphen, a format character"},
        {0x0301, 0, 0x0301, "combining acute"},
        {0x20DD, 0, 0x20DD, "enclosing circle"},
        {0x200B, 0, 0x200B, "zero width space"},
        {0x0410, 1, 0x0430, "Cyrillic A"},
        {0x1E9E, 1, 0x00DF, "capital sharp s"},
        {0x2C2F, 1, 0x2C5F, "Glagolitic letter of Unicode 14"},
        {0x4E00, 2, 0x4E00, "CJK ideograph"},
        {0x3000, 2, 0x3000, "ideographic space"},
        {0xFF21, 2, 0xFF41, "fullwidth A"},
        {0x302A, 0, 0x302A, "a mark that is also wide"},
        {0x1F600, 2, 0x1F600, "emoji"},
        {0x10400, 1, 0x10428, "Deseret"},
        {0x1E900, 1, 0x1E922, "Adlam, the last cased script"},
        {0x20000, 2, 0x20000, "plane 2"},
        {0x3FFFD, 2, 0x3FFFD, "unassigned in plane 3, wide by default"},
        {0xE0001, 0, 0xE0001, "language tag"},
        {0xE01EF, 0, 0xE01EF, "last variation selector"},
        {0xF0000, 1, 0xF0000, "private use"},
        {0x10FFFF, 1, 0x10FFFF, "last code point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.cp) + " " + c.name);
        EXPECT_EQ(cells(c.cp), c.cells);
        EXPECT_EQ(toLower(c.cp), c.lower);
    }
    // Search keys a stray byte above the code point range; it must stay itself.
    EXPECT_EQ(toLower(0x110000 + 0xFF), char32_t{0x110000 + 0xFF});
}

TEST(UnicodeData, EveryCodePointAgreesWithIcu) {
    int cellMismatches = 0;
    int lowerMismatches = 0;
    for (char32_t c = 0; c < kCodePointEnd; ++c) {
        // The counter rises only on a mismatch, because && stops at the first false operand. The
        // first ten are reported one by one, so a badly broken table does not flood the output.
        if (const int want = icuCells(c); cells(c) != want && ++cellMismatches <= 10)
            ADD_FAILURE() << hex(c) << ": " << cells(c) << " cells, ICU says " << want;
        if (const auto want = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
            toLower(c) != want && ++lowerMismatches <= 10)
            ADD_FAILURE() << hex(c) << ": lower case " << hex(toLower(c)) << ", ICU says " << hex(want);
    }
    // Fails with the full number of mismatches, including those past the ten reported.
    EXPECT_EQ(cellMismatches, 0);
    EXPECT_EQ(lowerMismatches, 0);
}

}  // namespace
}  // namespace zelkon::editor::unicode
