// Shows a top-level widget as the active window and waits until it is, so that keys reach it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace zelkon::testing {

inline void showActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

}  // namespace zelkon::testing
