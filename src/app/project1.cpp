// zelkon: a small text editor. The start-up sequence.
#include "app/unit1.h"
#include "toolkit/application.h"

// zelkon_bench, the build of this program for the benchmarks, adds their hook; zelkon has none.
#if defined(ZELKON_BENCH_HOOK)
#include "bench_hook.h"
#endif

using zelkon::toolkit::Application;

int main(int argc, char** argv) {
    zelkon::toolkit::TApplication application(argc, argv);  // the widget set for this system
    zelkon::toolkit::RequireDerivedFormResource = true;
    Application->Scaled = true;
    Application->MainFormOnTaskBar = true;
    Application->Initialize();
    Application->CreateForm(Form1);
#if defined(ZELKON_BENCH_HOOK)
    zelkon::bench::installBenchHook(*Form1);
#endif
    Application->Run();
    return 0;
}
