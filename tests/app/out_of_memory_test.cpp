// A command that runs out of memory: the error dialog names the lack of memory in the system's words,
// OK goes back to the program, and the document is as it was before the command.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <string>

#include "failing_allocation.h"
#include "modal_driver.h"
#include "toolkit/error_trap.h"
#include "window_fixture.h"

namespace {

using zelkon::testing::ModalDriver;
using zelkon::testing::pressButton;

class OutOfMemory : public zelkon::testing::ProgramWindowTest {};

// Undoing the deletion of a 40 MiB line needs the line again; with no block of 16 MiB to be had the undo
// fails, the dialog says so, and after OK the same undo goes through once memory is back.
TEST_F(OutOfMemory, UndoThatFailsShowsTheSystemsTextAndKeepsTheDocument) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    TForm1& form = startProgram();
    showActive(&form);
    zelkon::editor::Editor& e = editorOf(form);
    constexpr std::size_t kLine = std::size_t{40} << 20;
    e.setText(std::string(kLine, 'x'));
    QWidget* editor = form.SynEdit1;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    ASSERT_EQ(e.lineCount(), 1);
    ASSERT_EQ(e.lineText(1), "");

    QString text;
    ModalDriver modals;
    modals.answerMessageBox([&text](QMessageBox* box) {
        zelkon::testing::disarmAllocationFailure();
        pressButton(QMessageBox::Ok, &text)(box);
    });
    // The test's application object is Qt's own, without the program's trapping event loop: the key goes
    // through the same trap by hand.
    zelkon::testing::failAllocationsOfAtLeast(std::size_t{16} << 20);
    const auto undoKey = [editor] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); };
    EXPECT_FALSE(zelkon::toolkit::RunTrapped(undoKey));
    zelkon::testing::disarmAllocationFailure();

    const QString system = QString::fromLocal8Bit(std::strerror(ENOMEM));
    EXPECT_EQ(system, QStringLiteral("Cannot allocate memory"));  // glibc's words, in the C locale
    EXPECT_EQ(text, zelkon::toolkit::ErrorDialogText(system));
    EXPECT_FALSE(text.contains(QStringLiteral("bad_alloc")));
    EXPECT_EQ(e.lineCount(), 1);
    EXPECT_EQ(e.lineText(1), "");
    EXPECT_EQ(e.caret(), (zelkon::editor::Pos{1, 1}));
    EXPECT_TRUE(e.canUndo());
    EXPECT_FALSE(e.canRedo());

    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.lineText(1).size(), kLine);
    EXPECT_TRUE(e.canRedo());
    EXPECT_TRUE(modals.messages.size() == 1) << modals.messages.join(QStringLiteral("\n")).toStdString();
}

}  // namespace
