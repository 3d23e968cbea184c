// The open and save dialogs, driven through Qt's own file dialog on the offscreen platform.
#include "toolkit/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "modal_driver.h"
#include "scratch_files.h"

using zelkon::toolkit::TFileDialogBase;
using zelkon::toolkit::TOpenDialog;
using zelkon::toolkit::TSaveDialog;

namespace {

// Before QApplication exists (static initialisation), home and configuration folder point at an empty
// scratch folder, so that any settings file Qt might write would show up there.
zelkon::testing::ScratchHome scratchHome;

using zelkon::testing::typeAndAccept;

struct Seen {
    QString title, folder, name, types;
};

// Runs Execute() while `act` answers the dialog once it is shown. A dialog (or a question on top of it)
// still open after a few seconds fails the test instead of hanging it.
bool runDialog(TFileDialogBase& component, const std::function<void(QFileDialog*)>& act,
               Seen* seen = nullptr) {
    zelkon::testing::ModalDriver modals;
    modals.answerFileDialog([&](QFileDialog* dialog) {
        if (seen) {
            seen->title = dialog->windowTitle();
            seen->folder = dialog->directory().absolutePath();
            seen->name = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            seen->types = dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
        }
        act(dialog);
    });
    const bool accepted = component.Execute();
    EXPECT_TRUE(modals.messages.isEmpty())
        << "a question was asked: " << modals.messages.join("; ").toStdString();
    return accepted;
}

class FileDialogs : public ::testing::Test {
  protected:
    QString at(const QString& name) const { return QDir(work()).absoluteFilePath(name); }
    QString work() const { return QString::fromStdString(work_.path().string()); }
    zelkon::testing::ScratchDir work_;
    zelkon::testing::WorkingFolder cwd_{work_.path()};
};

TEST_F(FileDialogs, FirstUseStartsInTheWorkingFolderAndReturnsATypedMissingName) {
    TOpenDialog open;
    Seen seen;
    ASSERT_TRUE(runDialog(open, typeAndAccept("nothing-here"), &seen));
    EXPECT_EQ(seen.title, "Open existing file");
    EXPECT_EQ(seen.folder, QDir(work()).absolutePath());
    EXPECT_EQ(seen.name, "");
    EXPECT_EQ(seen.types, "All files (*.*)");
    EXPECT_EQ(open.FileName(),
              QDir::toNativeSeparators(at("nothing-here")));  // no must-exist check, no extension added
    EXPECT_EQ(QDir::currentPath(), QDir(work()).absolutePath());
}

TEST_F(FileDialogs, EachDialogReopensAtItsOwnLastPath) {
    QDir(work()).mkdir("sub");
    TOpenDialog open;
    TSaveDialog save;
    ASSERT_TRUE(runDialog(open, typeAndAccept(at("sub/a.txt"))));
    ASSERT_TRUE(runDialog(save, typeAndAccept("b")));
    EXPECT_EQ(save.FileName(), QDir::toNativeSeparators(at("b")));

    Seen seen;
    EXPECT_FALSE(runDialog(
        open, [](QFileDialog* d) { d->reject(); }, &seen));
    EXPECT_EQ(seen.folder, at("sub"));
    EXPECT_EQ(seen.name, "a.txt");
    EXPECT_EQ(open.FileName(), QDir::toNativeSeparators(at("sub/a.txt")));  // a cancel changes nothing

    EXPECT_FALSE(runDialog(
        save, [](QFileDialog* d) { d->reject(); }, &seen));
    EXPECT_EQ(seen.title, "Save file as");
    EXPECT_EQ(seen.folder, QDir(work()).absolutePath());
    EXPECT_EQ(seen.name, "b");
    EXPECT_EQ(QDir::currentPath(), QDir(work()).absolutePath());
}

TEST_F(FileDialogs, SaveReturnsAnExistingFileWithoutAQuestion) {
    zelkon::testing::writeBytes(at("exists.txt").toStdString(), "x");
    TSaveDialog save;
    ASSERT_TRUE(runDialog(save, typeAndAccept("exists.txt")));
    EXPECT_EQ(save.FileName(), QDir::toNativeSeparators(at("exists.txt")));
}

// "*.*" stands for every file: a name without a dot is listed too.
TEST_F(FileDialogs, FilesWithoutADotAreListed) {
    zelkon::testing::writeBytes(at("README").toStdString(), "x");
    TOpenDialog open;
    bool listed = false;
    runDialog(open, [&](QFileDialog* d) {
        auto* view = d->findChild<QListView*>("listView");
        listed = QTest::qWaitFor([&] {
            const auto* model = view->model();
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r) {
                const QModelIndex i = model->index(r, 0, root);
                if (i.data().toString() == "README" && (model->flags(i) & Qt::ItemIsEnabled)) return true;
            }
            return false;
        });
        d->reject();
    });
    EXPECT_TRUE(listed);
}

// Runs last (tests run in file order): after every dialog above, nothing was written to the home folder.
TEST_F(FileDialogs, LeavesNoSettingsInTheHomeFolder) {
    TOpenDialog open;
    TSaveDialog save;
    runDialog(open, [](QFileDialog* d) { d->reject(); });
    runDialog(save, typeAndAccept("c"));
    EXPECT_TRUE(std::filesystem::is_empty(scratchHome.path()));
}

}  // namespace
