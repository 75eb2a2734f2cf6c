// trelvane-cli [--folder DIR] [SCRIPT]: the window without a window, driven by a script.
#include "app/cli/CliOutput.h"
#include "app/cli/CliSystem.h"
#include "app/cli/ScriptInput.h"
#include "app/cli/ScriptRunner.h"
#include "app/cli/StopSignals.h"

#include <filesystem>
#include <iostream>
#include <memory>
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
    const trelvane::StandardStreams closed = trelvane::prepareStandardStreams();
    const std::vector<std::string> args = trelvane::programArguments(argc, argv);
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
    if (closed.outputClosed) {
        std::cerr << "trelvane-cli: cannot write the output: standard output is closed.\n";
        return 1;
    }
    const bool fromInput = scriptPath == "-";
    const std::string scriptName = fromInput ? "standard input" : scriptPath;
    trelvane::NativeHandle scriptFile = trelvane::standardInput();
    if (fromInput && closed.inputClosed) {
        std::cerr << "trelvane-cli: cannot read the script " << scriptName
                  << ": standard input is closed.\n";
        return 1;
    }
    if (!fromInput) {
        std::string why;
        scriptFile = trelvane::openScript(scriptPath, why);
        if (scriptFile == trelvane::kNoHandle) {
            std::cerr << "trelvane-cli: cannot read the script " << scriptName << ": " << why
                      << '\n';
            return 1;
        }
    }
    std::string error;
    if (!trelvane::installStopSignals(error)) {
        std::cerr << "trelvane-cli: " << error << '\n';
        return 1;
    }
    trelvane::ScriptInput script(scriptName, scriptFile, trelvane::stopWake());
    trelvane::OutputLines out(trelvane::standardOutput());
    const std::unique_ptr<trelvane::FileAccess> files = trelvane::makeFileAccess();
    const int status = trelvane::runScript(folder, *files, script, out, std::cerr,
                                           [] { return trelvane::stopSignal() != 0; });
    if (trelvane::stopSignal() != 0) {
        trelvane::endByStopSignal();
    }
    return status;
}
