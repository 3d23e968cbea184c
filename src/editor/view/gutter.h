// The left gutter: marks, line numbers, change bars, separator and fold column, each its own class.
#pragma once

#include <QColor>
#include <QFont>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/core/types.h"

class QPainter;
class QRect;

namespace zelkon::view {

// What the columns need to size and draw themselves.
struct GutterContext {
    int cellWidth = 8;
    int lineHeight = 15;
    int ascent = 12;
    std::int64_t lineCount = 0;
    QColor face;  // the gutter background (button face)
    QColor text;  // line numbers
    QFont font;
};

// Colours of the change bars, as 0x00BBGGRR values.
inline constexpr editor::Colour kModifiedColour = 59900;          // $00E9FC
inline constexpr editor::Colour kSavedColour = 0x008000;          // clGreen
inline constexpr editor::Colour kSeparatorLineColour = 0x808080;  // clGray

QColor toQColor(editor::Colour c);

class GutterColumn {
  public:
    virtual ~GutterColumn() = default;
    virtual int width(const GutterContext& ctx) const = 0;
    // Whole column height, before the rows.
    virtual void paintBackground(QPainter& p, const QRect& column, const GutterContext& ctx) const;
    // One row; line is 1-based and 0 below the last line.
    virtual void paintRow(QPainter&, const QRect&, std::int64_t /*line*/, editor::ChangeState,
                          const GutterContext&) const {}
};

class GutterMarks : public GutterColumn {
  public:
    int width(const GutterContext&) const override { return 22 + 2; }
};

class GutterLineNumbers : public GutterColumn {
  public:
    static int digits(std::int64_t lineCount);
    int width(const GutterContext& ctx) const override;
    void paintRow(QPainter& p, const QRect& r, std::int64_t line, editor::ChangeState,
                  const GutterContext& ctx) const override;
};

class GutterChanges : public GutterColumn {
  public:
    int width(const GutterContext&) const override { return 4; }
    void paintRow(QPainter& p, const QRect& r, std::int64_t line, editor::ChangeState s,
                  const GutterContext& ctx) const override;
    editor::Colour modifiedColour = kModifiedColour;
    editor::Colour savedColour = kSavedColour;
};

class GutterSeparator : public GutterColumn {
  public:
    int width(const GutterContext&) const override { return 2; }
    void paintBackground(QPainter& p, const QRect& column, const GutterContext& ctx) const override;
};

class GutterCodeFolding : public GutterColumn {
  public:
    int width(const GutterContext& ctx) const override;
};

class Gutter {
  public:
    Gutter();
    // Recomputes every column's width; returns true when the gutter's width changed.
    bool relayout(const GutterContext& ctx);
    int width() const { return width_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    int columnLeft(int i) const { return lefts_[static_cast<std::size_t>(i)]; }
    int columnWidth(int i) const { return widths_[static_cast<std::size_t>(i)]; }
    GutterChanges& changes() { return *changes_; }

    // Paints rows [firstRow, lastRow] of a view whose row 0 shows line topLine; state(line) gives each
    // line's change state.
    template <typename StateOf>
    void paint(QPainter& p, int height, std::int64_t topLine, int firstRow, int lastRow,
               const GutterContext& ctx, StateOf&& state) const;

  private:
    void paintColumnsBackground(QPainter& p, int height, const GutterContext& ctx) const;
    void paintRow(QPainter& p, int row, std::int64_t line, editor::ChangeState s,
                  const GutterContext& ctx) const;

    std::vector<std::unique_ptr<GutterColumn>> columns_;
    GutterChanges* changes_ = nullptr;
    std::vector<int> lefts_, widths_;
    int width_ = 0;
};

template <typename StateOf>
void Gutter::paint(QPainter& p, int height, std::int64_t topLine, int firstRow, int lastRow,
                   const GutterContext& ctx, StateOf&& state) const {
    paintColumnsBackground(p, height, ctx);
    for (int row = std::max(0, firstRow); row <= lastRow; ++row) {
        std::int64_t line = topLine + row;
        if (line > ctx.lineCount) break;
        paintRow(p, row, line, state(line), ctx);
    }
}

}  // namespace zelkon::view
