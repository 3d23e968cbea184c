#include "editor/view/busy_work.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <utility>

namespace zelkon::view {

namespace {

BusyTimes busyTimes;
BusyWork* openWork = nullptr;
QProgressDialog* shownWindow = nullptr;

bool isUserInput(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

void SetBusyTimesForTesting(BusyTimes times) {
    busyTimes = times;
}

QProgressDialog* BusyWork::progressWindowForTesting() {
    return shownWindow;
}

BusyWork::BusyWork(QWidget* window, QString label, QWidget* frozen, Pointer pointer)
    : outer_(openWork == nullptr), window_(window), label_(std::move(label)), frozen_(frozen) {
    if (!outer_) return;
    openWork = this;
    clock_.start();
    scope_.emplace(this);
    if (pointer == Pointer::AtOnce) showPointer();
}

BusyWork::~BusyWork() {
    if (!outer_) return;
    if (letThrough_) {
        // Keys and clicks that came since the last round are dropped too, not replayed afterwards.
        try {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } catch (...) {
        }
    }
    if (dialog_) {
        shownWindow = nullptr;
        delete dialog_;
    }
    if (letThrough_) qApp->removeEventFilter(this);
    if (frozen_ && letThrough_) frozen_->setUpdatesEnabled(true);
    if (pointerShown_) QGuiApplication::restoreOverrideCursor();
    scope_.reset();
    openWork = nullptr;
}

void BusyWork::showPointer() {
    if (pointerShown_) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    pointerShown_ = true;
}

void BusyWork::showWindow() {
    auto dialog = std::make_unique<QProgressDialog>(window_);
    dialog->setWindowTitle(QCoreApplication::applicationName());
    dialog->setLabelText(label_);
    auto* button = new QPushButton(QStringLiteral("Zrušit"), dialog.get());
    dialog->setCancelButton(button);
    dialog->setRange(0, 1000);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Modal in effect: the event filter keeps every input but Escape from the main window. A window
    // modal in Qt's sense would have Qt drop Escape too, when the keyboard is still on the main window.
    dialog->setWindowModality(Qt::NonModal);
    connect(dialog.get(), &QProgressDialog::canceled, this, [this] { cancelled_ = true; });
    dialog->show();
    cancelButton_ = button;
    dialog_ = dialog.release();
    shownWindow = dialog_;
}

void BusyWork::tick(std::int64_t done, std::int64_t total) {
    if (!outer_ || thrown_) return;
    showPointer();
    const qint64 now = clock_.elapsed();
    if (now < busyTimes.eventsAfterMs || (letThrough_ && now - lastEvents_ < busyTimes.eventsEveryMs)) return;
    if (!letThrough_) {
        letThrough_ = true;
        // From here on the window system's events come through, the user's input does not.
        if (frozen_) frozen_->setUpdatesEnabled(false);
        qApp->installEventFilter(this);
    }
    lastEvents_ = now;
    try {
        if (!dialog_ && now >= busyTimes.windowAfterMs) showWindow();
        if (dialog_ && total > 0)
            dialog_->setValue(
                static_cast<int>(1000 * static_cast<double>(done) / static_cast<double>(total)));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } catch (...) {
        // The work matters more than showing its progress: it goes on without.
    }
    if (cancelled_) {
        thrown_ = true;
        throw editor::WorkCancelled{};
    }
}

bool BusyWork::belongsToWindow(QObject* o) const {
    if (o == dialog_->windowHandle()) return true;
    auto* w = qobject_cast<QWidget*>(o);
    return w && w->window() == dialog_;
}

bool BusyWork::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (!isUserInput(t)) return false;
    if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelled_ = true;
        return true;
    }
    // Clicks on the progress window reach its button; closing it calls the work off.
    if (dialog_ && belongsToWindow(watched)) {
        if (t == QEvent::Close) cancelled_ = true;
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) return false;
    }
    return true;
}

}  // namespace zelkon::view
