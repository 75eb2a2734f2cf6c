#pragma once

#include <string>

namespace trelvane {

// SIGINT and SIGTERM ask the program to stop. The handler only notes the signal and makes
// stopWakeFd() readable; the program itself closes the window between script lines.
// False, with a reason, when the handlers cannot be installed.
bool installStopSignals(std::string& error);
// The signal that asked to stop, or 0.
int stopSignal();
// Readable once a stop has been asked for; -1 before installStopSignals.
int stopWakeFd();
// Ends the program by the signal that asked it to stop, as its parent expects.
[[noreturn]] void endByStopSignal();

} // namespace trelvane
