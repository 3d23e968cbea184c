// A shown editor widget of a fixed size, with helpers to read the pixels it paints.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>

#include "editor/view/synedit.h"

namespace zelkon::view::testing {

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        edit.resize(900, 400);
        edit.show();
        QApplication::processEvents();
        // Without focus there is no caret in the pictures; caret tests give the focus back.
        edit.clearFocus();
        QApplication::processEvents();
    }

    void setText(const std::string& text) {
        edit.SetText(text);
        QApplication::processEvents();
    }

    // Marks a line's change state directly, as edits and saves would.
    void mark(std::int64_t line, editor::ChangeState s) {
        const_cast<editor::LineStore&>(edit.editor().lines()).setState(line - 1, s);
        edit.viewport()->update();
    }

    QImage grab() { return edit.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    int cellW() const { return edit.metrics().cellWidth; }
    int lineH() const { return edit.metrics().lineHeight; }
    int textLeft() const { return edit.gutter().width(); }

    // Rectangle of cells [cell, cell + n) on row (0-based, from the top of the view).
    QRect cells(int row, int cell, int n = 1) const {
        return QRect(textLeft() + cell * cellW(), row * lineH(), n * cellW(), lineH());
    }

    // Both counters look only at the part of the rectangle inside the picture.
    static int countPixels(const QImage& img, QRect r, QRgb rgb) {
        r = r.intersected(img.rect());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) ++n;
        return n;
    }
    // Pixels that are clearly ink (dark) in a rectangle.
    static int countDark(const QImage& img, QRect r) {
        r = r.intersected(img.rect());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(img.pixel(x, y)) < 128) ++n;
        return n;
    }

    TSynEdit edit;
};

}  // namespace zelkon::view::testing
