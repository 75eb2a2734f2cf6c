#pragma once

#include "engine/Interfaces.h"

#include <chrono>
#include <thread>

namespace trelvane {

// Blocks the calling thread, as Sleep does.
class SleepWaiter final : public Waiter {
public:
    void wait(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

} // namespace trelvane
