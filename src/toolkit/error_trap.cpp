#include "toolkit/error_trap.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace zelkon::toolkit {

namespace {

void exitAtOnce(int code) {
    std::_Exit(code);
}

ProcessExit processExit = &exitAtOnce;

// Room held back for the error dialog: a handler that ran out of memory may have left too little to build
// the dialog that says so. The room is given back before the dialog is built and taken again afterwards;
// its pages are never touched, so it costs address space, not memory.
constexpr std::size_t kDialogRoom = std::size_t{8} << 20;
std::unique_ptr<char[]> dialogRoom;

void holdDialogRoom() noexcept {
    if (!dialogRoom) dialogRoom.reset(new (std::nothrow) char[kDialogRoom]);
}

[[maybe_unused]] const bool dialogRoomHeld = (holdDialogRoom(), true);

}  // namespace

void SetProcessExitForTesting(ProcessExit exitFunction) {
    processExit = exitFunction ? exitFunction : &exitAtOnce;
}

QString ApplicationTitle() {
    QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty() && !QCoreApplication::arguments().isEmpty())
        path = QCoreApplication::arguments().first();
    return QFileInfo(path).completeBaseName();
}

QString ErrorDialogText(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    text +=
        QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
    return text;
}

std::unique_ptr<QMessageBox> MakeErrorDialog(const QString& message) {
    // Over the window in use, if any, so that it is centred on it and modal to it.
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Critical, ApplicationTitle(), ErrorDialogText(message),
                                      QMessageBox::Ok | QMessageBox::Abort, QApplication::activeWindow());
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

void ShowErrorDialog(const QString& message) {
    const auto box = MakeErrorDialog(message);
    if (box->exec() == QMessageBox::Abort) processExit(0);
}

void ShowCurrentException() noexcept {
    const char* text = "Unknown error";
    bool noMemory = false;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // The system's own words for the lack of memory, rather than the name of the C++ type.
        text = std::strerror(ENOMEM);
        noMemory = true;
        dialogRoom.reset();
    } catch (const std::exception& error) {
        text = error.what();
    } catch (...) {
    }
    try {
        ShowErrorDialog(noMemory ? QString::fromLocal8Bit(text) : QString::fromUtf8(text));
    } catch (...) {
        // Not even the dialog could be had: the message goes to the standard error stream, and the program
        // goes on.
        std::fprintf(stderr, "%s\n", text);
    }
    holdDialogRoom();
}

bool RunTrapped(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

}  // namespace zelkon::toolkit
