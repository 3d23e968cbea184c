// The application object: start-up, the list of forms, the message loop and its end.
#pragma once

#include <QString>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "toolkit/forms.h"

class QApplication;
class QLocale;
class QTranslator;

namespace zelkon::toolkit {

// When true, a form class is only ever built from its form description: CreateForm fails for a form
// class that names none.
extern bool RequireDerivedFormResource;

// The language of Qt's own translation that a user of `locale` sees the toolkit's texts in (the file
// dialogs' buttons and labels, the error dialog's buttons): "cs" for Czech and Slovak users, since the
// program itself speaks Czech; empty for everyone else, who keep Qt's built-in English.
QString ToolkitLanguage(const QLocale& locale);

// The exit status of a process whose widget set could not start (no display could be opened).
inline constexpr int NoDisplayExitCode = 1;

class TApplication {
  public:
    // Sets up the widget set for the process (the QApplication, unless one exists) and makes this the
    // global Application. With its own QApplication it also loads Qt's translation for the user's
    // language (ToolkitLanguage of the system locale) when Qt ships one. When the widget set cannot
    // start (no display), it says so in one line on standard error and ends the process with
    // NoDisplayExitCode.
    TApplication(int& argc, char** argv);
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    // Destroys every form, then the widget set if this object created it.
    ~TApplication();

    bool Scaled = false;             // windows scale to the screen density (Qt's high-DPI scaling)
    bool MainFormOnTaskBar = false;  // the taskbar button is the main window's own (always so with Qt)

    // Loads the application icon, the resource "MAINICON".
    void Initialize();

    // Allocates a form of class T, assigns it to `ref` before its construction begins, constructs and
    // builds it (description, OnCreate, scaling); the first form created becomes the main form.
    // CreateForm<TDerived>(ref) builds a class derived from ref's class instead.
    template <class T = void, class R>
    void CreateForm(R*& ref) {
        using Class = std::conditional_t<std::is_void_v<T>, R, T>;
        static_assert(std::is_base_of_v<TForm, Class> && std::is_base_of_v<R, Class>);
        void* memory = ::operator new(sizeof(Class));
        ref = static_cast<Class*>(memory);
        Class* form = nullptr;
        try {
            form = ::new (memory) Class();
        } catch (...) {
            ref = nullptr;
            ::operator delete(memory);
            throw;
        }
        ref = form;
        finishCreate(form);
    }

    // Shows the main form and runs the message loop until Terminate.
    void Run();
    // Marks the application terminated: the message loop ends once the waiting messages are dispatched.
    void Terminate();
    bool Terminated() const { return terminated_; }
    TForm* MainForm() const { return mainForm_; }
    // The executable's file name without its extension.
    QString Title() const;

  private:
    void finishCreate(TForm* form);

    std::unique_ptr<QApplication> ownApplication_;
    std::unique_ptr<QTranslator> toolkitTranslation_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

// The one application object of the process, set by TApplication's constructor.
extern TApplication* Application;

}  // namespace zelkon::toolkit
