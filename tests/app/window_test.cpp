// The main window as built from its form description: construction order, layout at 96 DPI and at a
// density factor of 2, anchors on resize, tab order and focus, menus, key preview, the search box's change
// event and the ways out of the program.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/unit1.h"
#include "child_process.h"
#include "editor/view/synedit.h"
#include "platform/virtual_keys.h"
#include "scratch_files.h"
#include "toolkit/application.h"
#include "toolkit/sysutils.h"
#include "window_fixture.h"

using namespace zelkon::toolkit;

namespace {

// TForm1 with some handlers wrapped, so a test sees when and how they run.
class ProbeForm1 : public TForm1 {
  public:
    // Each wrapper records first and then calls the TForm1 handler of the same name, so the form
    // still behaves as it does without the probe.
    ProbeForm1() {
        RegisterHandler(QStringLiteral("FormCreate"), [this](QObject* sender) {
            // Taken before FormCreate runs, so these are the values that handler finds on entry,
            // not what it leaves behind.
            formAtCreate = Form1;
            clientAtCreate = ClientArea()->size();
            editorAtCreate = SynEdit1->geometry();
            FormCreate(sender);
        });
        RegisterHandler(QStringLiteral("EditSearchChange"), [this](QObject* sender) {
            ++searchChanges;
            EditSearchChange(sender);
        });
        RegisterKeyHandler(QStringLiteral("FormKeyDown"),
                           [this](QObject* sender, std::uint16_t& key, TShiftState shift) {
                               // The code is copied before FormKeyDown, which gets the key by
                               // reference and could change it. The text stored with it shows
                               // whether the search box had already taken the key.
                               keys.emplace_back(key, EditSearch->text());
                               FormKeyDown(sender, key, shift);
                           });
    }
    // Stays null unless the wrapped FormCreate runs, so comparing it with a live Form1 also proves
    // that the handler was called.
    TForm1* formAtCreate = nullptr;
    QSize clientAtCreate;
    QRect editorAtCreate;
    int searchChanges = 0;
    std::vector<std::pair<std::uint16_t, QString>> keys;
};

// Fixture that starts the program anew for each test. The window is not activated by SetUp: tests
// that need focus or a settled layout call showActive() first.
class Window : public zelkon::testing::ProgramWindowTest {
  protected:
    void SetUp() override { probe = &startProgram<ProbeForm1>(); }
    // Hides the base function of the same name, so the call has to be qualified: an unqualified
    // showActive(Form1) would find only this version without parameters and not compile.
    void showActive() { ProgramWindowTest::showActive(Form1); }
    // Runs the message loop with `action` as its first message; false if the loop had to be stopped.
    bool runWith(const std::function<void()>& action) { return runLoopWith(Form1, action); }

    // Not owned. It has to be set again whenever a test starts the program a second time, or it
    // would still point at the earlier form.
    ProbeForm1* probe = nullptr;
};

// The name is the key for FindComponent, so it has to match the component's name exactly.
struct ControlRect {
    const char* name;
    QRect rect;
};

// Each control's rectangle at 96 DPI; the label's width follows its caption, so it is checked apart.
const ControlRect kDesignRects[] = {
    {"SynEdit1", QRect(24, 0, 616, 544)},
    {"EditSearch", QRect(8, 552, 160, 23)},
    {"EditReplace", QRect(200, 552, 160, 23)},
    {"Button1", QRect(368, 550, 75, 25)},
};

// Works without showing the window: the probe filled its fields while startProgram built the form.
TEST_F(Window, ConstructionAssignsForm1FirstAndCreateSeesTheUnscaledLayout) {
    EXPECT_EQ(probe->formAtCreate, Form1);
    EXPECT_EQ(probe->clientAtCreate, QSize(618, 581));
    EXPECT_EQ(probe->editorAtCreate, QRect(24, 0, 616, 544));
    EXPECT_EQ(Application->MainForm(), Form1);
    // The stored line "SynEdit1" is gone before the window shows.
    EXPECT_EQ(Form1->SynEdit1->Lines().Count(), 0);
    EXPECT_EQ(Form1->SynEdit1->Text(), "");
}

TEST_F(Window, StartsAsDescribed) {
    showActive();
    EXPECT_EQ(Form1->Caption(), QStringLiteral("zelkon"));
    EXPECT_EQ(Form1->pos(), QPoint(546, 95));
    EXPECT_EQ(Form1->ClientArea()->size(), QSize(618, 581));
    // The client area begins directly below the menu bar, so its height of 581 does not include
    // the bar.
    EXPECT_EQ(Form1->ClientArea()->mapTo(Form1, QPoint(0, 0)).y(), Form1->menuBar()->height());
    for (const auto& [name, rect] : kDesignRects) {
        // The cast gives null both for an unknown name and for a component that is no widget; the
        // assertion then ends the test before the pointer is used.
        auto* widget = qobject_cast<QWidget*>(Form1->FindComponent(QString::fromLatin1(name)));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->geometry(), rect) << name;
    }
    EXPECT_EQ(Form1->Label1->x(), 560);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so 1 is added to get
    // the edge below it.
    EXPECT_EQ(Form1->Label1->geometry().bottom() + 1, 567);
    EXPECT_EQ(Form1->Label1->text(), QStringLiteral("ver. 3.02"));
    EXPECT_EQ(Form1->Button1->text(), QStringLiteral("Nahradit"));
    EXPECT_FALSE(Form1->Button1->isDefault() || Form1->Button1->autoDefault());
    EXPECT_TRUE(Form1->EditSearch->text().isEmpty());
    EXPECT_TRUE(Form1->EditReplace->text().isEmpty());
    EXPECT_TRUE(Form1->KeyPreview);
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(64, 64)));
    EXPECT_NE(Form1->OpenDialog1, nullptr);
    EXPECT_NE(Form1->SaveDialog1, nullptr);
}

TEST_F(Window, ScreenReadersHearWhichBoxIsWhich) {
    showActive();
    const std::pair<QWidget*, QString> named[] = {
        {Form1->SynEdit1, QStringLiteral("Text dokumentu")},
        {Form1->EditSearch, QStringLiteral("Hledaný text")},
        {Form1->EditReplace, QStringLiteral("Nahradit za")},
    };
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(a, nullptr);
        // The name and the contents reach a screen reader by separate ways: the name as text of
        // the interface, the contents through its text interface. Both have to be there.
        EXPECT_EQ(a->text(QAccessible::Name), name);
        EXPECT_NE(a->textInterface(), nullptr) << name.toStdString();
    }
    // Names only: what the boxes show stays empty.
    EXPECT_TRUE(Form1->EditSearch->text().isEmpty());
    EXPECT_TRUE(Form1->EditReplace->text().isEmpty());
}

TEST_F(Window, TabOrderAndFocusStartAtTheEditor) {
    showActive();
    // The whole list is compared, so an extra entry, such as the label, fails as well as a wrong
    // order.
    EXPECT_EQ(Form1->TabOrderList(), (std::vector<QWidget*>{Form1->SynEdit1, Form1->EditSearch,
                                                            Form1->EditReplace, Form1->Button1}));
    EXPECT_EQ(QApplication::focusWidget(), Form1->SynEdit1);
    EXPECT_EQ(Form1->Label1->focusPolicy(), Qt::NoFocus);
    Form1->EditSearch->setFocus();
    // The walk starts at the search box, so it says nothing about what Tab does inside the editor.
    QTest::keyClick(Form1->EditSearch, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->EditReplace);
    QTest::keyClick(Form1->EditReplace, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
}

TEST_F(Window, ResizingGrowsTheEditorAndKeepsTheBottomRowAtTheBottom) {
    showActive();
    const QSize start = Form1->size();
    // Each delta is added to the starting size, not to the size before. The zero delta after a
    // growth therefore checks that the layout returns exactly, and the negative one that it also
    // shrinks.
    for (const QSize delta : {QSize(100, 50), QSize(0, 0), QSize(-120, -80), QSize(333, 17)}) {
        Form1->resize(start + delta);
        const int dw = delta.width(), dh = delta.height();
        // The rectangles below are worked out from the client area, so the test stops if that does
        // not follow the window pixel for pixel.
        ASSERT_EQ(Form1->ClientArea()->size(), QSize(618 + dw, 581 + dh));
        EXPECT_EQ(Form1->SynEdit1->geometry(), QRect(24, 0, 616 + dw, 544 + dh)) << dw << "," << dh;
        // The editor's rightmost 22 pixels, its vertical scroll bar, stay outside the client area.
        EXPECT_EQ(Form1->SynEdit1->geometry().right() + 1 - Form1->ClientArea()->width(), 22);
        // The row moves by the change in height only. For the delta (-120, -80) the boxes go to y
        // = 472 and keep their x and size, while the editor becomes 496 by 464.
        EXPECT_EQ(Form1->EditSearch->geometry(), QRect(8, 552 + dh, 160, 23));
        EXPECT_EQ(Form1->EditReplace->geometry(), QRect(200, 552 + dh, 160, 23));
        EXPECT_EQ(Form1->Button1->geometry(), QRect(368, 550 + dh, 75, 25));
        EXPECT_EQ(Form1->Label1->x(), 560);
        EXPECT_EQ(Form1->Label1->geometry().bottom() + 1, 567 + dh);
    }
}

TEST_F(Window, MenusHoldTheirItemsWithCaptionsAsTheyStand) {
    const QList<QAction*> bar = Form1->menuBar()->actions();
    ASSERT_EQ(bar.size(), 2);
    // Compares pointers, not captions: the bar has to hold the very action that the menu item
    // hands out.
    EXPECT_EQ(bar[0], Form1->MenuItem1->Action());
    EXPECT_EQ(bar[1], Form1->MenuItem6->Action());
    EXPECT_EQ(bar[0]->text(), QStringLiteral("Soubor"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("Upravit"));

    const QList<QAction*> file = Form1->MenuItem1->Menu()->actions();
    const QList<QAction*> edit = Form1->MenuItem6->Menu()->actions();
    // The loop below indexes both lists by these sizes, so a wrong count has to end the test here.
    ASSERT_EQ(file.size(), 5);
    ASSERT_EQ(edit.size(), 2);
    // The order matters: entries 0 to 4 are matched with the first menu and 5 to 6 with the
    // second, so entry 5 is compared with edit[0].
    const std::pair<TMenuItem*, QString> expected[] = {
        {Form1->MenuItem3, QStringLiteral("Otevřít")},
        {Form1->MenuItem4, QStringLiteral("Uložit               Ctrl+S")},
        {Form1->MenuItem5, QStringLiteral("Uložit jako")},
        {Form1->Separator1, QString()},
        {Form1->MenuItem2, QStringLiteral("Ukončit")},
        {Form1->MenuItem7, QStringLiteral("Najít")},
        {Form1->MenuItem8, QStringLiteral("Odstraň diakritiku CZ")},
    };
    for (int i = 0; i < 7; ++i) {
        QAction* action = i < 5 ? file[i] : edit[i - 5];
        EXPECT_EQ(action, expected[i].first->Action()) << i;
        EXPECT_EQ(action->text(), expected[i].second) << i;
        // "Ctrl+S" is only part of the caption. A real shortcut on the action could take the key
        // before the window's key handler sees it.
        EXPECT_TRUE(action->shortcut().isEmpty()) << i;
    }
    // Counts the blanks in the test's own literal, so squeezing them in the menu and the test
    // alike is still noticed.
    EXPECT_EQ(QStringLiteral("Uložit               Ctrl+S").count(QLatin1Char(' ')), 15);
    EXPECT_TRUE(Form1->Separator1->Action()->isSeparator());
}

TEST_F(Window, SearchBoxChangeRunsItsHandlerOncePerChange) {
    showActive();
    EXPECT_EQ(probe->searchChanges, 0);  // not while building
    Form1->EditSearch->setFocus();
    QTest::keyClicks(Form1->EditSearch, "abc");
    // keyClicks sends one key per character, so three letters make three changes; the Backspace
    // below makes the fourth.
    EXPECT_EQ(probe->searchChanges, 3);
    QTest::keyClick(Form1->EditSearch, Qt::Key_Backspace);
    EXPECT_EQ(probe->searchChanges, 4);
}

TEST_F(Window, KeysReachTheWindowHandlerFirstAndThenTheControl) {
    showActive();
    Form1->EditSearch->setFocus();
    QTest::keyClick(Form1->EditSearch, Qt::Key_X);
    // keyClick sends a press and a release, and only the press may arrive at this handler.
    ASSERT_EQ(probe->keys.size(), 1u);
    // The empty string is the point here: the box had not yet inserted the letter when the
    // window's handler ran.
    EXPECT_EQ(probe->keys[0], std::make_pair(zelkon::platform::vk::X, QString()));
    EXPECT_EQ(Form1->EditSearch->text(), QStringLiteral("x"));
}

TEST_F(Window, CtrlSInTheEditorSavesThroughTheWindow) {
    zelkon::testing::ScratchDir dir;
    const std::string path = dir.file("new.txt");
    // Restart with a command-line file that does not exist yet: the path is kept for Ctrl+S.
    probe = &startProgram<ProbeForm1>({"zelkon", path});
    showActive();
    EXPECT_EQ(Form1->Caption(), QStringLiteral("zelkon"));
    Form1->SynEdit1->setFocus();
    QTest::keyClick(Form1->SynEdit1, Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(probe->keys.empty());
    // Looks at the last key because QTest also sends a press of the Ctrl key itself before the S.
    EXPECT_EQ(probe->keys.back().first, zelkon::platform::vk::S);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Form1->SynEdit1->Text(), "");  // the editor binds nothing to Ctrl+S
}

TEST_F(Window, UkoncitEndsTheLoopWithoutAQuestion) {
    // Text is put in first so that there would be something to ask about on the way out.
    Form1->SynEdit1->SetText("unsaved\r\n");
    // True means that the loop ended by itself; a question box waiting for an answer would keep it
    // from doing so.
    EXPECT_TRUE(runWith([] { Form1->MenuItem2->Action()->trigger(); }));
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Window, ClosingTheWindowEndsTheLoopLikeUkoncit) {
    Form1->SynEdit1->SetText("unsaved\r\n");
    // Takes the other way out, the window's own close, with the same text at stake as in the test
    // above.
    EXPECT_TRUE(runWith([] { Form1->close(); }));
    EXPECT_TRUE(Application->Terminated());
}

// Runs in a child process with QT_SCALE_FACTOR=2: a screen of 192 pixels per inch.
TEST_F(Window, DISABLED_FactorTwoChild) {
    showActive();
    // At any other ratio the doubled numbers below would prove nothing, so the test stops here.
    ASSERT_DOUBLE_EQ(Form1->devicePixelRatioF(), 2.0);
    // Logical geometry keeps the 96-DPI values; device pixels are twice as many.
    const auto device = [](const QRect& r) { return QRect(r.topLeft() * 2, r.size() * 2); };
    // The size of 1 by 1 is only there to form a rectangle for the helper; the position (546, 95)
    // is what gets doubled.
    EXPECT_EQ(device(QRect(Form1->pos(), QSize(1, 1))).topLeft(), QPoint(1092, 190));
    EXPECT_EQ(Form1->ClientArea()->size() * 2, QSize(1236, 1162));
    // grab() returns a pixmap measured in device pixels, so this checks what is really drawn and
    // not just the arithmetic of the line above.
    EXPECT_EQ(Form1->ClientArea()->grab().size(), QSize(1236, 1162));
    const QRect editor = device(Form1->SynEdit1->geometry());
    EXPECT_EQ(editor.topLeft(), QPoint(48, 0));
    // 48 + 1232 - 1236 = 44, twice the 22 logical pixels by which the editor reaches past the
    // client area.
    EXPECT_EQ(editor.x() + editor.width() - 1236, 44);
    // The editor ends at 2 * 544 = 1088, which leaves 74 device pixels, or 37 logical ones, for
    // the bottom row.
    EXPECT_EQ(1162 - (editor.y() + editor.height()), 74);
    EXPECT_EQ(Form1->SynEdit1->grab().size(), QSize(1232, 1088));
    for (const auto& [name, rect] : kDesignRects) {
        auto* widget = qobject_cast<QWidget*>(Form1->FindComponent(QString::fromLatin1(name)));
        EXPECT_EQ(device(widget->geometry()), device(rect)) << name;
    }
}

// Needs a process of its own because Qt reads QT_SCALE_FACTOR when the application object is set
// up, too early for a test already running. The child is picked by its name as a string, so
// renaming that test means changing it here too.
TEST(Density, FactorTwoDoublesTheDeviceLayout) {
    const auto child =
        zelkon::testing::RunChildTest(QStringLiteral("Window.DISABLED_FactorTwoChild"),
                                      {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
    // The exit code has a meaning only if the child came to its end.
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    // GoogleTest also exits with 0 when the filter matches no test, so the output has to show that
    // one test ran and passed.
    EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
}

}  // namespace
