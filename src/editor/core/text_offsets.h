// The document as a screen reader counts it: a stream of characters in which every character of the
// strict UTF-8 decoding counts one (an invalid byte too) and each line end counts one ("\n"). Offsets map
// to lines through the line store's per-block character counts, so no call reads more lines than it names.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/editor.h"

namespace zelkon::editor {

class TextOffsets {
  public:
    enum class Unit : std::uint8_t { Char, Word, Sentence, Line };
    // A range of offsets [start, end).
    using Range = std::pair<std::int64_t, std::int64_t>;

    explicit TextOffsets(const Editor& e) : e_(e) {}

    std::int64_t length() const;                      // every character, line ends included
    std::int64_t lineStart(std::int64_t line) const;  // offset of the first character of line (1-based)
    // A column beyond the line's end (virtual space, held blanks) counts as the line's end.
    std::int64_t offsetOf(Pos p) const;
    Pos posOf(std::int64_t offset) const;  // offset clamped to [0, length()]
    // Characters [from, to) as code points: line ends as '\n', an invalid byte as U+FFFD.
    std::u32string text(std::int64_t from, std::int64_t to) const;
    // The unit holding offset. Words follow the editor's word rule: a run of word characters, a run of
    // blanks, and each break character are units of their own, and so is a line end. A sentence ends
    // after '.', '!' or '?' and the blanks that follow, or at the line's end.
    Range unitAt(std::int64_t offset, Unit unit) const;
    // Selections as offset ranges, in document order: a column selection gives one range per line.
    std::vector<Range> selections() const;

  private:
    const Editor& e_;
};

}  // namespace zelkon::editor
