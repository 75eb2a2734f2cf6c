#pragma once

#include "engine/Interfaces.h"
#include "platform/linux/LinuxKeyInjector.h"
#include "ui/WakeSource.h"

#include <memory>
#include <string>
#include <vector>

namespace trelvane {

// The joystick and key-output backends the program runs with, and what the user is to
// be told about them.
struct InputBackends {
    std::unique_ptr<StickReader> stick;
    // Makes the window tick the moment the stick reports; null when the joystick backend
    // has none.
    std::unique_ptr<WakeSource> wake;
    std::unique_ptr<KeyInjector> keys;
    // `keys` when it is uinput or XTest, else null.
    EvdevKeyInjector* evdevKeys = nullptr;
    // The wait of press-then-release.
    std::unique_ptr<Waiter> waiter;
    // Why the first-choice key output cannot be used and what to do, English then Chinese
    // on the next line: for standard error and the window's status line. Empty when all is
    // well.
    std::string status;
    // Only when no key can be sent at all: the text of a message box shown once.
    std::string message;
    // Which backend serves each service, one line each, for standard error.
    std::vector<std::string> chosen;
};

// The one place where the program picks its backends: for each service the first that can
// work on this machine, else the null backend. Runs before the program starts a thread:
// XTest's watchdog is forked here.
InputBackends chooseInputBackends();

} // namespace trelvane
