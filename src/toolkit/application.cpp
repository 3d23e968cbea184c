#include "toolkit/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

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

// Qt's own translation of its texts into `language` ("qtbase_cs.qm"), or null when the language is empty
// or Qt has none for it. It is looked for in the folder "translations" beside the program (where the
// Windows package carries it), then in Qt's translations folder.
std::unique_ptr<QTranslator> loadToolkitTranslation(const QString& language) {
    if (language.isEmpty()) return nullptr;
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(QStringLiteral("qtbase_") + language, folder)) return translator;
    }
    return nullptr;
}

// While the widget set starts, Qt's messages are held back. Qt reports a platform that cannot start (no
// display, or one that refuses) as a fatal message and would then abort with advice to reinstall; instead
// the user reads one line and the process ends with NoDisplayExitCode. Once it has started, the held
// messages go out as they came.
class StartUpMessages {
  public:
    StartUpMessages() {
        instance_ = this;
        previous_ = qInstallMessageHandler(&StartUpMessages::handle);
    }
    StartUpMessages(const StartUpMessages&) = delete;
    StartUpMessages& operator=(const StartUpMessages&) = delete;
    ~StartUpMessages() {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
        for (const Held& m : held_) {
            const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(),
                                             m.category.constData());
            qt_message_output(m.type, context, m.text);
        }
    }

  private:
    struct Held {
        QtMsgType type;
        QByteArray file, function, category;
        int line;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) {
            std::fputs("zelkon: nelze otevřít displej (grafické prostředí X11 nebo Wayland)\n", stderr);
            std::_Exit(NoDisplayExitCode);
        }
        instance_->held_.push_back(
            {type, context.file, context.function, context.category, context.line, text});
    }

    static inline StartUpMessages* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::vector<Held> held_;
};

}  // namespace

QString ToolkitLanguage(const QLocale& locale) {
    switch (locale.language()) {
        case QLocale::Czech:
        case QLocale::Slovak:
            return QStringLiteral("cs");
        default:
            return {};
    }
}

TApplication::TApplication(int& argc, char** argv) {
    if (!QCoreApplication::instance()) {
        // Logical coordinates stay at 96-DPI values; the screen's exact factor applies, never rounded.
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        {
            StartUpMessages holdMessages;
            ownApplication_ = std::make_unique<TrappingApplication>(argc, argv);
        }
        // The user's first language for messages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG on Unix).
        const QStringList languages = QLocale::system().uiLanguages();
        toolkitTranslation_ = loadToolkitTranslation(ToolkitLanguage(QLocale(languages.value(0))));
        if (toolkitTranslation_) QCoreApplication::installTranslator(toolkitTranslation_.get());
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
    toolkitTranslation_.reset();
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
