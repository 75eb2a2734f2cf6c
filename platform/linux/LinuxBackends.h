#pragma once

#include "platform/Choose.h"
#include "platform/linux/EvdevKeyInjector.h"
#include "platform/linux/KeyOutputFactory.h"
#include "platform/linux/UinputShifterDevice.h"
#include "platform/linux/XTestKeyInjector.h"

namespace trelvane {

// What the choice asks of the system; the defaults are the program's.
struct LinuxBackendSystem {
    // XTest's watchdog is forked by default: the choice is made before the program starts a
    // thread.
    KeyOutputSystem keys = [] {
        KeyOutputSystem system;
        system.xtestWatchdog = XTestKeyInjector::Watchdog::Fork;
        return system;
    }();
    UinputShifterSystem shifter;
};

// The one place where the Linux program picks its backends: the joystick through SDL2 (with
// its wake-up), the keys through uinput, else XTest, else none (makeLinuxKeyInjector), the
// shifter device through uinput on every Linux system (its open() says what is missing),
// files through the POSIX calls; the desktop is the window's toolkit's. Runs before the
// program starts a thread. `troubles` takes the key output's troubles later on.
ChosenBackends chooseLinuxBackends(KeyOutputTroubleSink troubles,
                                   const LinuxBackendSystem& system = LinuxBackendSystem{});

} // namespace trelvane
