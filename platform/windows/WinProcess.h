#pragma once

#include <string>
#include <vector>

namespace trelvane {

// The folder that holds the running program's .exe, in UTF-8: the program is portable and
// keeps its settings files beside itself. A drive's root ends with its backslash ("C:\").
std::string programFolder();

// The program's arguments in UTF-8, program name first, read from the wide command line:
// argv holds them in the ANSI code page, which cannot spell every file name.
std::vector<std::string> commandLineArguments();

// Standard input, output and error pass bytes through as they are: no CR before each LF
// written, none taken away and no end of input at Ctrl+Z.
void useBinaryStandardStreams();

} // namespace trelvane
