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

    // A line whose start offset is known: lines near it are measured from it, so that a caret moving
    // line by line or typing costs the lines it crosses, not a walk over the store's blocks. Whoever keeps
    // one forgets it (line 0) when lines at or above it change.
    struct Known {
        std::int64_t line = 0;
        std::int64_t start = 0;
    };

    explicit TextOffsets(const Editor& e, Known* known = nullptr)
        : e_(e), known_(known != nullptr ? known : &own_) {}

    std::int64_t length() const;                      // every character, line ends included
    std::int64_t lineStart(std::int64_t line) const;  // offset of the first character of line (1-based)
    // A column beyond the line's end (virtual space, held blanks) counts as the line's end.
    std::int64_t offsetOf(Pos p) const;
    Pos posOf(std::int64_t offset) const;  // offset clamped to [0, length()]
    // Characters [from, to) as code points: line ends as '\n', an invalid byte as U+FFFD. Costs what it
    // returns, however far `to` lies beyond the text.
    std::u32string text(std::int64_t from, std::int64_t to) const;
    // The unit holding offset (empty at the text's end and beyond). Words follow the editor's word rule: a
    // run of word characters, a run of blanks, and each break character are units of their own, and so is a
    // line end. A sentence ends after '.', '!' or '?' and the blanks that follow, or at the line's end.
    Range unitAt(std::int64_t offset, Unit unit) const;
    // Selections as offset ranges, in document order: a column selection gives one range per line.
    std::vector<Range> selections() const;

  private:
    const Editor& e_;
    Known own_;
    Known* known_;
};

}  // namespace zelkon::editor
