#pragma once

#include "engine/Interfaces.h"
#include "files/FileAccess.h"
#include "ui/Desktop.h"

#include <memory>

namespace trelvane {

// The outside world of the program on Windows.
struct WindowsBackends {
    std::unique_ptr<StickReader> stick;
    std::unique_ptr<KeyInjector> keys;
    std::unique_ptr<ShifterDevice> shifter;
    std::unique_ptr<Waiter> waiter;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<FileAccess> files;
};

class WinKeyWatchdog;

// Each service's Windows backend where it is available, its null backend where not; the key
// output tells `watchdog`, when there is one, of each key.
WindowsBackends makeWindowsBackends(WinKeyWatchdog* watchdog = nullptr);

} // namespace trelvane
