// Answers the modal windows (file dialogs, message boxes) that code under test opens, from inside their
// own event loops, as a user would. Needs Qt's own (non-native) dialogs, as the offscreen platform has.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace zelkon::testing {

// While it lives it looks at QApplication::activeModalWidget() every 10 ms. File dialogs and message
// boxes take the answers queued for their kind, in turn. A message box without a queued answer is closed
// with OK; a file dialog without one fails the test and is rejected. Every message box's text is kept in
// `messages`. A modal window still open after the watchdog time fails the test, and every visible dialog
// is then rejected, so that a test fails instead of hanging.
class ModalDriver {
  public:
    explicit ModalDriver(int watchdogMs = 5000);

    void answerFileDialog(std::function<void(QFileDialog*)> act) { fileAnswers_.push_back(std::move(act)); }
    void answerMessageBox(std::function<void(QMessageBox*)> act) { boxAnswers_.push_back(std::move(act)); }

    QStringList messages;
    int fileDialogsShown = 0;

  private:
    void poll();
    QTimer timer_;
    int watchdogMs_;
    bool busy_ = false;  // an answer is running (it may wait and so come back here)
    QPointer<QWidget> seen_;
    qint64 seenSince_ = 0;
    std::deque<std::function<void(QFileDialog*)>> fileAnswers_;
    std::deque<std::function<void(QMessageBox*)>> boxAnswers_;
};

// Answers for file dialogs: type a name into the name box and accept, or cancel.
std::function<void(QFileDialog*)> typeAndAccept(const QString& name);
void cancelDialog(QFileDialog* dialog);
// An answer for a message box: press `button`, keeping the box's text in `text` if given.
std::function<void(QMessageBox*)> pressButton(QMessageBox::StandardButton button, QString* text = nullptr);

}  // namespace zelkon::testing
