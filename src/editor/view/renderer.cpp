#include "editor/view/renderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "editor/core/columns.h"
#include "editor/view/gutter.h"

namespace zelkon::view {

using editor::Glyph;
using editor::Pos;
using editor::SelMode;

constexpr QRgb kRightEdge = 0xC0C0C0;

// Cells [from, to) of one row that the selection covers.
struct CellRange {
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool contains(std::int64_t c) const { return c >= from && c < to; }
};

// The selection's rows and, per shape, how to find the covered cells on a row.
struct SelectionShape {
    bool any = false;
    SelMode shape = SelMode::Normal;
    Pos start, end;     // start <= end
    CellRange columns;  // for a column selection
};

namespace {

SelectionShape selectionOf(const editor::Editor& ed, LineGeometry& geo) {
    SelectionShape s;
    if (!ed.hasSelection()) return s;
    s.any = true;
    s.shape = ed.selectionShape();
    Pos a = ed.anchor(), c = ed.caret();
    s.start = std::min(a, c);
    s.end = std::max(a, c);
    if (s.shape == SelMode::Column) {
        auto cellOf = [&](Pos p) -> std::int64_t {
            if (p.line < 1 || p.line > ed.lineCount()) return p.col - 1;
            return geo.cellOfByte(Renderer::displayLine(ed, p.line), p.col - 1);
        };
        std::int64_t ca = cellOf(a), cc = cellOf(c);
        s.columns = {std::min(ca, cc), std::max(ca, cc)};
    }
    return s;
}

std::optional<CellRange> rowSelection(const SelectionShape& s, const DisplayLine& l, LineGeometry& geo,
                                      std::int64_t visibleEnd) {
    if (!s.any || l.number < s.start.line || l.number > s.end.line) return std::nullopt;
    switch (s.shape) {
        case SelMode::Column:
            return s.columns;
        case SelMode::Line:
            return CellRange{0, visibleEnd};
        case SelMode::Normal:
            break;
    }
    std::int64_t from = l.number == s.start.line ? geo.cellOfByte(l, s.start.col - 1) : 0;
    std::int64_t to = l.number == s.end.line ? geo.cellOfByte(l, s.end.col - 1) : geo.cellOfByte(l, l.size());
    return CellRange{from, to};
}

// A stretch of text drawn with one call: same colour, same weight, cells side by side.
struct Run {
    QString text;
    int x = 0;
    int nextX = 0;
    QColor colour;
    bool bold = false;
    bool open = false;  // more single-cell ASCII may follow
};

}  // namespace

void Renderer::setFont(const QFont& font) {
    font_ = font;
    bold_ = font;
    bold_.setBold(true);
    QFontMetrics fm(font_);
    metrics_.cellWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
    metrics_.lineHeight = std::max(1, fm.height());
    metrics_.ascent = fm.ascent();
    hex_ = font;
    hex_.setPixelSize(std::max(6, metrics_.lineHeight * 3 / 5));
}

DisplayLine Renderer::displayLine(const editor::Editor& ed, std::int64_t n) {
    DisplayLine l;
    l.number = n;
    l.text = ed.lineText(n);
    if (ed.heldBlanksLine() == n) l.held = ed.heldBlanks();
    return l;
}

void Renderer::paint(QPainter& p, const QRect& clip, const editor::Editor& ed, LineGeometry& geo,
                     const RenderInput& in) const {
    const QRect area = in.textArea;
    p.save();
    p.setClipRect(clip.intersected(area));
    p.fillRect(clip.intersected(area), Qt::white);

    const int lh = metrics_.lineHeight;
    const int firstRow = std::max(0, (clip.top() - area.top()) / lh);
    const int lastRow = std::max(0, (clip.bottom() - area.top()) / lh);
    const std::int64_t top = ed.topLine();
    const SelectionShape selection = selectionOf(ed, geo);
    for (int row = firstRow; row <= lastRow; ++row) {
        std::int64_t n = top + row;
        if (n > ed.lineCount()) break;
        paintRow(p, row, n, ed, geo, in, selection);
    }

    // The right margin line, over the text area's full height.
    const int edgeX =
        area.left() + static_cast<int>((in.rightEdgeColumn - ed.leftCell()) * metrics_.cellWidth);
    if (edgeX >= area.left() && edgeX <= area.right())
        p.fillRect(QRect(edgeX, area.top(), 1, area.height()), QColor::fromRgb(kRightEdge));

    if (in.caretShown) {
        QRect caret = caretRect(ed, geo, area);
        if (!caret.isEmpty()) {
            if (ed.insertMode()) {
                p.fillRect(caret, Qt::black);
            } else {
                p.setCompositionMode(QPainter::CompositionMode_Difference);
                p.fillRect(caret, Qt::white);
            }
        }
    }
    p.restore();
}

QRect Renderer::caretRect(const editor::Editor& ed, LineGeometry& geo, const QRect& area) const {
    Pos c = ed.caret();
    std::int64_t row = c.line - ed.topLine();
    if (row < 0 || row * metrics_.lineHeight > area.height()) return {};
    std::int64_t cell = c.col - 1;
    if (c.line >= 1 && c.line <= ed.lineCount()) cell = geo.cellOfByte(displayLine(ed, c.line), c.col - 1);
    std::int64_t dx = (cell - ed.leftCell()) * metrics_.cellWidth;
    if (dx < 0 || dx > area.width()) return {};
    const int x = area.left() + static_cast<int>(dx);
    const int y = area.top() + static_cast<int>(row) * metrics_.lineHeight;
    const int w = ed.insertMode() ? 2 : metrics_.cellWidth;
    return QRect(x, y, w, metrics_.lineHeight);
}

void Renderer::paintRow(QPainter& p, int row, std::int64_t n, const editor::Editor& ed, LineGeometry& geo,
                        const RenderInput& in, const SelectionShape& selection) const {
    const QRect area = in.textArea;
    const int cw = metrics_.cellWidth, lh = metrics_.lineHeight;
    const int y = area.top() + row * lh;
    const std::int64_t left = ed.leftCell();
    const std::int64_t visibleEnd = left + area.width() / cw + 2;
    const DisplayLine l = displayLine(ed, n);
    const auto textSize = static_cast<std::int64_t>(l.text.size());
    auto xOf = [&](std::int64_t cell) { return area.left() + static_cast<int>((cell - left) * cw); };
    auto fillCells = [&](std::int64_t from, std::int64_t to, const QColor& c) {
        from = std::max(from, left - 1);
        to = std::min(to, visibleEnd);
        if (to > from) p.fillRect(QRect(xOf(from), y, static_cast<int>(to - from) * cw, lh), c);
    };

    // Search occurrences on this row, as byte ranges.
    std::vector<std::pair<std::int64_t, std::int64_t>> hits;
    const bool hlBack = in.highlightBackground != editor::kNoColour;
    const bool hlFore = in.highlightForeground != editor::kNoColour;
    if (in.matches && (hlBack || hlFore)) {
        for (const editor::Match& m : *in.matches) {
            if (m.start.line > n || m.end.line < n) continue;
            std::int64_t from = m.start.line == n ? m.start.col - 1 : 0;
            std::int64_t to = m.end.line == n ? m.end.col - 1 : textSize;
            if (to > from) hits.emplace_back(from, to);
        }
    }
    if (hlBack)
        for (auto [from, to] : hits)
            fillCells(geo.cellOfByte(l, from), geo.cellOfByte(l, to), toQColor(in.highlightBackground));

    // The selection's colours win over every other marking.
    const auto sel = rowSelection(selection, l, geo, visibleEnd);
    if (sel) fillCells(sel->from, sel->to, in.selectionBackground);

    auto isHit = [&](std::int64_t b) {
        return std::any_of(hits.begin(), hits.end(), [b](auto r) { return b >= r.first && b < r.second; });
    };
    auto isBracket = [&](std::int64_t b) {
        if (!in.brackets) return false;
        const auto& [a, z] = *in.brackets;
        return (a.line == n && a.col - 1 == b) || (z.line == n && z.col - 1 == b);
    };

    Run run;
    auto flush = [&] {
        if (!run.text.isEmpty()) {
            p.setFont(run.bold ? bold_ : font_);
            p.setPen(run.colour);
            p.drawText(run.x, y + metrics_.ascent, run.text);
        }
        run = Run{};
    };

    auto [b, c] = geo.boundaryBefore(l, left);
    const std::int64_t total = l.size();
    while (b < total && c < visibleEnd) {
        const Glyph g = b < textSize ? editor::glyphAt(l.text, static_cast<std::size_t>(b), c)
                                     : editor::glyphAt(l.held, static_cast<std::size_t>(b - textSize), c);
        const int step = std::max(1, g.bytes);
        if (c + g.cells < left && g.kind != Glyph::Kind::Combining) {
            b += step;
            c += g.cells;
            continue;
        }
        const bool selected = sel && sel->contains(c);
        const QColor colour = selected               ? in.selectionForeground
                              : (hlFore && isHit(b)) ? toQColor(in.highlightForeground)
                                                     : QColor(Qt::black);
        const bool bold = isBracket(b);
        const int x = xOf(c);
        switch (g.kind) {
            case Glyph::Kind::Tab:
                flush();
                break;
            case Glyph::Kind::Combining:
                if (run.text.isEmpty()) {
                    run.x = x;
                    run.colour = colour;
                    run.bold = bold;
                }
                run.text += QString::fromUcs4(&g.cp, 1);
                break;
            case Glyph::Kind::Hex: {
                flush();
                const QRect box(x + 1, y + 1, g.cells * cw - 2, lh - 2);
                p.setPen(colour);
                p.drawRect(box.adjusted(0, 0, -1, -1));
                p.setFont(hex_);
                p.drawText(
                    box, Qt::AlignCenter,
                    QStringLiteral("%1").arg(static_cast<uint>(g.cp), 2, 16, QLatin1Char('0')).toUpper());
                break;
            }
            case Glyph::Kind::Text: {
                const bool ascii = g.cp >= 0x20 && g.cp < 0x7F && g.cells == 1;
                if (!(ascii && run.open && run.nextX == x && run.colour == colour && run.bold == bold)) {
                    flush();
                    run.x = x;
                    run.colour = colour;
                    run.bold = bold;
                }
                run.text += QString::fromUcs4(&g.cp, 1);
                run.nextX = x + g.cells * cw;
                run.open = ascii;
                break;
            }
        }
        b += step;
        c += g.cells;
    }
    flush();
}

}  // namespace zelkon::view
