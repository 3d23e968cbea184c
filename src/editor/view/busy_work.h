// Long work on the window's document, run in the one thread without the window looking hung.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

#include "editor/core/progress.h"

class QProgressDialog;
class QPushButton;
class QWidget;

namespace zelkon::view {

// When the window lets events through, how often it does so (often enough for repaints and the
// desktop's ping, rarely enough to cost nothing next to the work), and when the progress window appears.
struct BusyTimes {
    int eventsAfterMs = 200;
    int eventsEveryMs = 20;
    int windowAfterMs = 1000;
};
// Tests shorten the times so that nothing waits for seconds; {} restores the defaults.
void SetBusyTimesForTesting(BusyTimes times);

// Open for the length of one command. The core's long loops tick it; it shows a busy pointer, past
// eventsAfterMs lets the window system's events through (repaints, the desktop's "are you alive" ping)
// while keys and clicks are dropped, and past windowAfterMs shows a modal progress window with `label`,
// the share done and "Zrušit". Escape or "Zrušit" makes the next tick throw WorkCancelled once; the
// edit scopes take the work back. `frozen` (the editor view) is not repainted while the work runs, since
// its document is half way. Opened while another one is open, it does nothing: the outer one goes on.
class BusyWork final : public QObject, public editor::Progress {
  public:
    enum class Pointer { AtOnce, FirstTick };  // FirstTick: only work long enough to tick gets one

    BusyWork(QWidget* window, QString label, QWidget* frozen, Pointer pointer = Pointer::AtOnce);
    ~BusyWork() override;
    BusyWork(const BusyWork&) = delete;
    BusyWork& operator=(const BusyWork&) = delete;

    void tick(std::int64_t done, std::int64_t total) override;

    // The progress window, while it is shown (for tests).
    static QProgressDialog* progressWindowForTesting();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showPointer();
    void showWindow();
    bool belongsToWindow(QObject* o) const;

    bool outer_;
    QPointer<QWidget> window_;
    QString label_;
    QPointer<QWidget> frozen_;
    bool pointerShown_ = false;
    bool letThrough_ = false;  // the window system's events come through
    bool cancelled_ = false;
    bool thrown_ = false;
    QElapsedTimer clock_;
    qint64 lastEvents_ = 0;
    QProgressDialog* dialog_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::optional<editor::ProgressScope> scope_;
};

}  // namespace zelkon::view
