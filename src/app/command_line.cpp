/*
 * Turns the process arguments into UTF-8 strings, then splits them into an action, the count the
 * widget set may see and the names after "--". main calls AttachParentConsole first, feeds the
 * result of Utf8Arguments to ReadCommandLine, and prints one of the texts below as the outcome
 * requires.
 */
#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

namespace zelkon::app {

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    // argv[0] counts for the widget set without being parsed as an option; with argc 0 the count
    // stays 0, so nothing is read from argv.
    line.toolkitArgc = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            line.afterDashes.assign(argv + i + 1, argv + argc);
            break;
        }
        // The first of the two options wins: "--help --version" gives Help, as the action is no
        // longer Run when the second is reached.
        if (line.action == CommandLine::Action::Run) {
            if (arg == "--version") line.action = CommandLine::Action::Version;
            if (arg == "--help") line.action = CommandLine::Action::Help;
        }
        // For "zelkon a.txt -- -b.txt" this ends at 2 and afterDashes holds "-b.txt"; the "--"
        // itself lands in neither.
        line.toolkitArgc = i + 1;
    }
    return line;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> args;
        for (int i = 0; i < count; ++i) {
            const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            // The length -1 makes the count include the terminating zero. A failed conversion gets
            // one byte, so the resize below leaves an empty argument and the later ones keep their
            // positions.
            std::string arg(bytes > 0 ? static_cast<std::size_t>(bytes) : 1U, '\0');
            if (bytes > 0)
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
            arg.resize(arg.size() - 1);  // the terminating zero
            args.push_back(std::move(arg));
        }
        ::LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

void AttachParentConsole() {
#if defined(_WIN32)
    // Only where the standard handles lead nowhere: redirected output (a file, a pipe, wine's terminal)
    // stays as it is.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Attaching alone does not redirect the C streams, so both are reopened on the console.
        std::FILE* ignored = nullptr;
        (void)::freopen_s(&ignored, "CONOUT$", "w", stdout);
        (void)::freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
#endif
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
