// The file dialogs and the error dialog under the locale the process was started with: Qt's own buttons and
// labels speak Czech to Czech and Slovak users and English to everyone else, while the captions the
// program sets itself stay exactly as they are. Run with --expect=cs or --expect=en.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "modal_driver.h"
#include "scratch_files.h"
#include "toolkit/application.h"
#include "toolkit/error_trap.h"
#include "toolkit/file_dialogs.h"

namespace {

zelkon::testing::ScratchHome scratchHome;
// main fills this in and turns away any value but "cs" and "en" before a test runs, so a test that
// finds it is not "cs" can take it to be English.
std::string expected;  // "cs" or "en", from the command line

using zelkon::toolkit::ToolkitLanguage;

// Slovak maps to the Czech translation as well. An empty result means that no translation is
// chosen, which is what English, the C locale and other languages such as Polish get.
TEST(ToolkitLanguage, CzechForCzechAndSlovakUsersOnly) {
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"cs_CZ", "cs"}, {"cs", "cs"},  {"sk_SK", "cs"}, {"en_US", ""},
        {"C", ""},       {"de_DE", ""}, {"pl_PL", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ToolkitLanguage(QLocale(c.locale)), c.language) << c.locale;
}

struct FileDialogTexts {
    QString title, accept, cancel, nameLabel, typeLabel, lookIn;
};

// Execute blocks while the dialog is up, so the callback that reads the texts has to be registered
// with the driver first. It fills the local struct by reference, and the struct is returned once
// Execute has come back.
FileDialogTexts showFileDialog(zelkon::toolkit::TFileDialogBase& component) {
    FileDialogTexts seen;
    zelkon::testing::ModalDriver modals;
    modals.answerFileDialog([&](QFileDialog* dialog) {
        // These object names belong to the widgets of Qt's own file dialog. A native platform
        // dialog has no such children to find.
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        seen.title = dialog->windowTitle();
        for (auto* button : buttons->buttons()) {
            // The button is picked by its role because its text is the thing under test and
            // differs between the two runs.
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) seen.accept = button->text();
            if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole) seen.cancel = button->text();
        }
        seen.nameLabel = dialog->findChild<QLabel*>("fileNameLabel")->text();
        seen.typeLabel = dialog->findChild<QLabel*>("fileTypeLabel")->text();
        seen.lookIn = dialog->findChild<QLabel*>("lookInLabel")->text();
        // Cancelling comes after the last text is read. It ends the modal loop and makes Execute
        // return false, as checked below.
        zelkon::testing::cancelDialog(dialog);
    });
    EXPECT_FALSE(component.Execute());
    return seen;
}

TEST(Dialogs, OpenDialogSpeaksTheUsersLanguageUnderItsOwnTitle) {
    zelkon::toolkit::TOpenDialog open;
    const auto seen = showFileDialog(open);
    // The title is compared outside the language branch because the program sets it itself and it
    // reads the same in both runs.
    EXPECT_EQ(seen.title, "Open existing file");
    if (expected == "cs") {
        EXPECT_EQ(seen.accept, QString::fromUtf8("&Otevřít"));
        EXPECT_EQ(seen.cancel, QString::fromUtf8("Zrušit"));
        EXPECT_EQ(seen.nameLabel, QString::fromUtf8("Název &souboru:"));
        EXPECT_EQ(seen.typeLabel, QString::fromUtf8("Soubory typu:"));
        EXPECT_EQ(seen.lookIn, QString::fromUtf8("Hledat v:"));
    } else {
        EXPECT_EQ(seen.accept, "&Open");
        EXPECT_EQ(seen.cancel, "Cancel");
        EXPECT_EQ(seen.nameLabel, "File &name:");
        EXPECT_EQ(seen.typeLabel, "Files of type:");
        EXPECT_EQ(seen.lookIn, "Look in:");
    }
}

TEST(Dialogs, SaveDialogSpeaksTheUsersLanguageUnderItsOwnTitle) {
    zelkon::toolkit::TSaveDialog save;
    const auto seen = showFileDialog(save);
    EXPECT_EQ(seen.title, "Save file as");
    EXPECT_EQ(seen.accept, expected == "cs" ? QString::fromUtf8("&Uložit") : QString("&Save"));
    EXPECT_EQ(seen.cancel, expected == "cs" ? QString::fromUtf8("Zrušit") : QString("Cancel"));
}

TEST(Dialogs, ErrorDialogKeepsItsTextAndTranslatesItsButtons) {
    const auto box = zelkon::toolkit::MakeErrorDialog("Unable to open file \"x\": No such file or directory");
    // The message goes in without a full stop. MakeErrorDialog adds one, then a blank line and the
    // two instructions.
    EXPECT_EQ(box->text(),
              "Unable to open file \"x\": No such file or directory.\n\n"
              "Press OK to ignore and risk data corruption.\nPress Abort to kill the program.");
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), "OK");
    // Qt's Czech calls Abort "Zrušit", as it does Cancel.
    EXPECT_EQ(box->button(QMessageBox::Abort)->text(),
              expected == "cs" ? QString::fromUtf8("Zrušit") : QString("Abort"));
    // OK is the default, so pressing Return in haste does not kill the program.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already taken its own flags out of argv. The prefix is 9 characters long, so
    // "--expect=cs" leaves "cs", and the last such option wins.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--expect=", 9) == 0) expected = argv[i] + 9;
    if (expected != "cs" && expected != "en") {
        std::fprintf(stderr, "usage: translation_dialogs_test --expect=cs|en\n");
        return 2;
    }
    // Qt reads this variable when the application object is made, so it must be set before that. A
    // platform the caller has chosen is kept, and otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own start-up path: TApplication makes the QApplication and picks the translation.
    zelkon::toolkit::TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
