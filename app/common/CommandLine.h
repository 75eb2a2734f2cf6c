#pragma once

#include "ui/ProgramTexts.h"

#include <string>
#include <vector>

namespace trelvane {

// What a program's command line asks for. Every program takes --folder DIR, --help (-h) and
// --version; trelvane also --folder=DIR, trelvane.exe also /? for the usage, trelvane-cli one
// SCRIPT (a path, or - for standard input). The first argument that asks for the usage or
// the version, or that is not understood, decides; what follows it is not looked at.
struct CommandLine {
    enum class Ask { Run, Usage, Version, Wrong };
    Ask ask = Ask::Run;
    std::string folder; // empty when not given
    std::string script = "-";
    std::string wrong; // Ask::Wrong: the argument not understood
};

// `args` as the system gives them, the program's own name first.
CommandLine parseCommandLine(Program program, const std::vector<std::string>& args);

// What a program says to a command line that asks for no run: the text, whether it is an error
// (standard error, or a box with the error icon) and the status to end with.
struct CommandLineAnswer {
    std::string text;
    bool isError = false;
    int status = 0;
};
CommandLineAnswer answerCommandLine(Program program, const CommandLine& line,
                                    const std::string& version);

} // namespace trelvane
