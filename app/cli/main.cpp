// trelvane-cli [--folder DIR] [SCRIPT]: the window without a window, driven by a script.
#include "app/cli/ScriptRunner.h"

#ifdef _WIN32
#include "platform/windows/WinFileAccess.h"
#include "platform/windows/WinProcess.h"
#else
#include "platform/std/StdFileAccess.h"
#endif

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage() {
    std::cerr << "usage: trelvane-cli [--folder DIR] [SCRIPT]\n"
                 "  DIR     the program's folder (default: the working folder)\n"
                 "  SCRIPT  a script file; standard input when absent or -\n";
    return 2;
}

// Paths are UTF-8 on every system.
std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes out as on other systems, and arguments whatever the ANSI code page.
    (void)argc;
    (void)argv;
    trelvane::useBinaryStandardStreams();
    const std::vector<std::string> args = trelvane::commandLineArguments();
    trelvane::WinFileAccess files;
#else
    const std::vector<std::string> args(argv, argv + argc);
    trelvane::StdFileAccess files;
#endif
    std::string folder;
    std::string scriptPath = "-";
    bool haveScript = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--folder") {
            if (i + 1 >= args.size()) {
                return usage();
            }
            folder = args[++i];
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (!haveScript && (arg == "-" || arg.rfind("-", 0) != 0)) {
            scriptPath = arg;
            haveScript = true;
        } else {
            return usage();
        }
    }
    std::error_code ec;
    if (folder.empty()) {
        folder = utf8Of(std::filesystem::current_path(ec));
    }
    if (!std::filesystem::is_directory(pathOf(folder), ec)) {
        std::cerr << "trelvane-cli: " << folder << " is not a folder\n";
        return 2;
    }
    std::cout.sync_with_stdio(false);
    if (scriptPath == "-") {
        return trelvane::runScript(folder, files, std::cin, std::cout, std::cerr);
    }
    std::ifstream script(pathOf(scriptPath), std::ios::binary);
    if (!script) {
        std::cerr << "trelvane-cli: cannot read " << scriptPath << '\n';
        return 2;
    }
    return trelvane::runScript(folder, files, script, std::cout, std::cerr);
}
