// A main window built as the program builds it (form description, FormCreate), for tests of its handlers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/unit1.h"
#include "editor/core/editor.h"
#include "editor/view/synedit.h"
#include "toolkit/application.h"
#include "toolkit/sysutils.h"

class ProgramWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char program[] = "zelkon";
        static char* argv[] = {program, nullptr};
        application_ = new zelkon::toolkit::TApplication(argc, argv);
        zelkon::toolkit::RequireDerivedFormResource = true;
    }
    static void TearDownTestSuite() {
        delete application_;
        application_ = nullptr;
    }

    // The window, shown, as started with the given command line.
    static TForm1& createForm(std::vector<std::string> commandLine = {"zelkon"}) {
        zelkon::toolkit::SetCommandLine(std::move(commandLine));
        zelkon::toolkit::Application->CreateForm(Form1);
        zelkon::toolkit::SetCommandLine({});
        Form1->resize(800, 600);
        Form1->show();
        return *Form1;
    }
    static zelkon::editor::Editor& editorOf(TForm1& form) { return form.SynEdit1->editor(); }

    static inline zelkon::toolkit::TApplication* application_ = nullptr;
};
