// trelvane-cli [--folder DIR] [SCRIPT]: the window without a window, driven by a script.
#include "app/cli/CliOutput.h"
#include "app/cli/ScriptInput.h"
#include "app/cli/ScriptRunner.h"
#include "app/cli/StopSignals.h"
#include "platform/std/StdFileAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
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

// A standard descriptor that is closed would go to the next file opened, and output meant
// for the terminal would land in a settings file: each closed one is held by /dev/null.
// Which of them were closed.
struct ClosedStandardDescriptors {
    bool input = false;
    bool output = false;
};

ClosedStandardDescriptors holdClosedStandardDescriptors() {
    ClosedStandardDescriptors closed;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        if (fd == STDIN_FILENO) {
            closed.input = true;
        } else if (fd == STDOUT_FILENO) {
            closed.output = true;
        }
        const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    return closed;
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
    const ClosedStandardDescriptors closed = holdClosedStandardDescriptors();
    const std::vector<std::string> args(argv, argv + argc);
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
    if (closed.output) {
        std::cerr << "trelvane-cli: cannot write the output: standard output is closed.\n";
        return 1;
    }
    // A reader that went away is an output error like any other, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    const bool fromInput = scriptPath == "-";
    const std::string scriptName = fromInput ? "standard input" : scriptPath;
    int scriptFd = 0;
    if (fromInput && closed.input) {
        std::cerr << "trelvane-cli: cannot read the script " << scriptName
                  << ": standard input is closed.\n";
        return 1;
    }
    if (!fromInput) {
        scriptFd = ::open(scriptPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (scriptFd < 0) {
            std::cerr << "trelvane-cli: cannot read the script " << scriptName << ": "
                      << std::strerror(errno) << ".\n";
            return 1;
        }
    }
    std::string error;
    if (!trelvane::installStopSignals(error)) {
        std::cerr << "trelvane-cli: " << error << '\n';
        return 1;
    }
    trelvane::ScriptInput script(scriptName, scriptFd, trelvane::stopWakeFd());
    trelvane::OutputLines out(STDOUT_FILENO);
    trelvane::StdFileAccess files;
    const int status = trelvane::runScript(folder, files, script, out, std::cerr,
                                           [] { return trelvane::stopSignal() != 0; });
    if (trelvane::stopSignal() != 0) {
        trelvane::endByStopSignal();
    }
    return status;
}
