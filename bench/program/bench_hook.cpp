#include "bench_hook.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>

#include "app/unit1.h"
#include "editor/view/synedit.h"
#include "process_memory.h"

namespace zelkon::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Processor time of the whole process so far (user and system), in seconds: steadier than the wall clock
// on a machine busy with other work. 0 where the system does not tell.
double cpuSeconds() {
#if defined(CLOCK_PROCESS_CPUTIME_ID)
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
#else
    return 0;
#endif
}

class BenchHook : public QObject {
  public:
    BenchHook(TForm1& form, std::string reportPath, QStringList commands)
        : QObject(&form), form_(form), reportPath_(std::move(reportPath)), commands_(std::move(commands)) {
        form_.SynEdit1->viewport()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The filter sees the paint before it happens; the zero timer runs once it and the flush are done.
        if (event->type() == QEvent::Paint && !ready_) {
            ready_ = true;
            QTimer::singleShot(0, this, [this] {
                drain();
                // The wall clock, so that a script can tell the time since it started the program.
                const std::chrono::duration<double> now = std::chrono::system_clock::now().time_since_epoch();
                const Resident r = resident();
                report(QStringLiteral("ready %1 %2 %3 %4 %5")
                           .arg(now.count(), 0, 'f', 6)
                           .arg(form_.SynEdit1->editor().lineCount())
                           .arg(r.peakKiB)
                           .arg(r.nowKiB)
                           .arg(cpuSeconds(), 0, 'f', 6));
                QTimer::singleShot(0, this, [this] { runNext(); });
            });
        }
        return false;
    }

  private:
    // Handles what the command left waiting (its repaint among it), as the event loop would before it
    // goes idle.
    static void drain() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    void report(const QString& line) {
        std::ofstream out(reportPath_, std::ios::app);
        out << line.toStdString() << '\n';
    }

    void key(int k, Qt::KeyboardModifiers mods) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(form_.SynEdit1, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        QCoreApplication::sendEvent(form_.SynEdit1, &release);
    }

    // Runs one command as the user would give it; false for a command it does not know.
    bool dispatch(const QString& command) {
        const QString arg = command.section(QLatin1Char(':'), 1);
        if (command.startsWith(QLatin1String("search:")))
            form_.EditSearch->setText(arg);
        else if (command.startsWith(QLatin1String("replacement:")))
            form_.EditReplace->setText(arg);
        else if (command == QLatin1String("replace-all"))
            form_.Button1->click();
        else if (command == QLatin1String("diacritics"))
            form_.MenuItem8->Action()->trigger();
        else if (command == QLatin1String("undo"))
            key(Qt::Key_Z, Qt::ControlModifier);
        else if (command == QLatin1String("redo"))
            key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else if (command == QLatin1String("select-all"))
            key(Qt::Key_A, Qt::ControlModifier);
        else if (command == QLatin1String("delete"))
            key(Qt::Key_Delete, Qt::NoModifier);
        else if (command == QLatin1String("end"))
            key(Qt::Key_End, Qt::ControlModifier);
        else if (command == QLatin1String("save"))
            key(Qt::Key_S, Qt::ControlModifier);
        else if (command == QLatin1String("quit"))
            form_.MenuItem2->Action()->trigger();
        else
            return false;
        return true;
    }

    void runNext() {
        if (next_ >= commands_.size()) return;
        const QString command = commands_[next_++];
        resetPeak();
        const double cpuStart = cpuSeconds();
        const auto start = Clock::now();
        if (!dispatch(command)) {
            report(command + QStringLiteral(" unknown"));
            return;
        }
        drain();
        const std::chrono::duration<double> took = Clock::now() - start;
        const Resident r = resident();
        report(QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(command)
                   .arg(took.count(), 0, 'f', 6)
                   .arg(r.peakKiB)
                   .arg(r.nowKiB)
                   .arg(cpuSeconds() - cpuStart, 0, 'f', 6));
        QTimer::singleShot(0, this, [this] { runNext(); });
    }

    TForm1& form_;
    std::string reportPath_;
    QStringList commands_;
    qsizetype next_ = 0;
    bool ready_ = false;
};

}  // namespace

void installBenchHook(TForm1& form) {
    const char* path = std::getenv("ZELKON_BENCH_READY");
    if (path == nullptr || *path == '\0') return;
    const char* commands = std::getenv("ZELKON_BENCH_COMMANDS");
    new BenchHook(form, path,
                  QString::fromUtf8(commands ? commands : "").split(QLatin1Char(','), Qt::SkipEmptyParts));
}

}  // namespace zelkon::bench
