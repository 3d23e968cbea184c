// Paints the text area: text, search highlight, selection, bracket pair, held blanks, right edge, caret.
// Its cost is the rows and cells on screen, whatever the document's size.
#pragma once

#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QRect>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "editor/core/editor.h"
#include "editor/view/line_geometry.h"

class QPainter;

namespace zelkon::view {

struct FontMetrics {
    int cellWidth = 8;
    int lineHeight = 15;
    int ascent = 12;
};

// Everything a paint needs besides the editor itself.
struct RenderInput {
    QRect textArea;              // in viewport coordinates; rows start at its top
    QColor selectionBackground;  // the palette's Highlight
    QColor selectionForeground;  // the palette's HighlightedText
    editor::Colour highlightBackground = editor::kNoColour;
    editor::Colour highlightForeground = editor::kNoColour;
    const std::vector<editor::Match>* matches = nullptr;  // occurrences on the rows drawn, sorted
    std::optional<std::pair<editor::Pos, editor::Pos>> brackets;
    bool caretShown = false;
    int rightEdgeColumn = 80;  // the edge is drawn at the left of the column after this many
};

struct SelectionShape;

class Renderer {
  public:
    void setFont(const QFont& font);
    const QFont& font() const { return font_; }
    const FontMetrics& metrics() const { return metrics_; }

    // The displayed form of line n (1-based): stored text plus the blanks held apart on the caret's line.
    static DisplayLine displayLine(const editor::Editor& ed, std::int64_t n);

    void paint(QPainter& p, const QRect& clip, const editor::Editor& ed, LineGeometry& geo,
               const RenderInput& in) const;

    // Caret rectangle in viewport coordinates (empty when the caret is not on screen).
    QRect caretRect(const editor::Editor& ed, LineGeometry& geo, const QRect& textArea) const;

  private:
    void paintRow(QPainter& p, int row, std::int64_t n, const editor::Editor& ed, LineGeometry& geo,
                  const RenderInput& in, const SelectionShape& selection) const;

    // Glyphs of the font itself are placed one by one at their cells (the font's own advance, 7.8 pixels
    // for an 8-pixel cell, never moves them); the ASCII glyph indexes are looked up once per font.
    struct Face {
        QRawFont raw;
        std::array<quint32, 95> ascii{};  // glyph indexes of U+0020..U+007E
    };
    QFont font_, bold_, hex_;
    Face plain_, boldFace_;
    FontMetrics metrics_;
};

}  // namespace zelkon::view
