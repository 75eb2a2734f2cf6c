// trelvane-cli [--folder DIR] [SCRIPT]: the window without a window, driven by a script.
#include "app/cli/ScriptRunner.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: trelvane-cli [--folder DIR] [SCRIPT]\n"
                 "  DIR     the program's folder (default: the working folder)\n"
                 "  SCRIPT  a script file; standard input when absent or -\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string folder;
    std::string scriptPath = "-";
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder") {
            if (i + 1 >= argc) {
                return usage();
            }
            folder = argv[++i];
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
        folder = std::filesystem::current_path(ec).string();
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        std::cerr << "trelvane-cli: " << folder << " is not a folder\n";
        return 2;
    }
    std::cout.sync_with_stdio(false);
    if (scriptPath == "-") {
        return trelvane::runScript(folder, std::cin, std::cout, std::cerr);
    }
    std::ifstream script(scriptPath, std::ios::binary);
    if (!script) {
        std::cerr << "trelvane-cli: cannot read " << scriptPath << '\n';
        return 2;
    }
    return trelvane::runScript(folder, script, std::cout, std::cerr);
}
