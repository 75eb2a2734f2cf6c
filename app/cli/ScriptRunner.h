#pragma once

#include <iosfwd>
#include <string>

namespace trelvane {

class FileAccess;

// The headless program: runs the start-up sequence with `folder` as the program's folder,
// then the script read from `script`, printing every outside effect as a line on `out`.
// Returns the exit status: 0, or 2 after a line that cannot be understood (reported on
// `err` with its line number; nothing after it runs).
int runScript(const std::string& folder, std::istream& script, std::ostream& out,
              std::ostream& err);
// The same with the given file access in place of the standard library's.
int runScript(const std::string& folder, FileAccess& files, std::istream& script, std::ostream& out,
              std::ostream& err);

// CR, LF, tab and backslash written as \r, \n, \t and \\.
std::string escapeText(const std::string& text);

} // namespace trelvane
