/*
 * Lays the gutter's columns side by side and paints them. The constructor fixes their order,
 * relayout turns their widths into left edges, and painting hands each column its own rectangle,
 * first for the background and then for each row. relayout has to run before painting, since all
 * edges and widths are zero until then.
 */
#include "editor/view/gutter.h"

#include <QPainter>
#include <QRect>
#include <algorithm>

namespace zelkon::view {

// The lowest byte is red: 59900 is 0x00E9FC, which gives red 252, green 233 and blue 0.
QColor toQColor(editor::Colour c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void GutterColumn::paintBackground(QPainter& p, const QRect& column, const GutterContext& ctx) const {
    p.fillRect(column, ctx.face);
}

// 1000 lines give 4. The minimum of 2 keeps the gutter from widening when the tenth line is added.
int GutterLineNumbers::digits(std::int64_t lineCount) {
    int d = 1;
    for (std::int64_t n = lineCount; n >= 10; n /= 10) ++d;
    return std::max(2, d);
}

int GutterLineNumbers::width(const GutterContext& ctx) const {
    return digits(ctx.lineCount) * ctx.cellWidth + 1;
}

void GutterLineNumbers::paintRow(QPainter& p, const QRect& r, std::int64_t line, editor::ChangeState,
                                 const GutterContext& ctx) const {
    // Right-aligned in whole cells, leaving one pixel on the right.
    QString number = QString::number(line);
    // QRect::right() is left + width - 1, so the + 1 gives the true edge. With left 24, width 33
    // and 8-pixel cells, "7" starts at 57 - 1 - 8 = 48.
    int x = r.right() + 1 - 1 - static_cast<int>(number.size()) * ctx.cellWidth;
    p.setFont(ctx.font);
    p.setPen(ctx.text);
    p.drawText(x, r.top() + ctx.ascent, number);
}

void GutterChanges::paintRow(QPainter& p, const QRect& r, std::int64_t, editor::ChangeState s,
                             const GutterContext&) const {
    if (s == editor::ChangeState::Changed) p.fillRect(r, toQColor(modifiedColour));
    if (s == editor::ChangeState::Saved) p.fillRect(r, toQColor(savedColour));
}

void GutterSeparator::paintBackground(QPainter& p, const QRect& column, const GutterContext&) const {
    p.fillRect(column, Qt::white);
    p.fillRect(QRect(column.right(), column.top(), 1, column.height()), toQColor(kSeparatorLineColour));
}

// One less than the line height, held between 5 and 10: 15 gives 10, 8 gives 7, 4 gives 5.
int GutterCodeFolding::width(const GutterContext& ctx) const {
    return std::max(5, std::min(10, ctx.lineHeight - 1));
}

Gutter::Gutter() {
    columns_.push_back(std::make_unique<GutterMarks>());
    columns_.push_back(std::make_unique<GutterLineNumbers>());
    auto changes = std::make_unique<GutterChanges>();
    // Taken before the move; the pointer stays good because moving a unique_ptr leaves the object
    // where it is.
    changes_ = changes.get();
    columns_.push_back(std::move(changes));
    columns_.push_back(std::make_unique<GutterSeparator>());
    columns_.push_back(std::make_unique<GutterCodeFolding>());
    lefts_.resize(columns_.size());
    widths_.resize(columns_.size());
}

bool Gutter::relayout(const GutterContext& ctx) {
    int x = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        lefts_[i] = x;
        widths_[i] = columns_[i]->width(ctx);
        x += widths_[i];
    }
    bool changed = x != width_;
    width_ = x;
    return changed;
}

void Gutter::paintColumnsBackground(QPainter& p, int height, const GutterContext& ctx) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        columns_[i]->paintBackground(p, QRect(lefts_[i], 0, widths_[i], height), ctx);
}

void Gutter::paintRow(QPainter& p, int row, std::int64_t line, editor::ChangeState s,
                      const GutterContext& ctx) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        columns_[i]->paintRow(p, QRect(lefts_[i], row * ctx.lineHeight, widths_[i], ctx.lineHeight), line, s,
                              ctx);
}

}  // namespace zelkon::view
