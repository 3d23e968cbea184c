// A command that runs out of memory: the error dialog names the lack of memory in the system's words,
// OK goes back to the program, and the document is as it was before the command.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "../core/all_or_nothing.h"
#include "app/diacritics.h"
#include "failing_allocation.h"
#include "modal_driver.h"
#include "scratch_files.h"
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

// Diacritics removal over a document of many blocks (of 64 bytes here), lines longer than a block among
// them: any allocation failing leaves the document, its marks, caret and both histories as they were.
TEST(DiacriticsOutOfMemory, EveryBlockIsAllOrNothing) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "Příliš žluťoučký kůň " + std::to_string(i) + "\r\n";
        if (i % 9 == 0) text += std::string(100, 'x') + "úpěl ďábelské ódy\r\n\r\n";
    }
    const auto setup = [&text](zelkon::editor::Editor& e) {
        e.setText(text);
        e.setCaret({3, 4});
        e.typeText("č");
        e.markSaved();
        e.setCaret({7, 2});
        e.typeText("ň");
        e.setSelection({1, 2}, {2, 5}, zelkon::editor::SelMode::Normal);
    };
    const long threw = zelkon::editor::test::expectAllOrNothing(
        setup, [](zelkon::editor::Editor& e) { RemoveDiacritics(e, 64); }, "diacritics by blocks");
    EXPECT_GT(threw, 20);
}

// Every handler of the window, run as the user runs it with the first, second, third ... allocation of the
// program failing until it gets through: each time the program goes on, and either the error dialog says
// that memory ran out and the document, its path, its title and the files are as they were before, or the
// handler absorbed the failure and everything is as after a run without one.
class HandlerOutOfMemory : public zelkon::testing::ProgramWindowTest {
  protected:
    struct Row {
        const char* name;
        std::function<void(TForm1&)> setup;   // before the handler, with memory
        std::function<void(TForm1&)> action;  // the handler, triggered as the user triggers it
    };

    // Everything the handler may change, as text.
    std::string stateOf(TForm1& form) {
        return zelkon::editor::test::fullState(editorOf(form)) +
               "\npath: " + form.CurrentFileNameForTesting() + "\ntitle: " + form.Caption().toStdString() +
               "\nfile: " + zelkon::testing::readBytes(file_) +
               "\nother: " + zelkon::testing::readBytes(other_);
    }

    // A fresh window on the document file, prepared by the row.
    TForm1& prepared(const Row& row) {
        zelkon::testing::writeBytes(file_, "Příliš žluťoučký kůň\nse\nnapil\n");
        zelkon::testing::writeBytes(other_, "jiný\ntext\n");
        TForm1& form = createForm({"zelkon", file_});
        showActive(&form);
        form.SynEdit1->setFocus();
        row.setup(form);
        return form;
    }

    // Runs the handler inside the trap, as the program's event loop does, with allocation `failing`
    // failing (none for 0); the messages of the error dialogs it showed (answered with OK) go to
    // `messages`. Returns how many allocations failed.
    long run(TForm1& form, const Row& row, long failing, QStringList& messages) {
        ModalDriver modals;
        modals.answerFileDialog(zelkon::testing::typeAndAccept(QStringLiteral("other.txt")));
        if (failing > 0) zelkon::testing::failNthAllocation(failing);
        zelkon::toolkit::RunTrapped([&] { row.action(form); });
        const long fired = zelkon::testing::failedAllocations();
        zelkon::testing::disarmAllocationFailure();
        messages = modals.messages;
        form.hide();
        return fired;
    }

    zelkon::testing::ScratchDir dir_;
    // The open dialog starts in the working folder and is given the other file's name.
    zelkon::testing::WorkingFolder cwd_{dir_.path()};
    std::string file_ = dir_.file("doc.txt");
    std::string other_ = dir_.file("other.txt");
};

TEST_F(HandlerOutOfMemory, EveryHandlerIsAllOrNothingAndShowsTheError) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    // Qt's own allocations are spared: Qt is not made to survive a failed one (it dereferences the null).
    const zelkon::testing::SparedLibraryAllocations spared;
    if (!spared.active()) GTEST_SKIP() << "the allocations of Qt cannot be told apart here";
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m) {
        return [k, m](TForm1& form) { QTest::keyClick(form.SynEdit1, k, m); };
    };
    auto typed = [](TForm1& form) { QTest::keyClicks(form.SynEdit1, "ab"); };
    auto boxes = [](TForm1& form) {
        form.EditSearch->SetText("e");
        form.EditReplace->SetText("EEEE");
    };
    auto replaced = [boxes](TForm1& form) {
        boxes(form);
        form.Button1->click();
    };
    const Row rows[] = {
        {"Otevrit", typed, [](TForm1& form) { form.MenuItem3->Action()->trigger(); }},
        {"Ulozit", typed, [](TForm1& form) { form.MenuItem4->Action()->trigger(); }},
        {"Ctrl+S", typed, key(Qt::Key_S, Qt::ControlModifier)},
        {"Nahradit", boxes, [](TForm1& form) { form.Button1->click(); }},
        {"Odstran diakritiku CZ", typed, [](TForm1& form) { form.MenuItem8->Action()->trigger(); }},
        {"Ctrl+V", [](TForm1&) { QGuiApplication::clipboard()->setText(QStringLiteral("vložený\ntext")); },
         key(Qt::Key_V, Qt::ControlModifier)},
        {"Ctrl+Z", replaced, key(Qt::Key_Z, Qt::ControlModifier)},
        {"Shift+Ctrl+Z",
         [replaced](TForm1& form) {
             replaced(form);
             QTest::keyClick(form.SynEdit1, Qt::Key_Z, Qt::ControlModifier);
         },
         key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)},
    };
    const QString noMemory = QString::fromLocal8Bit(std::strerror(ENOMEM));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList messages;
        const std::string before = stateOf(prepared(row));
        TForm1& clean = prepared(row);
        run(clean, row, 0, messages);
        const std::string after = stateOf(clean);
        ASSERT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("\n")).toStdString();
        ASSERT_NE(after, before) << "the handler changes nothing";
        long reported = 0;
        for (long n = 1;; ++n) {
            TForm1& form = prepared(row);
            if (run(form, row, n, messages) == 0) break;  // the handler made fewer than n allocations
            if (!messages.isEmpty()) {
                ++reported;
                EXPECT_EQ(messages.size(), 1) << "allocation " << n;
                EXPECT_TRUE(messages.value(0).contains(noMemory))
                    << "allocation " << n << ": " << messages.value(0).toStdString();
            }
            const std::string state = stateOf(form);
            const std::string& expected = messages.isEmpty() ? after : before;
            if (state != expected) {
                ADD_FAILURE() << "allocation " << n << (messages.isEmpty() ? " absorbed" : " reported")
                              << "; expected:\n"
                              << expected << "\n--- got:\n"
                              << state;
                break;
            }
        }
        EXPECT_GT(reported, 0) << "no failure reached the user";
    }
}

// Replace-all with the memory gone from some allocation on, so that repainting after the half-done
// replacement is taken back gets none either: the error reaches the caller (the trap), the document is as
// it was, and the view shows the highlight again at its next paint.
TEST_F(HandlerOutOfMemory, ReplaceAllWithTheMemoryGoneLeavesTheDocumentAndTheViewRecovers) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    const zelkon::testing::SparedLibraryAllocations spared;
    if (!spared.active()) GTEST_SKIP() << "the allocations of Qt cannot be told apart here";
    const std::string text = "se e\nnapil\nvelmi mele\n";
    auto shown = [&](bool replace) {
        TForm1& form = createForm({"zelkon"});
        form.SynEdit1->SetText(text);
        form.SynEdit1->SetHighlightSearch("e", 0);
        if (replace) form.SynEdit1->SearchReplaceEx("e", "EEEE", zelkon::editor::ssoReplaceAll, {1, 1});
        form.SynEdit1->grab();
        return std::make_pair(form.SynEdit1->Text(), form.SynEdit1->visibleMatches().size());
    };
    const auto before = shown(false);
    const auto after = shown(true);
    ASSERT_NE(before.first, after.first);
    long threw = 0;
    for (long n = 1;; ++n) {
        TForm1& form = createForm({"zelkon"});
        form.SynEdit1->SetText(text);
        form.SynEdit1->SetHighlightSearch("e", 0);
        form.SynEdit1->grab();
        bool failed = false;
        zelkon::testing::failFromNthAllocation(n);
        try {
            form.SynEdit1->SearchReplaceEx("e", "EEEE", zelkon::editor::ssoReplaceAll, {1, 1});
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        const long fired = zelkon::testing::failedAllocations();
        zelkon::testing::disarmAllocationFailure();
        if (fired == 0) break;
        threw += failed;
        form.SynEdit1->grab();
        const auto now = std::make_pair(form.SynEdit1->Text(), form.SynEdit1->visibleMatches().size());
        EXPECT_EQ(now, failed ? before : after)
            << "allocation " << n << (failed ? " on, thrown" : " on, absorbed");
        form.hide();
    }
    EXPECT_GT(threw, 0);
}

}  // namespace
