#pragma once

#include "app/cli/CliSystem.h"

#include <string>

namespace trelvane {

// What asks the program to stop: SIGINT, SIGTERM and SIGHUP on POSIX systems
// (StopSignals_posix.cpp), Ctrl+C, Ctrl+Break and the closing of its console on Windows
// (StopSignals_win.cpp). The handler only notes the request and signals stopWake(); the program
// itself closes the window between script lines. False, with a reason, when the handlers cannot be
// installed.
bool installStopSignals(std::string& error);
// What asked to stop (the signal's number; on Windows the console event's plus one), or 0.
int stopSignal();
// The wake handle of ScriptInput, signalled once a stop has been asked for; kNoHandle before
// installStopSignals.
NativeHandle stopWake();
// Ends the program as its parent expects after such a request: by the signal on POSIX
// systems, with the status of a program ended by Ctrl+C on Windows.
[[noreturn]] void endByStopSignal();

} // namespace trelvane
