// The window's four ways to load and store a document: the command line, Open, Save (menu and Ctrl+S)
// and Save As, with their effect on the current path, the title, the document and the change bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>

#include "app/unit1.h"
#include "editor/core/editor.h"
#include "editor/view/synedit.h"
#include "modal_driver.h"
#include "scratch_files.h"
#include "toolkit/application.h"
#include "toolkit/sysutils.h"
#include "window_fixture.h"

namespace fs = std::filesystem;

// The system's reason after a path in an error message: strerror's words here; Windows has its own
// (FormatMessageW), so there only the part before them is compared.
std::string systemReason(const std::string& posixWords) {
#if defined(_WIN32)
    (void)posixWords;
    return {};
#else
    return posixWords;
#endif
}
using namespace zelkon::toolkit;
using zelkon::editor::ChangeState;

namespace {

// Home and configuration folder point at an empty scratch folder before Qt starts, so that a settings
// file written by a file dialog would show up there (checked by the last test).
zelkon::testing::ScratchHome scratchHome;

using zelkon::testing::cancelDialog;
using zelkon::testing::readBytes;
using zelkon::testing::typeAndAccept;
using zelkon::testing::writeBytes;

class Files : public zelkon::testing::ProgramWindowTest {
  protected:
    // Starts the window as the program does, with these command-line arguments.
    void start(std::vector<std::string> args) {
        args.insert(args.begin(), "zelkon");
        startProgram(std::move(args));
    }
    std::string at(const std::string& name) const { return dir_.file(name); }
    std::string path() const { return Form1->CurrentFileNameForTesting(); }
    std::string title() const { return Form1->Caption().toStdString(); }
    zelkon::editor::Editor& editor() { return Form1->SynEdit1->editor(); }
    void pressCtrlS(QWidget* target, Qt::KeyboardModifiers extra = Qt::NoModifier) {
        showActive(Form1);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier | extra);
    }

    zelkon::testing::ScratchDir dir_;
    zelkon::testing::WorkingFolder cwd_{dir_.path()};
    zelkon::testing::ModalDriver modals_;
};

TEST_F(Files, StartUpTakesTheFirstArgumentAsThePath) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string path, title;
        std::int64_t lines;
    };
    writeBytes(at("doc.txt"), "one\r\ntwo\n");
    fs::create_directory(at("folder"));
    const std::vector<Case> cases = {
        {"no argument", {}, "", "zelkon", 0},
        {"empty argument", {""}, "", "zelkon", 0},
        {"missing file", {at("missing.txt")}, at("missing.txt"), "zelkon", 0},
        {"directory", {at("folder")}, at("folder"), "zelkon", 0},
        {"file, further arguments ignored", {at("doc.txt"), at("other")}, at("doc.txt"), at("doc.txt"), 2},
        {"relative file", {"doc.txt"}, "doc.txt", "doc.txt", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.args);
        EXPECT_EQ(path(), c.path);
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(editor().lineCount(), c.lines);
        EXPECT_TRUE(modals_.messages.empty());
        stopApplication();
    }
}

TEST_F(Files, SaveWithoutAPathDoesNothing) {
    start({});
    Form1->SynEdit1->SetText("text");
    Form1->MenuItem4->Click();
    pressCtrlS(Form1->SynEdit1);
    EXPECT_EQ(modals_.fileDialogsShown, 0);
    EXPECT_TRUE(modals_.messages.empty());
    EXPECT_EQ(title(), "zelkon");
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(Files, SaveGoesToTheCommandLinePathEvenWhenItWasMissingOrAFolder) {
    start({"new"});
    Form1->MenuItem4->Click();
    EXPECT_EQ(readBytes(at("new")), "");  // created, 0 bytes: nothing was typed
    EXPECT_TRUE(fs::is_regular_file(at("new")));
    stopApplication();

    fs::create_directory(at("folder"));
    start({at("folder")});
    Form1->MenuItem4->Click();
    ASSERT_EQ(modals_.messages.size(), 1);
    EXPECT_TRUE(modals_.messages[0].startsWith(QString::fromStdString(
        "Unable to create file \"" + at("folder") + "\": " + systemReason("Is a directory"))));
}

TEST_F(Files, CtrlSSavesWhereverTheFocusIsAndTheKeyGoesOn) {
    writeBytes(at("doc.txt"), "a\n");
    start({"doc.txt"});
    editor().typeText("x");
    ASSERT_EQ(editor().lines().state(0), ChangeState::Changed);

    bool boxGotKey = false;
    struct KeySpy : QObject {
        bool* seen;
        explicit KeySpy(bool* s) : seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_S) *seen = true;
            return false;
        }
    } spy(&boxGotKey);
    Form1->EditSearch->installEventFilter(&spy);
    pressCtrlS(Form1->EditSearch);
    EXPECT_TRUE(boxGotKey);
    EXPECT_EQ(readBytes(at("doc.txt")), "xa\r\n");
    EXPECT_EQ(editor().lines().state(0), ChangeState::Saved);

    // Ctrl+Shift+S saves the same way.
    editor().typeText("y");
    pressCtrlS(Form1->SynEdit1, Qt::ShiftModifier);
    EXPECT_EQ(readBytes(at("doc.txt")), "xya\r\n");
    EXPECT_EQ(title(), "doc.txt");
    EXPECT_TRUE(modals_.messages.empty());
}

TEST_F(Files, OpenReplacesTheDocumentOrKeepsEverythingOnFailure) {
    writeBytes(at("a.txt"), "alpha\n");
    writeBytes(at("b.txt"), "b1\rb2\r\n");
    start({at("a.txt")});
    editor().typeText("edit ");

    modals_.answerFileDialog(cancelDialog);
    Form1->MenuItem3->Click();
    EXPECT_EQ(editor().text(), "edit alpha\r\n");

    modals_.answerFileDialog(typeAndAccept("missing.txt"));
    Form1->MenuItem3->Click();
    ASSERT_EQ(modals_.messages.size(), 1);
    EXPECT_TRUE(modals_.messages[0].startsWith(QString::fromStdString(
        "Unable to open file \"" + at("missing.txt") + "\": " + systemReason("No such file or directory"))));
    EXPECT_EQ(editor().text(), "edit alpha\r\n");
    EXPECT_EQ(path(), at("a.txt"));
    EXPECT_EQ(title(), at("a.txt"));

    modals_.answerFileDialog(typeAndAccept("b.txt"));
    Form1->MenuItem3->Click();
    EXPECT_EQ(editor().text(), "b1\r\nb2\r\n");
    EXPECT_EQ(path(), at("b.txt"));
    EXPECT_EQ(title(), at("b.txt"));
    EXPECT_EQ(editor().caret(), (zelkon::editor::Pos{1, 1}));
    EXPECT_FALSE(editor().canUndo());
    EXPECT_EQ(editor().lines().state(0), ChangeState::None);
}

TEST_F(Files, SaveAsTakesTheNewPathBeforeWritingAndKeepsItAfterAFailure) {
    writeBytes(at("exists.txt"), "old\n");
    start({});
    Form1->SynEdit1->SetText("text");
    editor().typeText("my ");

    modals_.answerFileDialog(typeAndAccept("nope/x"));  // a folder that does not exist
    Form1->MenuItem5->Click();
    ASSERT_EQ(modals_.messages.size(), 1);
    EXPECT_TRUE(modals_.messages[0].startsWith(
        QString::fromStdString("Unable to create file \"" + (fs::path(at("nope")) / "x").string() + "\"")));
    EXPECT_EQ(path(), (fs::path(at("nope")) / "x").string());
    EXPECT_EQ(title(), "zelkon");
    EXPECT_EQ(editor().lines().state(0), ChangeState::Changed);
    pressCtrlS(Form1->SynEdit1);  // tries the new path again
    EXPECT_EQ(modals_.messages.size(), 2);

    modals_.answerFileDialog(typeAndAccept("exists.txt"));  // overwritten without a question
    Form1->MenuItem5->Click();
    EXPECT_EQ(readBytes(at("exists.txt")), "my text\r\n");
    EXPECT_EQ(path(), at("exists.txt"));
    EXPECT_EQ(title(), at("exists.txt"));
    EXPECT_EQ(editor().lines().state(0), ChangeState::Saved);

    modals_.answerFileDialog(typeAndAccept("plain"));  // no extension is added
    Form1->MenuItem5->Click();
    EXPECT_EQ(readBytes(at("plain")), "my text\r\n");
    EXPECT_EQ(modals_.messages.size(), 2);
}

// Last in this file: the dialogs used above left nothing in the home folder.
TEST_F(Files, DialogsLeaveTheHomeFolderUntouched) {
    start({});
    modals_.answerFileDialog(cancelDialog);
    Form1->MenuItem3->Click();
    modals_.answerFileDialog(cancelDialog);
    Form1->MenuItem5->Click();
    EXPECT_EQ(modals_.fileDialogsShown, 2);
    EXPECT_TRUE(fs::is_empty(scratchHome.path()));
}

}  // namespace
