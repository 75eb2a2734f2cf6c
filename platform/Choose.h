#pragma once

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

} // namespace trelvane
