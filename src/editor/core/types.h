// Basic value types shared by the editing core and the view.
#pragma once

#include <compare>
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

}  // namespace zelkon::editor
