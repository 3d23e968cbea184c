// The one error trap: every event handler runs inside it, so no exception ever crosses Qt's event loop.
// A caught error is shown in the application's default error dialog.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QMessageBox;

namespace zelkon::toolkit {

// Runs `handler`; any exception it throws is caught and shown with ShowErrorDialog. Returns false when
// an exception was caught.
bool RunTrapped(const std::function<void()>& handler);

// Shows the exception being handled in the error dialog; call it only inside a catch block. A lack of
// memory (std::bad_alloc) is shown in the system's words for it (strerror(ENOMEM)).
// Never throws: where not even the dialog can be built, the message goes to the standard error stream.
void ShowCurrentException() noexcept;

// The dialog text for an error message: the message with a full stop added unless it ends in one, a
// blank line and the two instructions.
QString ErrorDialogText(const QString& message);

// The default error dialog, built but not shown: error icon, the application's title, OK (default) and
// Abort.
std::unique_ptr<QMessageBox> MakeErrorDialog(const QString& message);

// Shows the error dialog modally. OK or closing returns; Abort ends the process at once with exit code 0.
void ShowErrorDialog(const QString& message);

// The application's title: the executable's file name without its extension.
QString ApplicationTitle();

// What Abort calls to end the process (std::_Exit by default). Tests replace it; nullptr restores it.
using ProcessExit = void (*)(int code);
void SetProcessExitForTesting(ProcessExit exitFunction);

}  // namespace zelkon::toolkit
