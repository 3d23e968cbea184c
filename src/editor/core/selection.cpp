// Selections (normal, column, line), and the multi-line insert and delete built on the primitives.
#include "editor/core/selection.h"

#include <algorithm>

#include "editor/core/columns.h"

namespace zelkon::editor {

std::int64_t cellOf(const EditorState& d, Pos p) {
    std::string_view t = d.text(p.line);
    return cellOfByte(t, p.col - 1);
}

std::int64_t colOfCell(const EditorState& d, std::int64_t line1, std::int64_t cell) {
    std::string_view t = d.text(line1);
    return byteOfCell(t, std::max<std::int64_t>(0, cell)) + 1;
}

std::int64_t snapCol(const EditorState& d, std::int64_t line1, std::int64_t col) {
    std::string_view t = d.text(line1);
    col = std::clamp<std::int64_t>(col, 1, d.maxCaretColumn());
    if (static_cast<std::size_t>(col - 1) < t.size())
        col = static_cast<std::int64_t>(charStart(t, static_cast<std::size_t>(col - 1))) + 1;
    return col;
}

Pos clampPos(const EditorState& d, Pos p) {
    p.line = std::clamp<std::int64_t>(p.line, 1, std::max<std::int64_t>(1, d.count()));
    p.col = snapCol(d, p.line, p.col);
    return p;
}

SelBounds selBounds(const EditorState& d) {
    SelBounds b;
    b.from = std::min(d.anchor, d.caret);
    b.to = std::max(d.anchor, d.caret);
    if (d.selShape == SelMode::Column) {
        std::int64_t a = cellOf(d, d.anchor), c = cellOf(d, d.caret);
        b.leftCell = std::min(a, c);
        b.rightCell = std::max(a, c);
    }
    return b;
}

std::pair<std::size_t, std::size_t> columnBytes(const EditorState& d, std::int64_t line1, std::int64_t left,
                                                std::int64_t right) {
    std::string_view t = d.text(line1);
    auto b0 = static_cast<std::size_t>(byteOfCell(t, left));
    auto b1 = static_cast<std::size_t>(byteOfCell(t, right));
    b0 = std::min(b0, t.size());
    b1 = std::min(std::max(b1, b0), t.size());
    return {b0, b1};
}

std::string textBetween(const EditorState& d, Pos from, Pos to) {
    std::string out;
    if (d.count() == 0 || !(from < to)) return out;
    to.line = std::min(to.line, d.count());
    for (std::int64_t l = from.line; l <= to.line; ++l) {
        std::string_view t = d.text(l);
        std::size_t b = l == from.line ? std::min<std::size_t>(from.col - 1, t.size()) : 0;
        std::size_t e = l == to.line ? std::min<std::size_t>(to.col - 1, t.size()) : t.size();
        if (e > b) out.append(t.substr(b, e - b));
        if (l != to.line) out.append("\r\n");
    }
    return out;
}

std::string selectionText(const EditorState& d) {
    if (d.caret == d.anchor || d.count() == 0) return {};
    SelBounds b = selBounds(d);
    std::string out;
    switch (d.selShape) {
        case SelMode::Normal:
            return textBetween(d, b.from, b.to);
        case SelMode::Column:
            for (std::int64_t l = b.from.line; l <= std::min(b.to.line, d.count()); ++l) {
                auto [b0, b1] = columnBytes(d, l, b.leftCell, b.rightCell);
                out.append(d.text(l).substr(b0, b1 - b0));
                if (l != b.to.line) out.append("\r\n");
            }
            return out;
        case SelMode::Line:
            for (std::int64_t l = b.from.line; l <= std::min(b.to.line, d.count()); ++l) {
                out.append(d.text(l));
                out.append("\r\n");
            }
            return out;
    }
    return out;
}

void deleteRange(EditorState& d, Pos from, Pos to) {
    if (!(from < to) || d.count() == 0) return;
    to.line = std::min(to.line, d.count());
    if (from.line > to.line) return;
    const std::int64_t l0 = from.line - 1;
    std::size_t b = std::min<std::size_t>(from.col - 1, d.text(from.line).size());
    if (from.line == to.line) {
        std::size_t e = std::min<std::size_t>(to.col - 1, d.text(to.line).size());
        if (e > b) d.deleteText(l0, b, e - b);
        return;
    }
    d.removeLines(l0 + 1, to.line - from.line - 1);
    std::size_t e = std::min<std::size_t>(to.col - 1, d.text(from.line + 1).size());
    if (e > 0) d.deleteText(l0 + 1, 0, e);
    std::size_t len = d.text(from.line).size();
    if (len > b) d.deleteText(l0, b, len - b);
    d.joinLines(l0);
}

std::vector<std::string_view> splitPieces(std::string_view s) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            pieces.push_back(s.substr(start, i - start));
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    pieces.push_back(s.substr(start));
    return pieces;
}

Pos insertTextAt(EditorState& d, Pos at, std::string_view s) {
    d.ensureLine();
    at.line = std::clamp<std::int64_t>(at.line, 1, d.count());
    const std::int64_t l0 = at.line - 1;
    std::size_t len = d.text(at.line).size();
    std::size_t off = static_cast<std::size_t>(at.col - 1);
    std::string first;
    if (off > len) {
        first.assign(off - len, ' ');
        off = len;
    }
    auto pieces = splitPieces(s);
    first.append(pieces[0]);
    if (pieces.size() == 1) {
        d.insertText(l0, off, first);
        return Pos{at.line, static_cast<std::int64_t>(off + first.size()) + 1};
    }
    d.splitLine(l0, off);
    d.insertText(l0, off, first);
    d.insertLines(l0 + 1, std::vector<std::string_view>(pieces.begin() + 1, pieces.end() - 1));
    const std::int64_t last0 = l0 + static_cast<std::int64_t>(pieces.size()) - 1;
    d.insertText(last0, 0, pieces.back());
    return Pos{last0 + 1, static_cast<std::int64_t>(pieces.back().size()) + 1};
}

bool deleteSelection(EditorState& d) {
    if (d.caret == d.anchor) return false;
    if (d.count() == 0) {
        d.caret = d.anchor = Pos{1, 1};
        return false;
    }
    SelBounds b = selBounds(d);
    // Held blanks inside the removed text go with it.
    if (d.heldLine >= b.from.line && d.heldLine <= b.to.line) {
        const bool insideStored = b.from.line == b.to.line && d.selShape == SelMode::Normal &&
                                  static_cast<std::size_t>(b.to.col - 1) <= d.text(b.to.line).size();
        if (!insideStored) {
            d.heldLine = 0;
            d.held.clear();
        }
    }
    switch (d.selShape) {
        case SelMode::Normal:
            deleteRange(d, b.from, b.to);
            d.caret = d.anchor = clampPos(d, b.from);
            d.trimLine(d.caret.line);
            break;
        case SelMode::Column: {
            const std::int64_t last = std::min(b.to.line, d.count());
            for (std::int64_t l = b.from.line; l <= last; ++l) {
                auto [b0, b1] = columnBytes(d, l, b.leftCell, b.rightCell);
                if (b1 > b0) d.deleteText(l - 1, b0, b1 - b0);
            }
            d.selShape = d.selMode;
            const std::int64_t line = d.caret.line;
            d.caret = d.anchor = clampPos(d, Pos{line, colOfCell(d, line, b.leftCell)});
            for (std::int64_t l = b.from.line; l <= last; ++l) d.trimLine(l);
            break;
        }
        case SelMode::Line: {
            const std::int64_t last = std::min(b.to.line, d.count());
            d.removeLines(b.from.line - 1, last - b.from.line + 1);
            d.caret = d.anchor = clampPos(d, Pos{b.from.line, 1});
            break;
        }
    }
    d.selShape = d.selMode;
    return true;
}

bool isBlankText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

void typeAt(EditorState& d, std::string_view s, bool trimAfter) {
    if (s.empty()) return;
    d.ensureLine();
    Pos at = d.caret;
    const std::string_view stored = d.text(at.line);
    const std::int64_t len = static_cast<std::int64_t>(stored.size());
    const std::int64_t beyond = at.col - 1 - len;
    std::string fill, restHeld;
    if (d.heldLine == at.line) {
        if (beyond >= 0) {
            std::size_t k = std::min<std::size_t>(d.held.size(), static_cast<std::size_t>(beyond));
            fill = d.held.substr(0, k);
            restHeld = d.held.substr(k);
        } else {
            restHeld = d.held;
        }
        d.heldLine = 0;
        d.held.clear();
    }
    if (beyond > static_cast<std::int64_t>(fill.size()))
        fill.append(static_cast<std::size_t>(beyond) - fill.size(), ' ');
    const bool hasBreak = s.find_first_of("\r\n") != std::string_view::npos;
    if (beyond >= 0 && !hasBreak && isBlankText(s) && trimAfter) {
        // Blanks at the end of the line stay out of the stored text.
        d.held = fill + std::string(s) + restHeld;
        d.heldLine = at.line;
        d.trimLine(at.line);  // blanks the stored text ends in join the held ones
        d.caret = d.anchor = Pos{at.line, len + static_cast<std::int64_t>(fill.size() + s.size()) + 1};
        return;
    }
    Pos insertAt{at.line, std::min(at.col, len + 1)};
    std::string all = fill + std::string(s);
    Pos end = insertTextAt(d, insertAt, all);
    d.caret = d.anchor = end;
    const char lastChar = s.back();
    if (trimAfter && (lastChar == ' ' || lastChar == '\t')) d.trimLine(end.line);
    if (!restHeld.empty()) {
        if (d.heldLine == end.line) {
            d.held += restHeld;
        } else {
            d.heldLine = end.line;
            d.held = restHeld;
        }
    }
}

}  // namespace zelkon::editor
