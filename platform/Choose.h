#pragma once

#include "engine/BackendReports.h"
#include "engine/Interfaces.h"
#include "files/FileAccess.h"
#include "ui/Desktop.h"
#include "ui/WakeSource.h"

#include <memory>
#include <utility>
#include <vector>

namespace trelvane {

// The first candidate that can work on this machine, in order of preference; the fallback
// (a null backend, always available) when none can.
template <class Interface>
std::unique_ptr<Interface> firstAvailable(std::vector<std::unique_ptr<Interface>> candidates,
                                          std::unique_ptr<Interface> fallback) {
    for (auto& candidate : candidates) {
        if (candidate && candidate->isAvailable()) {
            return std::move(candidate);
        }
    }
    return fallback;
}

// The candidates of firstAvailable, in order of preference.
template <class Interface, class... Backends>
std::vector<std::unique_ptr<Interface>> candidates(std::unique_ptr<Backends>... backends) {
    std::vector<std::unique_ptr<Interface>> list;
    (list.push_back(std::move(backends)), ...);
    return list;
}

// The backends a program runs with, as the chooser of its system picked them: for each
// service the first that can work on this machine, else its null backend.
struct ChosenBackends {
    std::unique_ptr<StickReader> stick;
    // Makes the window tick the moment the stick reports; null when the joystick backend has
    // none.
    std::unique_ptr<WakeSource> wake;
    std::unique_ptr<KeyInjector> keys;
    // The shifter device, not yet made: the window makes it while the output has buttons.
    std::unique_ptr<ShifterDevice> shifter;
    // The wait of press-then-release.
    std::unique_ptr<Waiter> waiter;
    // Null where the window's toolkit serves it (the Qt window on Linux).
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<FileAccess> files;
    // Which backend serves each service, and why the key output is not its first choice.
    BackendChoice choice;
};

} // namespace trelvane
