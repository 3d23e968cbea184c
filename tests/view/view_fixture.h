// A shown editor widget of a fixed size, with helpers to read the pixels it paints.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <vector>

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

    // Gives lines 1, 2, ... these change states the way a user does, keeping their text: an edit that
    // types a letter and takes it back marks a line changed, and a save (markSaved) turns the changed
    // lines into changed-and-saved, so the saved lines are edited and saved first.
    void markLines(const std::vector<editor::ChangeState>& states) {
        editor::Editor& e = edit.editor();
        auto touch = [&](editor::ChangeState wanted) {
            for (std::size_t i = 0; i < states.size(); ++i) {
                if (states[i] != wanted) continue;
                e.setCaret(editor::Pos{static_cast<std::int64_t>(i) + 1, 1});
                e.typeText("x");
                e.execute(editor::Command::ecDeleteLastChar);
            }
        };
        touch(editor::ChangeState::Saved);
        e.markSaved();
        touch(editor::ChangeState::Changed);
        e.setCaret(editor::Pos{1, 1});
        for (std::size_t i = 0; i < states.size(); ++i)
            ASSERT_EQ(e.lines().state(static_cast<std::int64_t>(i)), states[i]) << "line " << i + 1;
        QApplication::processEvents();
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
