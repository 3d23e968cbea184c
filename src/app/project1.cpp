// zelkon: a small text editor. The start-up sequence.
#include "app/bench_hook.h"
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
    zelkon::app::installBenchHook(*Form1);  // scripts/bench only: inert unless its variable is set
    Application->Run();
    return 0;
}
