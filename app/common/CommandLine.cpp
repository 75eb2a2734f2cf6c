/*
 * Turns the argument list into a CommandLine in one pass from left to right, then words the reply
 * for the outcomes that do not lead to a run. The program passed in decides which spellings are
 * accepted, so one parser serves all the front ends.
 */
#include "app/common/CommandLine.h"

#include "ui/Form2.h"

namespace trelvane {

CommandLine parseCommandLine(Program program, const std::vector<std::string>& args) {
    CommandLine line;
    bool haveScript = false;
    // Returns a copy of `line` as filled so far, so a folder or script read before the deciding
    // argument stays in the result.
    const auto stop = [&line](CommandLine::Ask ask, const std::string& wrong = {}) {
        line.ask = ask;
        line.wrong = wrong;
        return line;
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--folder" && i + 1 < args.size()) {
            // The next argument is taken as it is, even `--help`, and a later --folder replaces an
            // earlier one. A trailing `--folder` without a value fails the test above and ends up
            // as Wrong.
            line.folder = args[++i];
        } else if (program == Program::Window && arg.rfind("--folder=", 0) == 0) {
            // 9 is the length of "--folder=": `--folder=/tmp/x` gives `/tmp/x`.
            line.folder = arg.substr(9);
        } else if (arg == "--help" || arg == "-h" ||
                   (program == Program::WindowsWindow && arg == "/?")) {
            return stop(CommandLine::Ask::Usage);
        } else if (arg == "--version") {
            return stop(CommandLine::Ask::Version);
        } else if (program == Program::Cli && !haveScript &&
                   (arg == "-" || arg.rfind("-", 0) != 0)) {
            line.script = arg;
            haveScript = true;
        } else {
            return stop(CommandLine::Ask::Wrong, arg);
        }
    }
    return line;
}

CommandLineAnswer answerCommandLine(Program program, const CommandLine& line,
                                    const std::string& version) {
    switch (line.ask) {
    case CommandLine::Ask::Usage:
        return {usageText(program), false, 0};
    case CommandLine::Ask::Version:
        return {versionText(program, version, Form2::kDisplayName), false, 0};
    case CommandLine::Ask::Wrong:
        return {wrongArgumentText(program, line.wrong), true, 2};
    case CommandLine::Ask::Run:
        break;
    }
    return {};
}

} // namespace trelvane
