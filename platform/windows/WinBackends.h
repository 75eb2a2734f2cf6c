#pragma once

#include "platform/Choose.h"

namespace trelvane {

class WinKeyWatchdog;

// The one place where the Windows program picks its backends: for each service its Windows
// backend where it is available, its null backend where not; the key output tells `watchdog`,
// when there is one, of each key. Every service is filled, the desktop and the files too.
ChosenBackends chooseWindowsBackends(WinKeyWatchdog* watchdog = nullptr);

} // namespace trelvane
