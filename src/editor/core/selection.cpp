// Selections (normal, column, line), and the multi-line insert and delete built on the primitives.
#include "editor/core/selection.h"

#include <algorithm>

#include "editor/core/columns.h"
#include "editor/core/text.h"

namespace zelkon::editor {

// Turns a cursor's anchor and caret into ordered bounds, then reads or removes the text between
// them in the selection's shape, and inserts text that may span lines. Positions are 1-based lines
// and byte columns, while the document's edit calls take 0-based byte offsets, hence the many "col
// - 1". Typing and deleting both finish by trimming: blanks at the end of the caret's line leave
// the stored text and are held by the cursor, so a caret may stand beyond the stored end. Held
// blanks are therefore settled before the caret's final state is set.
SelBounds selBounds(const Document& doc, const Cursor& cur) {
    SelBounds b;
    b.from = std::min(cur.anchor(), cur.caret());
    b.to = std::max(cur.anchor(), cur.caret());
    if (cur.shape() == SelMode::Column) {
        const std::int64_t a = cellOf(doc, cur.anchor()), c = cellOf(doc, cur.caret());
        b.leftCell = std::min(a, c);
        b.rightCell = std::max(a, c);
    }
    return b;
}

std::pair<std::size_t, std::size_t> columnBytes(const Document& doc, std::int64_t line, std::int64_t left,
                                                std::int64_t right) {
    std::string_view t = doc.text(line);
    auto b0 = static_cast<std::size_t>(doc.byteOfCell(line, left));
    auto b1 = static_cast<std::size_t>(doc.byteOfCell(line, right));
    b0 = std::min(b0, t.size());
    // Keeps b0 <= b1 <= t.size(), so a line that ends left of the block gives an empty range and
    // callers can subtract and cut without checks.
    b1 = std::min(std::max(b1, b0), t.size());
    return {b0, b1};
}

std::string textBetween(const Document& doc, Pos from, Pos to) {
    std::string out;
    if (doc.count() == 0 || !(from < to)) return out;
    to.line = std::min(to.line, doc.count());
    for (std::int64_t l = from.line; l <= to.line; ++l) {
        std::string_view t = doc.text(l);
        std::size_t b = l == from.line ? std::min<std::size_t>(from.col - 1, t.size()) : 0;
        std::size_t e = l == to.line ? std::min<std::size_t>(to.col - 1, t.size()) : t.size();
        if (e > b) out.append(t.substr(b, e - b));
        if (l != to.line) out.append("\r\n");
    }
    return out;
}

std::string selectionText(const Document& doc, const Cursor& cur) {
    if (!cur.hasSelection() || doc.count() == 0) return {};
    SelBounds b = selBounds(doc, cur);
    std::string out;
    switch (cur.shape()) {
        case SelMode::Normal:
            return textBetween(doc, b.from, b.to);
        case SelMode::Column:
            for (std::int64_t l = b.from.line; l <= std::min(b.to.line, doc.count()); ++l) {
                auto [b0, b1] = columnBytes(doc, l, b.leftCell, b.rightCell);
                out.append(doc.text(l).substr(b0, b1 - b0));
                if (l != b.to.line) out.append("\r\n");
            }
            return out;
        case SelMode::Line:
            for (std::int64_t l = b.from.line; l <= std::min(b.to.line, doc.count()); ++l) {
                out.append(doc.text(l));
                // The last line gets its break too, so the text splits into a final empty piece
                // when inserted and stays whole lines.
                out.append("\r\n");
            }
            return out;
    }
    return out;
}

void deleteRange(Document& doc, Pos from, Pos to) {
    if (!(from < to) || doc.count() == 0) return;
    to.line = std::min(to.line, doc.count());
    if (from.line > to.line) return;
    const std::size_t b = std::min<std::size_t>(from.col - 1, doc.text(from.line).size());
    if (from.line == to.line) {
        const std::size_t e = std::min<std::size_t>(to.col - 1, doc.text(to.line).size());
        if (e > b) doc.removeText(from.line, b, e - b);
        return;
    }
    doc.removeLines(from.line + 1, to.line - from.line - 1);
    const std::size_t e = std::min<std::size_t>(to.col - 1, doc.text(from.line + 1).size());
    if (e > 0) doc.removeText(from.line + 1, 0, e);
    const std::size_t len = doc.text(from.line).size();
    if (len > b) doc.removeText(from.line, b, len - b);
    doc.joinLines(from.line);
}

Pos insertTextAt(Document& doc, Pos at, std::string_view s) {
    doc.ensureLine();
    const std::int64_t line = std::clamp<std::int64_t>(at.line, 1, doc.count());
    const std::size_t len = doc.text(line).size();
    auto off = static_cast<std::size_t>(at.col - 1);
    std::string first;
    // With 3 stored bytes and column 6, off is 5: two spaces go in front of the text and the
    // insertion moves back to byte 3. The column must be at least 1, or the unsigned offset wraps.
    if (off > len) {
        first.assign(off - len, ' ');
        off = len;
    }
    const auto pieces = text::splitPieces(s, SplitRule::File);
    first.append(pieces[0]);
    if (pieces.size() == 1) {
        doc.insertText(line, off, first);
        return Pos{line, static_cast<std::int64_t>(off + first.size()) + 1};
    }
    // Splitting first puts the tail on its own line, ready for the last piece. "1", "2", "3"
    // inserted in the middle of "abcd" give "ab1", "2", "3cd". With two pieces the middle range is
    // empty. The pieces point into s, which must stay valid throughout.
    doc.splitLine(line, off);
    doc.insertText(line, off, first);
    doc.insertLines(line + 1, std::vector<std::string_view>(pieces.begin() + 1, pieces.end() - 1));
    const std::int64_t last = line + static_cast<std::int64_t>(pieces.size()) - 1;
    doc.insertText(last, 0, pieces.back());
    return Pos{last, static_cast<std::int64_t>(pieces.back().size()) + 1};
}

bool deleteSelection(const EditContext& c) {
    Document& doc = c.doc;
    Cursor& cur = c.cur;
    if (!cur.hasSelection()) return false;
    if (doc.count() == 0) {
        cur.collapseTo(Pos{1, 1});
        return false;
    }
    const SelBounds b = selBounds(doc, cur);
    // Held blanks inside the removed text go with it.
    if (cur.heldLine() >= b.from.line && cur.heldLine() <= b.to.line) {
        // Held blanks stand after the stored text, so they survive only a one-line normal
        // selection that ends within it. This is tested before the removal changes the line's
        // size.
        const bool insideStored = b.from.line == b.to.line && cur.shape() == SelMode::Normal &&
                                  static_cast<std::size_t>(b.to.col - 1) <= doc.text(b.to.line).size();
        if (!insideStored) cur.dropHeld();
    }
    switch (cur.shape()) {
        case SelMode::Normal:
            deleteRange(doc, b.from, b.to);
            cur.collapseTo(clampPos(doc, b.from));
            // Removing "cd" from "ab cd" leaves a blank at the end, which must now be held.
            trimLine(c, cur.caret().line);
            break;
        case SelMode::Column: {
            const std::int64_t last = std::min(b.to.line, doc.count());
            for (std::int64_t l = b.from.line; l <= last; ++l) {
                auto [b0, b1] = columnBytes(doc, l, b.leftCell, b.rightCell);
                if (b1 > b0) doc.removeText(l, b0, b1 - b0);
            }
            const std::int64_t line = cur.caret().line;
            // The caret is placed before the trimming, since trimLine holds blanks for the caret's
            // line only and drops those of the others.
            cur.moveTo(clampPos(doc, Pos{line, colOfCell(doc, line, b.leftCell)}));
            for (std::int64_t l = b.from.line; l <= last; ++l) trimLine(c, l);
            break;
        }
        case SelMode::Line: {
            const std::int64_t last = std::min(b.to.line, doc.count());
            doc.removeLines(b.from.line, last - b.from.line + 1);
            cur.collapseTo(clampPos(doc, Pos{b.from.line, 1}));
            break;
        }
    }
    cur.setShape(cur.mode());
    return true;
}

void trimLine(const EditContext& c, std::int64_t line) {
    if (line < 1 || line > c.doc.count()) return;
    std::string_view t = c.doc.text(line);
    const std::size_t end = text::trailingBlanksStart(t);
    if (end == t.size()) return;
    // Copied because t views the document's text, which the removal changes.
    std::string blanks(t.substr(end));
    c.doc.removeText(line, end, blanks.size());
    // These stood left of any blanks already held, so they go in front.
    if (line == c.cur.caret().line) c.cur.holdFront(blanks);
}

void typeAt(const EditContext& c, std::string_view s, bool trimAfter) {
    if (s.empty()) return;
    Document& doc = c.doc;
    Cursor& cur = c.cur;
    doc.ensureLine();
    const Pos at = cur.caret();
    const auto len = static_cast<std::int64_t>(doc.text(at.line).size());
    // Zero at the stored end, positive past it, negative inside the text. With 3 stored bytes,
    // caret column 6 and 4 held blanks, it is 2: two blanks become fill and two stay in restHeld.
    const std::int64_t beyond = at.col - 1 - len;
    // Held blanks before the caret fill the gap up to it; those after it stay held after the text.
    std::string fill, restHeld = cur.takeHeld(at.line);
    if (beyond >= 0) {
        const std::size_t k = std::min<std::size_t>(restHeld.size(), static_cast<std::size_t>(beyond));
        fill = restHeld.substr(0, k);
        restHeld.erase(0, k);
    }
    if (beyond > static_cast<std::int64_t>(fill.size()))
        fill.append(static_cast<std::size_t>(beyond) - fill.size(), ' ');
    if (beyond >= 0 && !text::hasLineBreak(s) && text::isBlankText(s) && trimAfter) {
        // Blanks at the end of the line stay out of the stored text.
        cur.holdBack(fill + std::string(s) + restHeld);
        trimLine(c, at.line);  // blanks the stored text ends in join the held ones
        // len was measured before the trim, which only moved blanks from stored to held, so the
        // column still counts them.
        cur.collapseTo(Pos{at.line, len + static_cast<std::int64_t>(fill.size() + s.size()) + 1});
        return;
    }
    // The fill already covers the gap, so the insertion starts no further than the stored end; at
    // the caret's own column insertTextAt would pad a second time.
    const Pos end = insertTextAt(doc, Pos{at.line, std::min(at.col, len + 1)}, fill + std::string(s));
    cur.collapseTo(end);
    if (trimAfter && text::isBlank(s.back())) trimLine(c, end.line);
    cur.holdBack(restHeld);
}

}  // namespace zelkon::editor
