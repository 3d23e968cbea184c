// Bracket pairs across lines counting nesting of the same kind; quotes on one line by odd/even count.
#include "editor/core/brackets.h"

#include <algorithm>

namespace zelkon::editor {

namespace {

// An odd number of the same quote before `at` means this one closes a pair, an even number that it
// opens one. In `a"b"` the quote at offset 1 has none before it and finds column 4; the one at
// offset 3 has one before it and finds column 2.
std::optional<Pos> quotePartner(std::string_view t, std::size_t at, std::int64_t line) {
    const char q = t[at];
    std::size_t before =
        static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(at), q));
    auto left = [&]() -> std::optional<Pos> {
        std::size_t k = t.rfind(q, at == 0 ? std::string_view::npos : at - 1);
        // At offset 0 the search above covers the whole line and can find the quote itself, so
        // that result is dropped.
        if (at == 0 || k == std::string_view::npos) return std::nullopt;
        return Pos{line, static_cast<std::int64_t>(k) + 1};
    };
    if (before % 2 == 1) return left();
    std::size_t k = t.find(q, at + 1);
    if (k != std::string_view::npos) return Pos{line, static_cast<std::int64_t>(k) + 1};
    // An opening quote with nothing to its right pairs with the nearest one on its left.
    return left();
}

}  // namespace

std::optional<Pos> bracketPartner(const Document& doc, Pos p) {
    std::string_view t = doc.text(p.line);
    if (p.col < 1 || static_cast<std::size_t>(p.col - 1) >= t.size()) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(p.col - 1);
    const char c = t[at];
    if (c == '\'' || c == '"') return quotePartner(t, at, p.line);
    // The same index in both strings gives the two halves of one kind.
    static constexpr std::string_view kOpen = "([{", kClose = ")]}";
    std::size_t kind = kOpen.find(c);
    const bool forward = kind != std::string_view::npos;
    if (!forward) kind = kClose.find(c);
    if (kind == std::string_view::npos) return std::nullopt;
    const char open = kOpen[kind], close = kClose[kind];
    // Both scans start on the bracket itself, which raises depth to 1; the partner brings it back
    // to 0. In `(a(b))` from column 1 depth goes 1, 2, 1, 0, ending at column 6.
    std::int64_t depth = 0, budget = kBracketScanLimit;
    if (forward) {
        std::size_t from = at;
        for (std::int64_t l = p.line; l <= doc.count() && budget > 0; ++l) {
            std::string_view s = doc.text(l);
            for (std::size_t i = l == p.line ? from : 0; i < s.size(); ++i) {
                if (s[i] == open)
                    ++depth;
                else if (s[i] == close && --depth == 0)
                    return Pos{l, static_cast<std::int64_t>(i) + 1};
            }
            // Charged per whole line, so a line once begun is scanned to its end; the 1 makes
            // empty lines count too.
            budget -= static_cast<std::int64_t>(s.size()) + 1;
        }
    } else {
        for (std::int64_t l = p.line; l >= 1 && budget > 0; --l) {
            std::string_view s = doc.text(l);
            // i stays one past the byte examined, so the unsigned count can stop at 0 and i is
            // already the 1-based column.
            for (std::size_t i = l == p.line ? at + 1 : s.size(); i > 0; --i) {
                const char ch = s[i - 1];
                if (ch == close)
                    ++depth;
                else if (ch == open && --depth == 0)
                    return Pos{l, static_cast<std::int64_t>(i)};
            }
            budget -= static_cast<std::int64_t>(s.size()) + 1;
        }
    }
    return std::nullopt;
}

}  // namespace zelkon::editor
