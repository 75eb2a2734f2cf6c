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

// No shifter device can be made.
class NullShifterDevice final : public ShifterDevice {
public:
    bool isAvailable() const override { return false; }
    bool open() override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
    bool setButton(int, bool) override { return false; }
    DeviceTrouble trouble() const override { return {DeviceTrouble::Kind::NotSupported, 0, {}}; }
};

// Returns at once.
class NullWaiter final : public Waiter {
public:
    void wait(std::uint32_t) override {}
};

} // namespace trelvane
