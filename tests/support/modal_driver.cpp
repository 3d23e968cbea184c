/*
 * A timer tick reaches poll() even while a modal window's exec() blocks the code under test,
 * because that window's nested event loop delivers timer events too. Each tick first checks how
 * long the current modal window has been up, then lets at most one answer act on it. Tests queue
 * the answers beforehand, in the order the windows will appear; the free functions at the end
 * build such answers.
 */
#include "modal_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace zelkon::testing {

ModalDriver::ModalDriver(int watchdogMs) : watchdogMs_(watchdogMs) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
}

void ModalDriver::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The watchdog clock restarts whenever another window becomes the modal one. seen_ turns null
    // when its window is destroyed, so a later window at the same address still counts as new.
    if (modal != seen_) {
        seen_ = modal;
        seenSince_ = now;
    } else if (modal && now - seenSince_ > watchdogMs_) {
        ADD_FAILURE() << "a modal window was left open: " << modal->windowTitle().toStdString();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        seen_ = nullptr;
        return;
    }
    // This stands after the watchdog, so a tick arriving while an answer waits in its own event
    // loop can still time out, but starts no second answer.
    if (busy_ || !modal) return;
    busy_ = true;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages << box->text();
        if (!boxAnswers_.empty()) {
            // The answer leaves the queue before it runs, as it may itself queue more.
            auto act = std::move(boxAnswers_.front());
            boxAnswers_.pop_front();
            act(box);
        } else {
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            (ok ? ok : box->defaultButton())->click();
        }
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        ++fileDialogsShown;
        if (fileAnswers_.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            dialog->reject();
        } else {
            auto act = std::move(fileAnswers_.front());
            fileAnswers_.pop_front();
            act(dialog);
        }
    }
    busy_ = false;
}

std::function<void(QFileDialog*)> typeAndAccept(const QString& name) {
    return [name](QFileDialog* d) {
        // As a user's typing does (the name box has the focus then), the typed name replaces the
        // selection of the file that the dialog showed.
        d->findChild<QLineEdit*>("fileNameEdit")->setText(name);
        d->findChild<QListView*>("listView")->clearSelection();
        // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs
        // the file dialog's version.
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, reading the name box
    };
}

void cancelDialog(QFileDialog* dialog) {
    dialog->reject();
}

std::function<void(QMessageBox*)> pressButton(QMessageBox::StandardButton button, QString* text) {
    return [button, text](QMessageBox* box) {
        if (text) *text = box->text();
        box->button(button)->click();
    };
}

}  // namespace zelkon::testing
