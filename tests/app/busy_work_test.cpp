// A long command on the main window: busy pointer, events with the user's input kept out, the progress
// window past its time, and Escape or "Zrušit" taking the work back without a word.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <string>

#include "editor/core/editor.h"
#include "editor/view/busy_work.h"
#include "window_fixture.h"

namespace {

using zelkon::editor::Editor;
using zelkon::editor::Pos;
using zelkon::view::BusyTimes;
using zelkon::view::BusyWork;
using zelkon::view::SetBusyTimesForTesting;

// About 4 MB: several ticks of the replace-all.
std::string bigText() {
    std::string t;
    for (int i = 0; i < (4 << 20) / 32; ++i) t += "the quick brown fox jumps over\r\n";
    return t;
}

class BusyWorkTest : public zelkon::testing::ProgramWindowTest {
  protected:
    void TearDown() override {
        SetBusyTimesForTesting({});
        ProgramWindowTest::TearDown();
    }
};

enum class CallOff { No, Escape, Zrusit };

struct Case {
    const char* name;
    int windowAfterMs;  // the progress window's time: 0 is at the first tick, INT_MAX never
    CallOff callOff;
};

// What the window showed at the first round of events during the work.
struct Seen {
    bool fired = false;
    bool busyPointer = false;
    bool progressWindow = false;
    QString label;
    QString button;
};

TEST_F(BusyWorkTest, LongReplaceAllShowsItselfAndTakesCancel) {
    const Case cases[] = {
        {"ends before the progress window's time", INT_MAX, CallOff::No},
        {"runs past the progress window's time", 0, CallOff::No},
        {"Escape", 0, CallOff::Escape},
        {"Zrušit", 0, CallOff::Zrusit},
    };
    const std::string text = bigText();
    std::string replaced = text;
    std::replace(replaced.begin(), replaced.end(), 'e', 'E');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Events at every tick, so that the test waits for nothing.
        SetBusyTimesForTesting(BusyTimes{0, 0, c.windowAfterMs});
        TForm1& form = createForm();
        Editor& e = editorOf(form);
        e.setText(text);
        e.setCaret(Pos{3, 5});
        form.EditSearch->SetText("e");
        form.EditReplace->SetText("E");

        Seen seen;
        QTimer::singleShot(0, &form, [&] {
            seen.fired = true;
            const QCursor* pointer = QGuiApplication::overrideCursor();
            seen.busyPointer = pointer && pointer->shape() == Qt::WaitCursor;
            QProgressDialog* w = BusyWork::progressWindowForTesting();
            seen.progressWindow = w && w->isVisible();
            // Typed and clicked during the work: none of it may reach the document or start a command.
            QTest::keyClick(form.SynEdit1, Qt::Key_X);
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            if (w) {
                seen.label = w->labelText();
                if (auto* b = w->findChild<QPushButton*>()) seen.button = b->text();
            }
            if (c.callOff == CallOff::Escape) QTest::keyClick(form.SynEdit1, Qt::Key_Escape);
            if (c.callOff == CallOff::Zrusit && w)
                QTest::mouseClick(w->findChild<QPushButton*>(), Qt::LeftButton);
        });
        form.Button1->click();
        QCoreApplication::processEvents();

        EXPECT_TRUE(seen.fired) << "no events went through during the work";
        EXPECT_TRUE(seen.busyPointer);
        EXPECT_EQ(seen.progressWindow, c.windowAfterMs == 0);
        if (seen.progressWindow) {
            EXPECT_EQ(seen.label, QStringLiteral("Nahrazuji…"));
            EXPECT_EQ(seen.button, QStringLiteral("Zrušit"));
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer is back";
        EXPECT_EQ(BusyWork::progressWindowForTesting(), nullptr) << "the progress window is gone";
        if (c.callOff == CallOff::No) {
            EXPECT_TRUE(e.text() == replaced) << "the replace-all ran once and nothing else";
            EXPECT_TRUE(e.canUndo());
        } else {
            EXPECT_TRUE(e.text() == text) << "taken back";
            EXPECT_EQ(e.caret(), (Pos{3, 5}));
            EXPECT_FALSE(e.canUndo());
        }
        form.close();
    }
}

}  // namespace
