#pragma once

#include "platform/linux/EvdevKeyInjector.h"
#include "platform/linux/UinputKeyInjector.h"
#include "platform/linux/XTestKeyInjector.h"

#include <functional>
#include <memory>
#include <string>

namespace trelvane {

// The key output the program got, and what the user is to be told about it.
struct LinuxKeyOutput {
    enum class Kind { Uinput, XTest, Null };
    Kind kind = Kind::Null;
    // Never null; with Kind::Null it drops every event.
    std::unique_ptr<KeyInjector> injector;
    // The injector when it is uinput or XTest, else null.
    EvdevKeyInjector* evdev = nullptr;
    // The injector when it is XTest, else null.
    XTestKeyInjector* xtest = nullptr;
    // Empty when uinput works. Otherwise why it does not, what the program does instead
    // and what to do, English, a line feed, Chinese: for standard error and the details of
    // the window's status line.
    std::string status;
    // The short line of `status` for the window's status, "English / Chinese".
    std::string statusLine;
    // Only when no key can be sent at all: the text of a message box, English, a blank
    // line, Chinese.
    std::string message;
};

// Opens /dev/uinput (or /dev/input/uinput) for writing: a descriptor, or -1 with errno.
int openUinputDevice();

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
// server with XTEST, else nothing. `report` takes what the injector reports later on
// (default: standard error).
//
// The program prints `status` on standard error and shows `statusLine` in the window's
// status, with `status` as its details, shows `message` in a message box and hands the
// window the injector. The window's
// key output releases every key before the injector goes.
LinuxKeyOutput makeLinuxKeyInjector(ReportSink report = {},
                                    const KeyOutputSystem& system = KeyOutputSystem{});

} // namespace trelvane
