/*
 * Draws the visible part of the editor's text on a grid of fixed-size cells. paint clears the
 * clip, calls paintRow for the rows it touches, then adds the right margin line and the caret on
 * top. A row is drawn in layers: search highlights, selection, then characters. Characters pass
 * through a cluster, which gathers a base with its combining marks, and a batch, which gathers
 * glyphs of one colour and weight; both have to be emptied at the end of the row. setFont supplies
 * the metrics and glyph tables that painting relies on.
 */
#include "editor/view/renderer.h"

#include <QFontMetrics>
#include <QGlyphRun>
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

// Collects once per paint what all rows share. Anchor and caret may lie in either order, so they
// are sorted here; a column selection also sorts its two cells separately, since the upper end can
// be the one further right.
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

// Glyphs of one colour and weight, each at the x of its own cell, drawn with one call.
struct GlyphBatch {
    QVector<quint32> indexes;
    QVector<QPointF> positions;
    QColor colour;
    bool bold = false;
};

// A character and the combining marks after it, waiting to be drawn on its cell.
struct Cluster {
    bool open = false;
    char32_t base = 0;
    QString marks;  // the combining marks after the base, if any
    int x = 0;
    QColor colour;
    bool bold = false;
};

}  // namespace

void Renderer::setFont(const QFont& font) {
    font_ = font;
    bold_ = font;
    bold_.setBold(true);
    QFontMetrics fm(font_);
    // The advance of M sets the cell for every character. The minimum of 1 matters because
    // painting divides by both cell width and line height.
    metrics_.cellWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
    metrics_.lineHeight = std::max(1, fm.height());
    metrics_.ascent = fm.ascent();
    hex_ = font;
    hex_.setPixelSize(std::max(6, metrics_.lineHeight * 3 / 5));
    for (auto [face, f] : {std::pair{&plain_, &font_}, std::pair{&boldFace_, &bold_}}) {
        face->raw = QRawFont::fromFont(*f);
        // Looks up printable ASCII in advance, so paintRow needs no font query for it: the space
        // goes to slot 0 and '~' to slot 94.
        for (int c = 0x20; c < 0x7F; ++c) {
            const QChar ch(c);
            quint32 index = 0;
            int n = 1;
            if (face->raw.isValid() && face->raw.glyphIndexesForChars(&ch, 1, &index, &n) && n == 1)
                face->ascii[static_cast<std::size_t>(c - 0x20)] = index;
        }
    }
}

// The views point into the editor's own storage, which is also what lets LineGeometry recognise a
// stored line by address; use the result before the text changes.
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
    // A small update repaints only the rows it touches: a clip from 30 to 59 below the area's top
    // with 15-pixel lines gives rows 2 and 3.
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
                // Difference with white inverts the pixels already drawn, so the character under a
                // full-cell caret stays readable; this needs the text to be painted first.
                p.setCompositionMode(QPainter::CompositionMode_Difference);
                p.fillRect(caret, Qt::white);
            }
        }
    }
    p.restore();
}

// Empty when the caret is outside the text area. With column 11, left cell 4 and 8-pixel cells on
// a line of one-cell characters, x is (10 - 4) * 8 = 48 from the area's left.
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
    // One cell for the part cut off at the right edge and one to spare: 805 pixels at 8 per cell
    // give left + 102.
    const std::int64_t visibleEnd = left + area.width() / cw + 2;
    const DisplayLine l = displayLine(ed, n);
    const auto textSize = static_cast<std::int64_t>(l.text.size());
    auto xOf = [&](std::int64_t cell) { return area.left() + static_cast<int>((cell - left) * cw); };
    auto fillCells = [&](std::int64_t from, std::int64_t to, const QColor& c) {
        // Trims to about the visible cells before multiplying, so the pixel width fits an int even
        // when a range spans millions of cells.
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
            // A match over several lines is cut to this row: it starts at 0 on rows after its
            // first and runs to the end of the stored text on rows before its last.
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

    const int baseline = y + metrics_.ascent;
    GlyphBatch batch;
    // Draws the collected glyphs in one call. A run has one font and one pen, so this must happen
    // before either changes, and before anything is drawn directly if the drawing order is to
    // hold.
    auto flush = [&] {
        if (batch.indexes.isEmpty()) return;
        QGlyphRun glyphs;
        glyphs.setRawFont(batch.bold ? boldFace_.raw : plain_.raw);
        glyphs.setGlyphIndexes(batch.indexes);
        glyphs.setPositions(batch.positions);
        p.setPen(batch.colour);
        p.drawGlyphRun(QPointF(0, 0), glyphs);
        batch.indexes.clear();
        batch.positions.clear();
    };
    // The font's own glyph for a character, 0 when it has none (the character then comes from a
    // fallback font).
    auto glyphIndex = [&](const Face& face, char32_t cp) -> quint32 {
        if (cp >= 0x20 && cp < 0x7F) return face.ascii[cp - 0x20];
        if (!face.raw.isValid()) return 0;
        const QString s = QString::fromUcs4(&cp, 1);
        // Two slots, because a character above U+FFFF takes two UTF-16 units; exactly one glyph
        // has to come back, or the fallback font is used.
        quint32 index[2] = {0, 0};
        int n = 2;
        if (!face.raw.glyphIndexesForChars(s.constData(), static_cast<int>(s.size()), index, &n) || n != 1)
            return 0;
        return index[0];
    };
    Cluster cluster;
    // Moves the waiting cluster into the batch, or draws it directly when the font lacks it. It
    // can't run as soon as a base is read, since marks may still follow.
    auto place = [&] {
        if (!cluster.open) return;
        cluster.open = false;
        const Face& face = cluster.bold ? boldFace_ : plain_;
        QString text;
        quint32 index = 0;
        if (cluster.marks.isEmpty()) {
            index = glyphIndex(face, cluster.base);
        } else {
            // A base with marks that compose into one character of the font is drawn as that character.
            text = (QString::fromUcs4(&cluster.base, 1) + cluster.marks)
                       .normalized(QString::NormalizationForm_C);
            const QList<uint> cps = text.toUcs4();
            // e followed by U+0301 becomes the one character U+00E9; a sequence that doesn't
            // compose stays longer, keeps index 0 and goes to drawText.
            if (cps.size() == 1) index = glyphIndex(face, cps.front());
        }
        if (index != 0) {
            if (!batch.indexes.isEmpty() && (batch.colour != cluster.colour || batch.bold != cluster.bold))
                flush();
            batch.colour = cluster.colour;
            batch.bold = cluster.bold;
            batch.indexes.push_back(index);
            batch.positions.push_back(QPointF(cluster.x, baseline));
            return;
        }
        // Not in the font: the platform's fallback draws it, still starting at its own cell.
        flush();
        if (text.isEmpty()) text = QString::fromUcs4(&cluster.base, 1);
        p.setFont(cluster.bold ? bold_ : font_);
        p.setPen(cluster.colour);
        p.drawText(cluster.x, baseline, text);
    };

    // Starts close to the left edge on a long stored line and at byte 0 otherwise; b and c then
    // move on together.
    auto [b, c] = geo.boundaryBefore(l, left);
    const std::int64_t total = l.size();
    while (b < total && c < visibleEnd) {
        const Glyph g = b < textSize ? editor::glyphAt(l.text, static_cast<std::size_t>(b), c)
                                     : editor::glyphAt(l.held, static_cast<std::size_t>(b - textSize), c);
        // At least one byte, so the loop always moves forward.
        const int step = std::max(1, g.bytes);
        // The test is strict, so a glyph ending right at the left edge is still drawn and any
        // overhang into view is kept. With left 10 and one-cell glyphs, the one at cell 8 is
        // skipped and the one at cell 9 is not.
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
                place();
                break;
            case Glyph::Kind::Combining:
                if (cluster.open) {
                    cluster.marks += QString::fromUcs4(&g.cp, 1);
                } else {
                    // A mark with no base of its own on screen: drawn on its own at its place.
                    cluster = Cluster{true, g.cp, QString(), x, colour, bold};
                }
                break;
            case Glyph::Kind::Hex: {
                place();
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
            case Glyph::Kind::Text:
                place();
                // Colour and weight are fixed here by the base, so marks that follow it take them
                // over.
                cluster = Cluster{true, g.cp, QString(), x, colour, bold};
                break;
        }
        b += step;
        c += g.cells;
    }
    // The last character is still waiting in the cluster, and place may only add it to the batch,
    // so flush comes second.
    place();
    flush();
}

}  // namespace zelkon::view
