#include "toolkit/application.h"

#include <QApplication>
#include <QIcon>
#include <exception>

#include "toolkit/error_trap.h"
#include "toolkit/sysutils.h"

namespace zelkon::toolkit {

bool RequireDerivedFormResource = false;
TApplication* Application = nullptr;

namespace {

// The message loop: whatever escapes an event's receiver is caught here, shown in the error dialog, and
// the loop goes on with the next event.
class TrappingApplication : public QApplication {
  public:
    TrappingApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ShowCurrentException();
            return false;
        }
    }
};

}  // namespace

TApplication::TApplication(int& argc, char** argv) {
    if (!QCoreApplication::instance()) {
        // Logical coordinates stay at 96-DPI values; the screen's exact factor applies, never rounded.
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        ownApplication_ = std::make_unique<TrappingApplication>(argc, argv);
    }
    // The main form's close ends the program through Terminate, not through Qt's last-window rule.
    QApplication::setQuitOnLastWindowClosed(false);
    SetProcessArguments(argc, argv);
    Application = this;
}

TApplication::~TApplication() {
    mainForm_ = nullptr;
    // Forms go first, newest first, while the widget set still exists.
    while (!forms_.empty()) forms_.pop_back();
    if (Application == this) Application = nullptr;
    ownApplication_.reset();
}

void TApplication::Initialize() {
    const QIcon icon(QStringLiteral(":/MAINICON"));
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void TApplication::finishCreate(TForm* form) {
    forms_.emplace_back(form);
    form->Build();
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
    if (terminated_) return;
    if (mainForm_) mainForm_->show();
    if (terminated_) return;
    QApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

QString TApplication::Title() const {
    return ApplicationTitle();
}

}  // namespace zelkon::toolkit
