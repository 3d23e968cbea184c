// The component layer: error trap and dialog, key preview, change events, forms from a description, the
// message loop and its end, and the small runtime helpers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "child_process.h"
#include "modal_driver.h"
#include "platform/virtual_keys.h"
#include "scratch_files.h"
#include "toolkit/application.h"
#include "toolkit/error_trap.h"
#include "toolkit/keys.h"
#include "toolkit/sysutils.h"
#include "window_fixture.h"

using namespace zelkon::toolkit;
namespace vk = zelkon::platform::vk;

namespace {

using zelkon::testing::ModalDriver;
using zelkon::testing::pressButton;

const char* kDescription = R"({
  "Name": "Probe1", "Left": 40, "Top": 30, "ClientWidth": 300, "ClientHeight": 200,
  "Caption": "probe", "KeyPreview": true, "OnCreate": "FormCreate", "OnKeyDown": "FormKeyDown",
  "Components": [
    {"Name": "Edit1", "Class": "TEdit", "Left": 8, "Top": 8, "Width": 100, "Height": 23, "TabOrder": 0,
     "Text": "stored", "OnChange": "Edit1Change"},
    {"Name": "Label1", "Class": "TLabel", "Left": 10, "Top": 170, "Width": 43, "Height": 15,
     "Anchors": ["akLeft", "akBottom"], "Caption": "a longer caption than 43 pixels"},
    {"Name": "Button1", "Class": "TButton", "Left": 200, "Top": 170, "Width": 75, "Height": 25, "TabOrder": 1,
     "Anchors": ["akRight", "akBottom"], "Caption": "Stop", "OnClick": "Button1Click"}
  ]})";

class ProbeForm : public TForm {
  public:
    static inline QString descriptionPath;
    static inline bool throwOnCreate = false;

    ProbeForm() {
        RegisterField(QStringLiteral("Edit1"), Edit1);
        RegisterField(QStringLiteral("Label1"), Label1);
        RegisterField(QStringLiteral("Button1"), Button1);
        RegisterHandler(QStringLiteral("FormCreate"), [this](QObject*) {
            ++creates;
            if (throwOnCreate) throw std::runtime_error("Unable to open file \"x\": No such file");
            ++createsFinished;
        });
        RegisterHandler(QStringLiteral("Edit1Change"), [this](QObject*) { ++changes; });
        RegisterHandler(QStringLiteral("Button1Click"), [](QObject*) { Application->Terminate(); });
        RegisterKeyHandler(QStringLiteral("FormKeyDown"),
                           [this](QObject*, std::uint16_t& key, TShiftState shift) {
                               keys.push_back({key, shift, Edit1->text()});
                               if (swallow) key = 0;
                           });
    }
    QString DescriptionResource() const override { return descriptionPath; }

    struct Key {
        std::uint16_t code;
        TShiftState shift;
        QString editTextThen;
    };
    TEdit* Edit1 = nullptr;
    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;
    int creates = 0, createsFinished = 0, changes = 0;
    bool swallow = false;
    std::vector<Key> keys;
};

class Toolkit : public zelkon::testing::ApplicationTest {
  protected:
    static void SetUpTestSuite() {
        static zelkon::testing::ScratchDir dir;
        ProbeForm::descriptionPath = QString::fromStdString(dir.file("probe.form.json"));
        zelkon::testing::writeBytes(dir.file("probe.form.json"), kDescription);
    }
    void SetUp() override {
        ProbeForm::throwOnCreate = false;
        startApplication();
    }
    void TearDown() override {
        SetProcessExitForTesting(nullptr);
        ApplicationTest::TearDown();
    }
    ProbeForm* create() {
        ProbeForm* form = nullptr;
        Application->CreateForm(form);
        return form;
    }
    // Runs the message loop of a new form and does `way` in it: the loop must end and mark the application
    // terminated; a watchdog ends it with a failure otherwise.
    void expectRunEndsBy(void (*way)(ProbeForm*)) {
        ProbeForm* form = create();
        EXPECT_TRUE(runLoopWith(form, [form, way] { way(form); }));
        EXPECT_TRUE(Application->Terminated());
    }
};

TEST(ErrorDialog, TextTitleIconAndButtons) {
    const QString tail =
        QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
    EXPECT_EQ(ErrorDialogText(QStringLiteral("Stream read error")),
              QStringLiteral("Stream read error.") + tail);
    EXPECT_EQ(ErrorDialogText(QStringLiteral("Already ends.")), QStringLiteral("Already ends.") + tail);
    EXPECT_EQ(ErrorDialogText(QStringLiteral("path \"a.b\": denied")),
              QStringLiteral("path \"a.b\": denied.") + tail);

    const auto box = MakeErrorDialog(QStringLiteral("boom"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    // The title is the executable's name without its extension.
    EXPECT_EQ(box->windowTitle(), QStringLiteral("app_toolkit_test"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Abort);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
}

TEST(ErrorTrap, OkReturnsAndAbortEndsThroughTheSeam) {
    static int exitCalls = -1;
    exitCalls = -1;
    SetProcessExitForTesting([](int code) { exitCalls = code; });

    QString text;
    bool after = false;
    ModalDriver modals;
    modals.answerMessageBox(pressButton(QMessageBox::Ok, &text));
    EXPECT_FALSE(RunTrapped([&] {
        throw std::runtime_error("first");
        after = true;  // never reached: an error abandons the rest of the handler
    }));
    EXPECT_FALSE(after);
    EXPECT_TRUE(text.startsWith(QStringLiteral("first.\n\n")));
    EXPECT_EQ(exitCalls, -1);

    // Anything thrown is caught, not only std::exception, and Abort asks for exit code 0.
    modals.answerMessageBox(pressButton(QMessageBox::Abort, &text));
    EXPECT_FALSE(RunTrapped([] { throw 42; }));
    EXPECT_EQ(exitCalls, 0);
    EXPECT_TRUE(RunTrapped([] {}));
    SetProcessExitForTesting(nullptr);
}

TEST(ErrorTrap, DISABLED_AbortChild) {
    ModalDriver modals;
    modals.answerMessageBox(pressButton(QMessageBox::Abort));
    // Shows that the child got as far as the trap: an exit for another reason lacks this line.
    std::puts("REACHED THE TRAP");
    std::fflush(stdout);
    RunTrapped([] { throw std::runtime_error("fatal"); });
    std::puts("STILL RUNNING");
}

TEST(ErrorTrap, AbortEndsTheProcessAtOnceWithCodeZero) {
    const auto child = zelkon::testing::RunChildTest(QStringLiteral("ErrorTrap.DISABLED_AbortChild"));
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    EXPECT_EQ(child.status, QProcess::NormalExit);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_TRUE(child.output.contains(QStringLiteral("REACHED THE TRAP"))) << child.output.toStdString();
    EXPECT_FALSE(child.output.contains(QStringLiteral("STILL RUNNING")));
    EXPECT_FALSE(child.output.contains(QStringLiteral("[  PASSED  ]")));
}

TEST_F(Toolkit, BuildsTheFormFromItsDescription) {
    ProbeForm* form = create();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_EQ(form->Caption(), QStringLiteral("probe"));
    EXPECT_EQ(form->pos(), QPoint(40, 30));
    EXPECT_EQ(form->ClientArea()->size(), QSize(300, 200));
    ASSERT_TRUE(form->Edit1 && form->Label1 && form->Button1);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("stored"));
    EXPECT_EQ(form->Button1->text(), QStringLiteral("Stop"));
    EXPECT_EQ(form->FindComponent(QStringLiteral("Edit1")), form->Edit1);
    EXPECT_EQ(form->creates, 1);
    // Building assigns the stored text but raises no change event.
    EXPECT_EQ(form->changes, 0);
    // The label fits its caption and keeps its left and bottom edges.
    EXPECT_EQ(form->Label1->x(), 10);
    EXPECT_EQ(form->Label1->geometry().bottom() + 1, 185);
    EXPECT_GT(form->Label1->width(), 43);
    EXPECT_EQ(form->TabOrderList(), (std::vector<QWidget*>{form->Edit1, form->Button1}));
}

TEST_F(Toolkit, MissingDescriptionFailsOnlyWhenRequired) {
    struct Bare : TForm {};
    Bare* bare = nullptr;
    EXPECT_THROW(Application->CreateForm(bare), std::runtime_error);
    RequireDerivedFormResource = false;
    Application->CreateForm(bare);
    EXPECT_NE(bare, nullptr);
}

TEST_F(Toolkit, ErrorInCreationHandlerIsShownAndStartUpGoesOn) {
    ProbeForm::throwOnCreate = true;
    QString text;
    ModalDriver modals;
    modals.answerMessageBox(pressButton(QMessageBox::Ok, &text));
    ProbeForm* form = create();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Unable to open file \"x\": No such file.\n\n")));
    EXPECT_EQ(form->creates, 1);
    EXPECT_EQ(form->createsFinished, 0);
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_EQ(form->focusWidget(), form->Edit1);
}

TEST_F(Toolkit, ChangeEventFiresOncePerChange) {
    ProbeForm* form = create();
    showActive(form);
    form->Edit1->clear();
    ASSERT_EQ(form->changes, 1);
    form->Edit1->setFocus();
    QTest::keyClicks(form->Edit1, "abc");
    EXPECT_EQ(form->changes, 4);
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    EXPECT_EQ(form->changes, 5);
    form->Edit1->undo();
    EXPECT_EQ(form->changes, 6);
    form->Edit1->setText(QStringLiteral("abc"));  // the same text: no change
    EXPECT_EQ(form->changes, 6);
}

TEST_F(Toolkit, KeyPreviewOffersEveryKeyToTheFormFirstAndOnce) {
    ProbeForm* form = create();
    showActive(form);
    form->Edit1->clear();
    form->Edit1->setFocus();

    QTest::keyClick(form->Edit1, Qt::Key_A);
    ASSERT_EQ(form->keys.size(), 1u);
    EXPECT_EQ(form->keys[0].code, vk::A);
    EXPECT_EQ(form->keys[0].editTextThen, QString());     // the form saw it before the box did
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("a"));  // and the box still got it

    // Ctrl+Shift+S: key $53 with Ctrl and Shift in the shift state (QTest presses the modifiers first,
    // and the form sees those keys too). F5, which the box ignores and passes to its parents, is still
    // offered to the form only once.
    QTest::keyClick(form->Edit1, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(form->keys.size(), 4u);
    EXPECT_EQ(form->keys[3].code, vk::S);
    EXPECT_EQ(form->keys[3].shift, TShiftState(ssCtrl | ssShift));
    QTest::keyClick(form->Edit1, Qt::Key_F5);
    ASSERT_EQ(form->keys.size(), 5u);
    EXPECT_EQ(form->keys[4].code, vk::F5);

    // A handler that clears the key keeps it from the control.
    form->swallow = true;
    QTest::keyClick(form->Edit1, Qt::Key_B);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("a"));
}

TEST_F(Toolkit, AnchorsKeepDistancesOnResize) {
    ProbeForm* form = create();
    form->show();
    form->resize(form->size() + QSize(100, 50));
    EXPECT_EQ(form->ClientArea()->size(), QSize(400, 250));
    EXPECT_EQ(form->Button1->geometry(), QRect(300, 220, 75, 25));  // right and bottom kept
    EXPECT_EQ(form->Edit1->geometry(), QRect(8, 8, 100, 23));       // left and top kept
    EXPECT_EQ(form->Label1->geometry().bottom() + 1, 235);
}

TEST_F(Toolkit, TerminateFromAHandlerEndsRun) {
    expectRunEndsBy([](ProbeForm* f) { f->Button1->click(); });
}

TEST_F(Toolkit, ClosingTheMainFormEndsRun) {
    expectRunEndsBy([](ProbeForm* f) { f->close(); });
}

TEST_F(Toolkit, TerminateBeforeRunShowsNothing) {
    ProbeForm* form = create();
    Application->Terminate();
    Application->Run();
    EXPECT_FALSE(form->isVisible());
}

// The codes are written out as numbers here: they are the values stored in key bindings and seen by key
// handlers, so this table also pins the named constants.
TEST(Keys, VirtualKeyCodes) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        std::uint16_t code;
    } cases[] = {
        {Qt::Key_S, Qt::NoModifier, 0x53},     {Qt::Key_5, Qt::NoModifier, 0x35},
        {Qt::Key_5, Qt::KeypadModifier, 0x65}, {Qt::Key_Up, Qt::NoModifier, 38},
        {Qt::Key_End, Qt::NoModifier, 35},     {Qt::Key_Backtab, Qt::NoModifier, 9},
        {Qt::Key_Return, Qt::NoModifier, 13},  {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_F1, Qt::NoModifier, 0x70},    {Qt::Key_Insert, Qt::NoModifier, 45},
        {Qt::Key_Shift, Qt::NoModifier, 16},   {Qt::Key_Eacute, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.key, c.mods), c.code) << c.key;
    EXPECT_EQ(ShiftStateOf(Qt::ControlModifier | Qt::AltModifier), TShiftState(ssCtrl | ssAlt));
}

TEST(SysUtils, FileExistsFollowsLinksAndRejectsDirectories) {
    namespace fs = std::filesystem;
    zelkon::testing::ScratchDir dir;
    const fs::path root = dir.path();
    zelkon::testing::writeBytes(root / "file", "x");
    fs::create_directory(root / "dir");
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need a privilege on Windows (and wine makes none)";
#endif
    fs::create_symlink(root / "file", root / "to-file");
    fs::create_symlink(root / "dir", root / "to-dir");
    fs::create_symlink(root / "gone", root / "dangling");
    struct Case {
        const char* name;
        bool follow;
        bool exists;
    } cases[] = {
        {"file", true, true},      {"dir", true, false},    {"missing", true, false},
        {"to-file", true, true},   {"to-dir", true, false}, {"dangling", true, false},
        {"dangling", false, true}, {"to-dir", false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists((root / c.name).string(), c.follow), c.exists) << c.name;
    EXPECT_FALSE(FileExists(""));
}

TEST(SysUtils, ArgumentsKeepTheirBytes) {
    // A Latin-2 file name ("čaj.txt" in ISO 8859-2) is no valid UTF-8, and must still name its file.
#if defined(_WIN32)
    GTEST_SKIP() << "Windows file names are UTF-16: a name that is no valid UTF-8 cannot reach a program";
#endif
    zelkon::testing::ScratchDir dir;
    const std::string name = dir.path().string() +
                             "/\xE8"
                             "aj.txt";
    zelkon::testing::writeBytes(name, "x");
    std::string arg0 = "zelkon", arg1 = name, arg2 = "ignored";
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    SetProcessArguments(3, argv);
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(1), name);
    EXPECT_TRUE(FileExists(ParamStr(1), true));
    EXPECT_EQ(ParamStr(3), "");
    // A test's own command line takes precedence while it is set.
    SetCommandLine({"zelkon"});
    EXPECT_EQ(ParamCount(), 0);
    SetCommandLine({});
    EXPECT_EQ(ParamCount(), 2);
    SetProcessArguments(0, nullptr);
}

}  // namespace
