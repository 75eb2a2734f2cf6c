// TickSource: Timer1's clock, where the system has one that keeps its period.
#pragma once

#include <chrono>
#include <cstdint>

namespace trelvane {

// A periodic clock with deadlines at its start plus whole periods, so that a late expiry does
// not shift the next ones; a descriptor becomes readable whenever a period has passed. The
// window watches the descriptor and runs one tick each time it is readable.
class TickSource {
public:
    virtual ~TickSource() = default;
    // Starts the clock, or starts it again from now: the descriptor to watch, -1 when the
    // clock cannot run (the window then ticks on a timer of its toolkit).
    virtual int start(std::chrono::microseconds period) = 0;
    // Stops the clock; the descriptor start() gave is no longer valid.
    virtual void stop() = 0;
    // Reads away the periods passed since the last call; 0 when woken without one.
    virtual std::uint64_t takeExpirations() = 0;
};

} // namespace trelvane
