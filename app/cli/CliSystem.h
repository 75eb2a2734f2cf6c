#pragma once

#include "files/FileAccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trelvane {

// What the headless program needs from the system it runs on, one file per system
// (CliSystem_posix.cpp, CliSystem_win.cpp).

// A file the system opened: a descriptor on POSIX systems, a HANDLE on Windows.
using NativeHandle = std::intptr_t;
// No file: -1 is both an invalid descriptor and INVALID_HANDLE_VALUE.
inline constexpr NativeHandle kNoHandle = -1;

// Which standard streams the program was started without.
struct StandardStreams {
    bool inputClosed = false;
    bool outputClosed = false;
};

// Readies the standard streams before anything else runs: they pass bytes through as they
// are, a closed one can never be taken for a file opened later, and a reader of the output
// that went away is reported as a write error, not by the program's death. std::cerr takes
// UTF-8 and a console shows it in the right characters.
StandardStreams prepareStandardStreams();
// The program's arguments in UTF-8, program name first.
std::vector<std::string> programArguments(int argc, char** argv);
// The settings files on disk.
std::unique_ptr<FileAccess> makeFileAccess();
// Whether the UTF-8 path names a folder (through links).
bool isFolder(const std::string& path);

NativeHandle standardInput();
NativeHandle standardOutput();
// Opens the script at `path` for reading; kNoHandle and the reason as a sentence when it
// cannot be opened.
NativeHandle openScript(const std::string& path, std::string& error);
// Writes all of `bytes`; false and the reason as a sentence when it cannot.
bool writeAll(NativeHandle file, std::string_view bytes, std::string& error);

} // namespace trelvane
