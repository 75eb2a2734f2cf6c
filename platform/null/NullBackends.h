#pragma once

#include "engine/Interfaces.h"
#include "engine/v9module.h"

namespace trelvane {

// No joystick: every read fails and leaves the sample as it was.
class NullStickReader final : public StickReader {
public:
    bool isAvailable() const override { return false; }
    bool read(std::int16_t, StickSample&) override { return false; }
};

// Drops every key event.
class NullKeyInjector final : public KeyInjector {
public:
    bool isAvailable() const override { return false; }
    bool sendInput(const KeyboardInput&) override { return true; }
};

// Returns at once.
class NullWaiter final : public Waiter {
public:
    void wait(std::uint32_t) override {}
};

} // namespace trelvane
