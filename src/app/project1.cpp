// zelkon: a small text editor. The start-up sequence.
#include "app/unit1.h"
#include "toolkit/application.h"

using zelkon::toolkit::Application;

int main(int argc, char** argv) {
    zelkon::toolkit::TApplication application(argc, argv);  // the widget set for this system
    zelkon::toolkit::RequireDerivedFormResource = true;
    Application->Scaled = true;
    Application->MainFormOnTaskBar = true;
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
