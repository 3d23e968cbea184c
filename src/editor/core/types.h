// Basic value types shared by the editing core and the view.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

namespace zelkon::editor {

// Per-line change mark shown in the gutter's change column.
enum class ChangeState : std::uint8_t { None = 0, Changed = 1, Saved = 2 };

// A text position: line and column both count from 1; the column counts bytes of the line and may stand
// beyond the line's end (virtual space).
struct Pos {
    std::int64_t line = 1;
    std::int64_t col = 1;
    friend auto operator<=>(const Pos&, const Pos&) = default;
};

// Shape of a selection, and the mode for new selections.
enum class SelMode : std::uint8_t { Normal, Column, Line };

// A colour value laid out 0x00BBGGRR (red in the low byte). kNoColour leaves that aspect alone.
using Colour = std::uint32_t;
inline constexpr Colour kNoColour = 0x1FFFFFFF;

// Search option bits, bit n for the n-th member of the option set.
enum SearchOption : std::uint32_t {
    ssoMatchCase = 1u << 0,
    ssoWholeWord = 1u << 1,
    ssoBackwards = 1u << 2,
    ssoEntireScope = 1u << 3,
    ssoSelectedOnly = 1u << 4,
    ssoReplace = 1u << 5,
    ssoReplaceAll = 1u << 6,
    ssoPrompt = 1u << 7,
    ssoSearchInReplacement = 1u << 8,
    ssoRegExpr = 1u << 9,
    ssoRegExprMultiLine = 1u << 10,
    ssoFindContinue = 1u << 11,
};
using SearchOptions = std::uint32_t;

// One highlighted occurrence: from `start` up to, not including, `end` (1-based positions).
struct Match {
    Pos start;
    Pos end;
    friend bool operator==(const Match&, const Match&) = default;
};

// An occurrence inside one line: byte offset and byte length.
struct LineSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

}  // namespace zelkon::editor
