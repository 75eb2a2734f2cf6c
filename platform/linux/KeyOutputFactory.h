#pragma once

#include "platform/linux/EvdevKeyInjector.h"
#include "platform/linux/UinputKeyInjector.h"
#include "platform/linux/XTestKeyInjector.h"

#include <functional>
#include <memory>
#include <string>

namespace trelvane {

// The key output the program got, and why it is not the first choice.
struct LinuxKeyOutput {
    using Kind = BackendChoice::Keys;
    // Uinput, XTest or Null.
    Kind kind = Kind::Null;
    // Never null; with Kind::Null it drops every event.
    std::unique_ptr<KeyInjector> injector;
    // The injector when it is uinput or XTest, else null.
    EvdevKeyInjector* evdev = nullptr;
    // The injector when it is XTest, else null.
    XTestKeyInjector* xtest = nullptr;
    // Kind::None when uinput works; otherwise why it does not, the failed set-up request in
    // its detail when the device opened but could not be made.
    DeviceTrouble trouble;
};

// Opens /dev/uinput (or /dev/input/uinput) for writing: a descriptor, or -1 with errno.
int openUinputDevice();
// What an errno of openUinputDevice() means: no node (the module is not loaded), no access,
// or another failure.
DeviceTrouble::Kind uinputOpenTrouble(int error);

// What the choice asks of the system; the defaults are the real ones.
struct KeyOutputSystem {
    std::function<int()> openUinput = openUinputDevice;
    std::function<std::unique_ptr<UinputControl>()> makeUinputControl = [] {
        return std::make_unique<IoctlUinputControl>();
    };
    // The X server to fall back on; empty means $DISPLAY.
    std::string display;
    // Whether XTest gets its watchdog, which is forked: only before the program starts a
    // thread.
    XTestKeyInjector::Watchdog xtestWatchdog = XTestKeyInjector::Watchdog::None;
};

// uinput when it can be opened and makes its device, else XTest when the display is an X
// server with XTEST, else nothing. `troubles` takes what the injector reports later on.
// The window's key output releases every key before the injector goes.
LinuxKeyOutput makeLinuxKeyInjector(KeyOutputTroubleSink troubles = {},
                                    const KeyOutputSystem& system = KeyOutputSystem{});

} // namespace trelvane
