// The window's four ways to load and store a document: the command line, Open, Save (menu and Ctrl+S)
// and Save As, with their effect on the current path, the title, the document and the change bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/unit1.h"
#include "editor/core/editor.h"
#include "editor/view/synedit.h"
#include "toolkit/application.h"
#include "toolkit/sysutils.h"

namespace fs = std::filesystem;
using namespace zelkon::toolkit;
using zelkon::editor::ChangeState;

namespace {

// Home and configuration folder point at an empty scratch folder before Qt starts, so that a settings
// file written by a file dialog would show up there (checked by the last test).
struct ScratchHome {
    ScratchHome() {
        std::string tmpl = (fs::temp_directory_path() / "zelkon-home-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        path = tmpl;
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ScratchHome() { fs::remove_all(path); }
    std::string path;
};
ScratchHome scratchHome;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Answers modal windows while a handler runs: file dialogs take the queued answers in turn, error
// dialogs are recorded and closed with OK.
class ModalDriver {
public:
    ModalDriver() {
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start(10);
    }
    void queue(std::function<void(QFileDialog*)> act) { fileAnswers_.push_back(std::move(act)); }
    QStringList errors;
    int dialogsShown = 0;

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            errors << box->text();
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            (ok ? ok : box->defaultButton())->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            ++dialogsShown;
            if (fileAnswers_.empty()) {
                ADD_FAILURE() << "unexpected file dialog";
                dialog->reject();
                return;
            }
            auto act = std::move(fileAnswers_.front());
            fileAnswers_.pop_front();
            act(dialog);
        }
    }
    QTimer poll_;
    std::deque<std::function<void(QFileDialog*)>> fileAnswers_;
};

auto typeAndAccept(const QString& name) {
    return [name](QFileDialog* d) {
        // As a user's typing does (the name box has the focus then), the typed name replaces the
        // selection of the file that the dialog showed.
        d->findChild<QLineEdit*>("fileNameEdit")->setText(name);
        d->findChild<QListView*>("listView")->clearSelection();
        static_cast<QDialog*>(d)->accept();
    };
}
void cancel(QFileDialog* d) { d->reject(); }

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        startCwd_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
    }
    void TearDown() override {
        app_.reset();
        Form1 = nullptr;
        SetCommandLine({});
        QDir::setCurrent(startCwd_);
    }
    // Starts the window as the program does, with these command-line arguments.
    void start(std::vector<std::string> args) {
        args.insert(args.begin(), "zelkon");
        SetCommandLine(args);
        app_ = std::make_unique<TApplication>(argc_, argv_);
        RequireDerivedFormResource = true;
        Application->Scaled = true;
        Application->CreateForm(Form1);
    }
    std::string at(const std::string& name) const { return (fs::path(dir_.path().toStdString()) / name).string(); }
    std::string path() const { return Form1->CurrentFileNameForTesting(); }
    std::string title() const { return Form1->Caption().toStdString(); }
    zelkon::editor::Editor& editor() { return Form1->SynEdit1->editor(); }
    void pressCtrlS(QWidget* target, Qt::KeyboardModifiers extra = Qt::NoModifier) {
        Form1->show();
        QApplication::setActiveWindow(Form1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        target->setFocus();
        QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier | extra);
    }

    QTemporaryDir dir_;
    QString startCwd_;
    ModalDriver modals_;
    int argc_ = 1;
    char arg0_[7] = "zelkon";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<TApplication> app_;
};

TEST_F(Files, StartUpTakesTheFirstArgumentAsThePath) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string path, title;
        std::int64_t lines;
    };
    spit(at("doc.txt"), "one\r\ntwo\n");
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
        EXPECT_TRUE(modals_.errors.empty());
        app_.reset();
    }
}

TEST_F(Files, SaveWithoutAPathDoesNothing) {
    start({});
    Form1->SynEdit1->SetText("text");
    Form1->MenuItem4->Click();
    pressCtrlS(Form1->SynEdit1);
    EXPECT_EQ(modals_.dialogsShown, 0);
    EXPECT_TRUE(modals_.errors.empty());
    EXPECT_EQ(title(), "zelkon");
    EXPECT_TRUE(fs::is_empty(dir_.path().toStdString()));
}

TEST_F(Files, SaveGoesToTheCommandLinePathEvenWhenItWasMissingOrAFolder) {
    start({"new"});
    Form1->MenuItem4->Click();
    EXPECT_EQ(slurp(at("new")), "");  // created, 0 bytes: nothing was typed
    EXPECT_TRUE(fs::is_regular_file(at("new")));
    app_.reset();

    fs::create_directory(at("folder"));
    start({at("folder")});
    Form1->MenuItem4->Click();
    ASSERT_EQ(modals_.errors.size(), 1);
    EXPECT_TRUE(modals_.errors[0].startsWith(
        QString::fromStdString("Unable to create file \"" + at("folder") + "\": Is a directory")));
}

TEST_F(Files, CtrlSSavesWhereverTheFocusIsAndTheKeyGoesOn) {
    spit(at("doc.txt"), "a\n");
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
    EXPECT_EQ(slurp(at("doc.txt")), "xa\r\n");
    EXPECT_EQ(editor().lines().state(0), ChangeState::Saved);

    // Ctrl+Shift+S saves the same way.
    editor().typeText("y");
    pressCtrlS(Form1->SynEdit1, Qt::ShiftModifier);
    EXPECT_EQ(slurp(at("doc.txt")), "xya\r\n");
    EXPECT_EQ(title(), "doc.txt");
    EXPECT_TRUE(modals_.errors.empty());
}

TEST_F(Files, OpenReplacesTheDocumentOrKeepsEverythingOnFailure) {
    spit(at("a.txt"), "alpha\n");
    spit(at("b.txt"), "b1\rb2\r\n");
    start({at("a.txt")});
    editor().typeText("edit ");

    modals_.queue(cancel);
    Form1->MenuItem3->Click();
    EXPECT_EQ(editor().text(), "edit alpha\r\n");

    modals_.queue(typeAndAccept("missing.txt"));
    Form1->MenuItem3->Click();
    ASSERT_EQ(modals_.errors.size(), 1);
    EXPECT_TRUE(modals_.errors[0].startsWith(
        QString::fromStdString("Unable to open file \"" + at("missing.txt") + "\": No such file or directory")));
    EXPECT_EQ(editor().text(), "edit alpha\r\n");
    EXPECT_EQ(path(), at("a.txt"));
    EXPECT_EQ(title(), at("a.txt"));

    modals_.queue(typeAndAccept("b.txt"));
    Form1->MenuItem3->Click();
    EXPECT_EQ(editor().text(), "b1\r\nb2\r\n");
    EXPECT_EQ(path(), at("b.txt"));
    EXPECT_EQ(title(), at("b.txt"));
    EXPECT_EQ(editor().caret(), (zelkon::editor::Pos{1, 1}));
    EXPECT_FALSE(editor().canUndo());
    EXPECT_EQ(editor().lines().state(0), ChangeState::None);
}

TEST_F(Files, SaveAsTakesTheNewPathBeforeWritingAndKeepsItAfterAFailure) {
    spit(at("exists.txt"), "old\n");
    start({});
    Form1->SynEdit1->SetText("text");
    editor().typeText("my ");

    modals_.queue(typeAndAccept("nope/x"));  // a folder that does not exist
    Form1->MenuItem5->Click();
    ASSERT_EQ(modals_.errors.size(), 1);
    EXPECT_TRUE(modals_.errors[0].startsWith(QString::fromStdString("Unable to create file \"" + at("nope/x") + "\"")));
    EXPECT_EQ(path(), at("nope/x"));
    EXPECT_EQ(title(), "zelkon");
    EXPECT_EQ(editor().lines().state(0), ChangeState::Changed);
    pressCtrlS(Form1->SynEdit1);  // tries the new path again
    EXPECT_EQ(modals_.errors.size(), 2);

    modals_.queue(typeAndAccept("exists.txt"));  // overwritten without a question
    Form1->MenuItem5->Click();
    EXPECT_EQ(slurp(at("exists.txt")), "my text\r\n");
    EXPECT_EQ(path(), at("exists.txt"));
    EXPECT_EQ(title(), at("exists.txt"));
    EXPECT_EQ(editor().lines().state(0), ChangeState::Saved);

    modals_.queue(typeAndAccept("plain"));  // no extension is added
    Form1->MenuItem5->Click();
    EXPECT_EQ(slurp(at("plain")), "my text\r\n");
    EXPECT_EQ(modals_.errors.size(), 2);
}

// Last in this file: the dialogs used above left nothing in the home folder.
TEST_F(Files, DialogsLeaveTheHomeFolderUntouched) {
    start({});
    modals_.queue(cancel);
    Form1->MenuItem3->Click();
    modals_.queue(cancel);
    Form1->MenuItem5->Click();
    EXPECT_EQ(modals_.dialogsShown, 2);
    EXPECT_TRUE(fs::is_empty(scratchHome.path));
}

}  // namespace
