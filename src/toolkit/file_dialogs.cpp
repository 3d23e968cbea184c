// The open and save dialogs on Qt's own file dialog, built per call so that no state outlives it
// except the last returned path, which each component keeps for the life of the process.
#include "toolkit/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSettings>
#include <utility>

namespace zelkon::toolkit {

namespace {

// QFileDialog reads its last folder, history and sidebar from QSettings(UserScope, "QtProject") when it
// is built and writes them back when it is destroyed. zelkon keeps no settings, so both are sent to a
// place below a regular file (the program itself): the file is never found, and QSettings cannot create
// the folder for it, so it reports an access error instead of writing. The file system is not touched.
void keepQtSettingsAway() {
    static const bool done = [] {
        QString exe = QCoreApplication::applicationFilePath();
        if (exe.isEmpty() || !QFileInfo(exe).isFile()) exe = QStringLiteral("/proc/self/exe");
        const QString nowhere = exe + QStringLiteral("/no-settings");
        // On Windows the native format is the registry, which takes no path: the dialog's settings go
        // through the file format there too.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, nowhere);
        return true;
    }();
    (void)done;
}

}  // namespace

TFileDialogBase::TFileDialogBase(QObject* parent, QString title, bool saving)
    : QObject(parent), title_(std::move(title)), saving_(saving) {}

bool TFileDialogBase::Execute() {
    keepQtSettingsAway();
    QFileDialog dialog(QApplication::activeWindow(), title_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(saving_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile in both modes: a typed name that does not exist is returned as it is.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (saving_) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The filter goes in before the name: in save mode Qt rewrites the name box's extension to the
    // filter's whenever a filter is applied.
    dialog.setNameFilter(QStringLiteral("All files (*.*)"));
    // "*.*" means every file here, also names without a dot, which Qt's wildcard would hide.
    if (auto* model = dialog.findChild<QFileSystemModel*>()) model->setNameFilters({QStringLiteral("*")});
    if (lastPath_.isEmpty()) {
        dialog.setDirectory(QDir::currentPath());
    } else {
        dialog.setDirectory(QFileInfo(lastPath_).absolutePath());
        dialog.selectFile(lastPath_);
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    // The path as the system writes it (backslashes on Windows), for the title and the messages.
    fileName_ = QDir::toNativeSeparators(chosen.first());
    lastPath_ = chosen.first();
    return true;
}

TOpenDialog::TOpenDialog(QObject* parent)
    : TFileDialogBase(parent, QStringLiteral("Open existing file"), false) {}

TSaveDialog::TSaveDialog(QObject* parent) : TFileDialogBase(parent, QStringLiteral("Save file as"), true) {}

}  // namespace zelkon::toolkit
