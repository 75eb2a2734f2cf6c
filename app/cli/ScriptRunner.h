#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace trelvane {

class FileAccess;
class OutputLines;
class ScriptInput;

// The headless program: runs the start-up sequence with `folder` as the program's folder,
// then the script, printing every outside effect as a line on `out`. However the run ends,
// a window that was started is closed, which releases the keys still held. Returns the
// exit status: 0; 1 when the output cannot be written or the script cannot be read; 2
// after a line that cannot be understood (reported on `err` with its line number; nothing
// after it runs). `stopAsked` is asked between lines; a yes ends the run like the end of
// the script would, without starting a window that has not started.
int runScript(const std::string& folder, FileAccess& files, ScriptInput& script, OutputLines& out,
              std::ostream& err, const std::function<bool()>& stopAsked);

} // namespace trelvane
