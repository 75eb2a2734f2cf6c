#pragma once

#include "engine/Interfaces.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelvane {

// The joystick and key-output backends the program runs with, and what was chosen.
struct InputBackends {
    std::unique_ptr<StickReader> stick;
    std::unique_ptr<KeyInjector> keys;
    // Run after every tick (for instance to flush the key events of the tick); may be empty.
    std::function<void()> afterTick;
    // One line per backend, saying which one was chosen.
    std::vector<std::string> status;
};

// The one place where the program picks its backends: for each service the first that can
// work on this machine, else the null backend.
InputBackends chooseInputBackends();

} // namespace trelvane
