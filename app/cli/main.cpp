// trelvane-cli [--folder DIR] [SCRIPT]: the window without a window, driven by a script.
#include "app/cli/CliOutput.h"
#include "app/cli/CliSystem.h"
#include "app/cli/ScriptInput.h"
#include "app/cli/ScriptRunner.h"
#include "app/cli/StopSignals.h"
#include "ui/Form2.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifndef TRELVANE_VERSION
#define TRELVANE_VERSION "0"
#endif

namespace {

const char* const kUsage =
    "usage: trelvane-cli [--folder DIR] [SCRIPT]\n"
    "  --folder DIR  the program's folder (default: the working folder)\n"
    "  SCRIPT        a script file; standard input when absent or -\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "用法：trelvane-cli [--folder 目录] [脚本]（目录：程序目录，默认为当前目录；"
    "脚本：脚本文件，省略或为 - 时读标准输入）\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

// What was asked for on standard output: status 0, or 1 when it cannot be written.
int tell(const std::string& text, const trelvane::StandardStreams& closed) {
    std::string why = "standard output is closed.";
    if (closed.outputClosed || !trelvane::writeAll(trelvane::standardOutput(), text, why)) {
        std::cerr << "trelvane-cli: cannot write the output: " << why << '\n';
        return 1;
    }
    return 0;
}

// Paths are UTF-8 on every system.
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
            return tell(kUsage, closed);
        } else if (arg == "--version") {
            return tell(std::string("trelvane-cli " TRELVANE_VERSION " (") +
                            trelvane::Form2::kDisplayName + ")\n",
                        closed);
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
    if (!trelvane::isFolder(folder)) {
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
