#include "toolkit/error_trap.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace zelkon::toolkit {

namespace {

void exitAtOnce(int code) {
    std::_Exit(code);
}

ProcessExit processExit = &exitAtOnce;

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

void ShowCurrentException() {
    QString message;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // The system's own words for the lack of memory, rather than the name of the C++ type.
        message = QString::fromLocal8Bit(std::strerror(ENOMEM));
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    ShowErrorDialog(message);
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
