// Tests of the program's window and of the component layer under it: an application object per test,
// made as the program's start-up makes it, and the main window built from its form description.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/unit1.h"
#include "editor/core/editor.h"
#include "editor/view/synedit.h"
#include "show_active.h"
#include "toolkit/application.h"
#include "toolkit/sysutils.h"

namespace zelkon::testing {

class ApplicationTest : public ::testing::Test {
  protected:
    void TearDown() override {
        app_.reset();
        Form1 = nullptr;
        toolkit::SetCommandLine({});
    }

    // A new application object, switched on as the program's start-up does, with this command line
    // (program name first); the one before goes first, with its forms.
    void startApplication(std::vector<std::string> commandLine = {"zelkon"}) {
        app_.reset();
        Form1 = nullptr;
        toolkit::SetCommandLine(std::move(commandLine));
        app_ = std::make_unique<toolkit::TApplication>(argc_, argv_);
        toolkit::RequireDerivedFormResource = true;
        toolkit::Application->Scaled = true;
        toolkit::Application->MainFormOnTaskBar = true;
        toolkit::Application->Initialize();
    }
    void stopApplication() {
        app_.reset();
        Form1 = nullptr;
    }

    static void showActive(QWidget* window) { zelkon::testing::showActive(window); }

    // Runs the application's message loop with `first` as its first message; false when the loop did
    // not end by itself within 10 seconds and had to be stopped.
    static bool runLoopWith(QObject* context, const std::function<void()>& first) {
        bool watchdog = false;
        QTimer::singleShot(0, context, first);
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            watchdog = true;
            QCoreApplication::exit(1);
        });
        stop.start(10000);
        toolkit::Application->Run();
        return !watchdog;
    }

  private:
    std::unique_ptr<toolkit::TApplication> app_;
    int argc_ = 1;
    char arg0_[8] = "zelkon";
    char* argv_[2] = {arg0_, nullptr};
};

class ProgramWindowTest : public ApplicationTest {
  protected:
    // The program as started with this command line: a new application object and its main window,
    // built from the description with FormCreate run, not shown yet. F is TForm1 or a class derived
    // from it (to watch its handlers).
    template <class F = TForm1>
    F& startProgram(std::vector<std::string> commandLine = {"zelkon"}) {
        startApplication(std::move(commandLine));
        toolkit::Application->CreateForm<F>(Form1);
        return static_cast<F&>(*Form1);
    }

    // One more window in the running application (started on first use), built with this command line
    // and shown at 800 x 600: a fresh window for each case of a handler test.
    TForm1& createForm(std::vector<std::string> commandLine = {"zelkon"}) {
        if (!toolkit::Application) startApplication();
        toolkit::SetCommandLine(std::move(commandLine));
        toolkit::Application->CreateForm(Form1);
        toolkit::SetCommandLine({});
        Form1->resize(800, 600);
        Form1->show();
        return *Form1;
    }

    static editor::Editor& editorOf(TForm1& form) { return form.SynEdit1->editor(); }
};

}  // namespace zelkon::testing
