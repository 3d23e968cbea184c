#include "app/command_line.h"

#include <string_view>

namespace zelkon::app {

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    line.toolkitArgc = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            line.afterDashes.assign(argv + i + 1, argv + argc);
            break;
        }
        if (line.action == CommandLine::Action::Run) {
            if (arg == "--version") line.action = CommandLine::Action::Version;
            if (arg == "--help") line.action = CommandLine::Action::Help;
        }
        line.toolkitArgc = i + 1;
    }
    return line;
}

std::string VersionText() {
    return ZELKON_VERSION "\n";
}

std::string UsageText() {
    return "Použití: zelkon [SOUBOR]\n"
           "        zelkon -- SOUBOR   (název souboru začíná pomlčkou)\n"
           "Otevře SOUBOR v okně editoru; soubor, který ještě neexistuje, vytvoří první uložení.\n"
           "Otevře se jen první soubor, další se nepoužijí.\n"
           "\n"
           "  --help      vypíše tuto nápovědu a skončí\n"
           "  --version   vypíše verzi a skončí\n";
}

std::string ExtraFilesWarning() {
    return "zelkon: otevírá se jen první soubor, další soubory na příkazové řádce se nepoužijí\n";
}

}  // namespace zelkon::app
