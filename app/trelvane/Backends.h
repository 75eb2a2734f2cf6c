#pragma once

#include "engine/Interfaces.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelvane {

// The joystick and key-output backends the program runs with, and what the user is to
// be told about them.
struct InputBackends {
    std::unique_ptr<StickReader> stick;
    std::unique_ptr<KeyInjector> keys;
    // The wait of press-then-release, which first sends what the tick queued.
    std::unique_ptr<Waiter> waiter;
    // Sends the key events queued since the last call; run after every tick and whenever
    // the event loop is about to sleep. May be empty.
    std::function<void()> flush;
    // Why the first-choice key output cannot be used and what to do, English then Chinese
    // on the next line: for standard error and the window's status line. Empty when all is
    // well.
    std::string status;
    // Only when no key can be sent at all: the text of a message box shown once.
    std::string message;
    // Which backend serves each service, one line each, for standard error.
    std::vector<std::string> chosen;
    // Kept alive for `waiter`.
    std::shared_ptr<void> keepAlive;
};

// The one place where the program picks its backends: for each service the first that can
// work on this machine, else the null backend.
InputBackends chooseInputBackends();

} // namespace trelvane
