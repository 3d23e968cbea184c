// Caret movement: one move function taking a movement and a selection kind.
#include "editor/core/commands_internal.h"

#include <algorithm>

#include "editor/core/columns.h"
#include "editor/core/selection.h"

namespace zelkon::editor {

namespace {

enum class Movement : std::uint8_t {
    Up, Down, Left, Right, WordLeft, WordRight, PageUp, PageDown, PageTop, PageBottom,
    LineStart, LineEnd, EditorTop, EditorBottom,
};
enum class SelKind : std::uint8_t { None, Extend, Column };

struct MoveKind {
    Movement m;
    SelKind k;
};

std::optional<MoveKind> moveKindOf(Command c) {
    using M = Movement;
    using K = SelKind;
    switch (c) {
        case Command::ecUp: return MoveKind{M::Up, K::None};
        case Command::ecSelUp: return MoveKind{M::Up, K::Extend};
        case Command::ecColSelUp: return MoveKind{M::Up, K::Column};
        case Command::ecDown: return MoveKind{M::Down, K::None};
        case Command::ecSelDown: return MoveKind{M::Down, K::Extend};
        case Command::ecColSelDown: return MoveKind{M::Down, K::Column};
        case Command::ecLeft: return MoveKind{M::Left, K::None};
        case Command::ecSelLeft: return MoveKind{M::Left, K::Extend};
        case Command::ecColSelLeft: return MoveKind{M::Left, K::Column};
        case Command::ecRight: return MoveKind{M::Right, K::None};
        case Command::ecSelRight: return MoveKind{M::Right, K::Extend};
        case Command::ecColSelRight: return MoveKind{M::Right, K::Column};
        case Command::ecWordLeft: return MoveKind{M::WordLeft, K::None};
        case Command::ecSelWordLeft: return MoveKind{M::WordLeft, K::Extend};
        case Command::ecWordRight: return MoveKind{M::WordRight, K::None};
        case Command::ecSelWordRight: return MoveKind{M::WordRight, K::Extend};
        case Command::ecPageDown: return MoveKind{M::PageDown, K::None};
        case Command::ecSelPageDown: return MoveKind{M::PageDown, K::Extend};
        case Command::ecColSelPageDown: return MoveKind{M::PageDown, K::Column};
        case Command::ecPageUp: return MoveKind{M::PageUp, K::None};
        case Command::ecSelPageUp: return MoveKind{M::PageUp, K::Extend};
        case Command::ecColSelPageUp: return MoveKind{M::PageUp, K::Column};
        case Command::ecPageTop: return MoveKind{M::PageTop, K::None};
        case Command::ecSelPageTop: return MoveKind{M::PageTop, K::Extend};
        case Command::ecColSelPageTop: return MoveKind{M::PageTop, K::Column};
        case Command::ecPageBottom: return MoveKind{M::PageBottom, K::None};
        case Command::ecSelPageBottom: return MoveKind{M::PageBottom, K::Extend};
        case Command::ecColSelPageBottom: return MoveKind{M::PageBottom, K::Column};
        case Command::ecLineStart: return MoveKind{M::LineStart, K::None};
        case Command::ecSelLineStart: return MoveKind{M::LineStart, K::Extend};
        case Command::ecColSelLineStart: return MoveKind{M::LineStart, K::Column};
        case Command::ecLineEnd: return MoveKind{M::LineEnd, K::None};
        case Command::ecSelLineEnd: return MoveKind{M::LineEnd, K::Extend};
        case Command::ecColSelLineEnd: return MoveKind{M::LineEnd, K::Column};
        case Command::ecEditorTop: return MoveKind{M::EditorTop, K::None};
        case Command::ecSelEditorTop: return MoveKind{M::EditorTop, K::Extend};
        case Command::ecColSelEditorTop: return MoveKind{M::EditorTop, K::Column};
        case Command::ecEditorBottom: return MoveKind{M::EditorBottom, K::None};
        case Command::ecSelEditorBottom: return MoveKind{M::EditorBottom, K::Extend};
        case Command::ecColSelEditorBottom: return MoveKind{M::EditorBottom, K::Column};
        default: return std::nullopt;
    }
}

std::int64_t lastLine(const EditorState& d) { return std::max<std::int64_t>(1, d.count()); }

// The same display column on another line.
Pos onLine(const EditorState& d, Pos from, std::int64_t line) {
    line = std::clamp<std::int64_t>(line, 1, lastLine(d));
    if (line == from.line) return from;
    return clampPos(d, Pos{line, colOfCell(d, line, cellOf(d, from))});
}

// Length of the line as shown: the stored text and, on the held line, its held blanks.
std::int64_t shownLength(const EditorState& d, std::int64_t line) {
    auto n = static_cast<std::int64_t>(d.text(line).size());
    if (d.heldLine == line) n += static_cast<std::int64_t>(d.held.size());
    return n;
}

Pos wordLeft(const EditorState& d, Pos p) {
    std::string_view t = d.text(p.line);
    auto at = std::min<std::size_t>(static_cast<std::size_t>(p.col - 1), t.size());
    if (at == 0) {
        if (p.line <= 1) return Pos{p.line, 1};
        return Pos{p.line - 1, static_cast<std::int64_t>(d.text(p.line - 1).size()) + 1};
    }
    while (at > 0 && charClass(static_cast<unsigned char>(t[at - 1])) == CharClass::Blank) --at;
    if (at > 0) {
        const CharClass c = charClass(static_cast<unsigned char>(t[at - 1]));
        while (at > 0 && charClass(static_cast<unsigned char>(t[at - 1])) == c) --at;
    }
    return Pos{p.line, static_cast<std::int64_t>(at) + 1};
}

Pos wordRight(const EditorState& d, Pos p) {
    std::string_view t = d.text(p.line);
    auto at = static_cast<std::size_t>(p.col - 1);
    if (at >= t.size()) {
        if (p.line >= d.count()) return p;
        std::string_view n = d.text(p.line + 1);
        std::size_t k = 0;
        while (k < n.size() && charClass(static_cast<unsigned char>(n[k])) == CharClass::Blank) ++k;
        return Pos{p.line + 1, static_cast<std::int64_t>(k) + 1};
    }
    const CharClass c = charClass(static_cast<unsigned char>(t[at]));
    if (c != CharClass::Blank)
        while (at < t.size() && charClass(static_cast<unsigned char>(t[at])) == c) ++at;
    while (at < t.size() && charClass(static_cast<unsigned char>(t[at])) == CharClass::Blank) ++at;
    return Pos{p.line, static_cast<std::int64_t>(at) + 1};
}

}  // namespace

std::int64_t indentCells(std::string_view t) {
    std::size_t k = 0;
    while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
    return cellOfByte(t, static_cast<std::int64_t>(k));
}

std::int64_t autoIndentAbove(const EditorState& d, std::int64_t line) {
    // Bounded so that a key press never walks a huge run of empty lines.
    for (std::int64_t l = line, n = 0; l >= 1 && n < kScanLinesLimit; --l, ++n) {
        std::string_view t = d.text(l);
        if (!t.empty()) return indentCells(t);
    }
    return 0;
}

Pos homeTarget(const EditorState& d, Pos p) {
    if (p.col > 1) return Pos{p.line, 1};
    std::string_view t = d.text(p.line);
    std::size_t k = 0;
    while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
    if (k < t.size()) return Pos{p.line, static_cast<std::int64_t>(k) + 1};
    // A blank line: where auto indent would put the caret.
    return clampPos(d, Pos{p.line, autoIndentAbove(d, p.line - 1) + 1});
}

bool runMove(EditorState& d, Command c) {
    if (c == Command::ecScrollUp || c == Command::ecScrollDown) {
        d.topLine += c == Command::ecScrollUp ? -1 : 1;
        d.clampTop();
        const std::int64_t bottom = std::min(d.topLine + d.rows - 1, lastLine(d));
        const std::int64_t target = std::clamp(d.caret.line, d.topLine, std::max(d.topLine, bottom));
        if (target != d.caret.line) {
            d.caret = d.anchor = onLine(d, d.caret, target);
            d.selShape = d.selMode;
        }
        return true;
    }
    auto move = moveKindOf(c);
    if (!move) return false;
    const Pos p = d.caret;
    Pos to = p;
    switch (move->m) {
        case Movement::Up: to = onLine(d, p, p.line - 1); break;
        case Movement::Down: to = onLine(d, p, p.line + 1); break;
        case Movement::Left:
            if (p.col > 1) {
                std::string_view t = d.text(p.line);
                auto at = static_cast<std::size_t>(p.col - 2);
                to.col = at < t.size() ? static_cast<std::int64_t>(charStart(t, at)) + 1 : p.col - 1;
            }
            break;
        case Movement::Right: {
            std::string_view t = d.text(p.line);
            auto at = static_cast<std::size_t>(p.col - 1);
            to.col = at < t.size() ? static_cast<std::int64_t>(charEnd(t, at)) + 1 : p.col + 1;
            to.col = std::min(to.col, std::max(d.maxCaretColumn(), p.col));
            break;
        }
        case Movement::WordLeft: to = wordLeft(d, p); break;
        case Movement::WordRight: to = wordRight(d, p); break;
        case Movement::PageUp:
        case Movement::PageDown: {
            const std::int64_t step = move->m == Movement::PageUp ? -d.rows : d.rows;
            d.topLine += step;
            d.clampTop();
            to = onLine(d, p, p.line + step);
            break;
        }
        case Movement::PageTop: to = onLine(d, p, d.topLine); break;
        case Movement::PageBottom: to = onLine(d, p, std::min(d.topLine + d.rows - 1, lastLine(d))); break;
        case Movement::LineStart: to = homeTarget(d, p); break;
        case Movement::LineEnd: to = Pos{p.line, shownLength(d, p.line) + 1}; break;
        case Movement::EditorTop: to = Pos{1, 1}; break;
        case Movement::EditorBottom: to = Pos{lastLine(d), shownLength(d, lastLine(d)) + 1}; break;
    }
    if (move->m != Movement::LineEnd && move->m != Movement::EditorBottom) to = clampPos(d, to);
    if (move->k == SelKind::None) {
        d.caret = d.anchor = to;
        d.selShape = d.selMode;
    } else {
        d.caret = to;
        d.selShape = move->k == SelKind::Column ? SelMode::Column : d.selMode;
    }
    return true;
}

}  // namespace zelkon::editor
