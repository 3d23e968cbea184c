// Lines inserted or removed at one place, and what follows them: every line number kept outside the text
// (bookmarks, column marks, the held blanks' line) moves by the one rule in LineShift::map.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "editor/core/types.h"

namespace zelkon::editor {

// Line numbers are 1-based.
struct LineShift {
    std::int64_t at = 1;         // the first line inserted or removed
    std::int64_t count = 0;      // lines inserted (> 0) or removed (< 0)
    std::int64_t removedTo = 1;  // where a removed line's number goes

    // n lines now start at line `at`.
    static LineShift inserted(std::int64_t at, std::int64_t n) { return {at, n, at}; }
    // Lines [at, at + n) are gone; a number on them goes to the line now at `at`, or with `intoAbove` to
    // the line above, which took their text (a join).
    static LineShift removed(std::int64_t at, std::int64_t n, bool intoAbove = false) {
        return {at, -n, intoAbove ? at - 1 : at};
    }

    bool removes(std::int64_t line) const { return count < 0 && line >= at && line < at - count; }
    // Where `line` stands after the shift.
    std::int64_t map(std::int64_t line) const {
        if (line < at) return line;
        if (count < 0 && line < at - count) return removedTo;
        return line + count;
    }
};

// Told when lines come and go, so that a line number kept outside the document moves with its text.
class LineWatcher {
  public:
    virtual void linesShifted(const LineShift& s) noexcept = 0;

  protected:
    ~LineWatcher() = default;
};

// The ten bookmarks: they move with their lines.
class Bookmarks final : public LineWatcher {
  public:
    using Marks = std::array<std::optional<Pos>, 10>;

    std::optional<Pos> get(int n) const {
        if (n < 0 || n > 9) return std::nullopt;
        return marks_[static_cast<std::size_t>(n)];
    }
    void set(int n, Pos p) {
        if (n >= 0 && n <= 9) marks_[static_cast<std::size_t>(n)] = p;
    }
    const Marks& all() const { return marks_; }
    void restore(const Marks& m) noexcept { marks_ = m; }

    void linesShifted(const LineShift& s) noexcept override {
        for (auto& b : marks_)
            if (b) b->line = s.map(b->line);
    }

  private:
    Marks marks_;
};

}  // namespace zelkon::editor
