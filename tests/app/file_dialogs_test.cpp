// The open and save dialogs, driven through Qt's own file dialog on the offscreen platform.
#include "toolkit/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using zelkon::toolkit::TFileDialogBase;
using zelkon::toolkit::TOpenDialog;
using zelkon::toolkit::TSaveDialog;

namespace {

// Before QApplication exists (static initialisation), home and configuration folder point at an empty
// scratch folder, so that any settings file Qt might write would show up there.
struct ScratchHome {
    ScratchHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelkon-home-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        path = tmpl;
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ScratchHome() { std::filesystem::remove_all(path); }
    std::string path;
};
ScratchHome scratchHome;

struct Seen {
    QString title, folder, name, types;
};

// Runs Execute() while `act` answers the dialog once it is shown. A dialog (or a question on top of it)
// still open after a few seconds fails the test instead of hanging it.
bool runDialog(TFileDialogBase& component, const std::function<void(QFileDialog*)>& act, Seen* seen = nullptr) {
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || answered) return;
        answered = true;
        if (seen) {
            seen->title = dialog->windowTitle();
            seen->folder = dialog->directory().absolutePath();
            seen->name = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            seen->types = dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
        }
        act(dialog);
    });
    poll.start(10);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        ADD_FAILURE() << "a dialog was left open";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    });
    watchdog.start(5000);
    return component.Execute();
}

auto typeAndAccept(const QString& name) {
    return [name](QFileDialog* d) {
        // As a user's typing does (the name box has the focus then), the typed name replaces the
        // selection of the file that the dialog showed.
        d->findChild<QLineEdit*>("fileNameEdit")->setText(name);
        d->findChild<QListView*>("listView")->clearSelection();
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, reading the name box
    };
}

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        startCwd_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work_.path()));
    }
    void TearDown() override { QDir::setCurrent(startCwd_); }
    QString at(const QString& name) const { return QDir(work_.path()).absoluteFilePath(name); }
    QTemporaryDir work_;
    QString startCwd_;
};

TEST_F(FileDialogs, FirstUseStartsInTheWorkingFolderAndReturnsATypedMissingName) {
    TOpenDialog open;
    Seen seen;
    ASSERT_TRUE(runDialog(open, typeAndAccept("nothing-here"), &seen));
    EXPECT_EQ(seen.title, "Open existing file");
    EXPECT_EQ(seen.folder, QDir(work_.path()).absolutePath());
    EXPECT_EQ(seen.name, "");
    EXPECT_EQ(seen.types, "All files (*.*)");
    EXPECT_EQ(open.FileName(), at("nothing-here"));  // no must-exist check, no extension added
    EXPECT_EQ(QDir::currentPath(), QDir(work_.path()).absolutePath());
}

TEST_F(FileDialogs, EachDialogReopensAtItsOwnLastPath) {
    QDir(work_.path()).mkdir("sub");
    TOpenDialog open;
    TSaveDialog save;
    ASSERT_TRUE(runDialog(open, typeAndAccept(at("sub/a.txt"))));
    ASSERT_TRUE(runDialog(save, typeAndAccept("b")));
    EXPECT_EQ(save.FileName(), at("b"));

    Seen seen;
    EXPECT_FALSE(runDialog(open, [](QFileDialog* d) { d->reject(); }, &seen));
    EXPECT_EQ(seen.folder, at("sub"));
    EXPECT_EQ(seen.name, "a.txt");
    EXPECT_EQ(open.FileName(), at("sub/a.txt"));  // a cancel changes nothing

    EXPECT_FALSE(runDialog(save, [](QFileDialog* d) { d->reject(); }, &seen));
    EXPECT_EQ(seen.title, "Save file as");
    EXPECT_EQ(seen.folder, QDir(work_.path()).absolutePath());
    EXPECT_EQ(seen.name, "b");
    EXPECT_EQ(QDir::currentPath(), QDir(work_.path()).absolutePath());
}

TEST_F(FileDialogs, SaveReturnsAnExistingFileWithoutAQuestion) {
    std::ofstream(at("exists.txt").toStdString()) << "x";
    TSaveDialog save;
    ASSERT_TRUE(runDialog(save, typeAndAccept("exists.txt")));
    EXPECT_EQ(save.FileName(), at("exists.txt"));
}

// "*.*" stands for every file: a name without a dot is listed too.
TEST_F(FileDialogs, FilesWithoutADotAreListed) {
    std::ofstream(at("README").toStdString()) << "x";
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
    EXPECT_TRUE(std::filesystem::is_empty(scratchHome.path));
}

}  // namespace
