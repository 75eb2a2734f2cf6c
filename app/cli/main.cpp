// trelvane-cli [--folder DIR] [SCRIPT]: the window without a window, driven by a script.
#include "app/cli/CliOutput.h"
#include "app/cli/CliSystem.h"
#include "app/cli/ScriptInput.h"
#include "app/cli/ScriptRunner.h"
#include "app/cli/StopSignals.h"
#include "app/common/CommandLine.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifndef TRELVANE_VERSION
#define TRELVANE_VERSION "0"
#endif

namespace {

// What was asked for on standard output: status 0, or 1 when it cannot be written.
int tell(const std::string& text, const trelvane::StandardStreams& closed) {
    // This reason is set beforehand because the `||` below skips writeAll when the output is
    // closed, and the message would otherwise have nothing after its colon.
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

// The order of the checks decides what gets reported: arguments, then folder, then output, then
// script. Usage and version are answered before the folder is looked at, so `--folder /nope
// --help` still prints the usage.
int main(int argc, char** argv) {
    const trelvane::StandardStreams closed = trelvane::prepareStandardStreams();
    const std::vector<std::string> args = trelvane::programArguments(argc, argv);
    const trelvane::CommandLine line = trelvane::parseCommandLine(trelvane::Program::Cli, args);
    if (line.ask != trelvane::CommandLine::Ask::Run) {
        const trelvane::CommandLineAnswer answer =
            trelvane::answerCommandLine(trelvane::Program::Cli, line, TRELVANE_VERSION);
        if (answer.isError) {
            std::cerr << answer.text;
            return answer.status;
        }
        return tell(answer.text, closed);
    }
    std::string folder = line.folder;
    const std::string& scriptPath = line.script;
    std::error_code ec;
    if (folder.empty()) {
        // This overload of current_path does not throw. On failure it returns an empty path, which
        // the isFolder check below then has to judge like any other folder.
        folder = utf8Of(std::filesystem::current_path(ec));
    }
    if (!trelvane::isFolder(folder)) {
        std::cerr << "trelvane-cli: " << folder << " is not a folder\n";
        return 2;
    }
    // This comes before the script is opened, so no script line takes effect when its output could
    // not be printed.
    if (closed.outputClosed) {
        std::cerr << "trelvane-cli: cannot write the output: standard output is closed.\n";
        return 1;
    }
    // "-" is also the default of CommandLine::script, so a run without a script argument reads
    // standard input. A file really named "-" has to be given as "./-".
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
    // The handlers have to be in place before ScriptInput is built: stopWake() gives kNoHandle
    // until then, and the script's wait would get no handle to be woken by.
    if (!trelvane::installStopSignals(error)) {
        std::cerr << "trelvane-cli: " << error << '\n';
        return 1;
    }
    trelvane::ScriptInput script(scriptName, scriptFile, trelvane::stopWake());
    trelvane::OutputLines out(trelvane::standardOutput());
    const std::unique_ptr<trelvane::FileAccess> files = trelvane::makeFileAccess();
    const int status = trelvane::runScript(folder, *files, script, out, std::cerr,
                                           [] { return trelvane::stopSignal() != 0; });
    // By now runScript has closed any window it started, so held keys are released. A stop request
    // overrides the script's own status, even 2. endByStopSignal does not return, so the
    // destructors of main's locals do not run on this path.
    if (trelvane::stopSignal() != 0) {
        trelvane::endByStopSignal();
    }
    return status;
}
