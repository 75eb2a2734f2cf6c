#pragma once

#include "engine/Interfaces.h"

namespace trelvane {

// Key events into the system's input stream, exactly as the engine gives them: SendInput
// with one keyboard record per call, keybd_event for the Tab keystroke.
class WinKeyInjector final : public KeyInjector {
public:
    bool isAvailable() const override { return true; }
    void sendInput(const KeyboardInput& input) override;
    void keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                    std::uintptr_t extraInfo) override;
};

// Blocks the thread with Sleep.
class WinSleepWaiter final : public Waiter {
public:
    void wait(std::uint32_t milliseconds) override;
};

} // namespace trelvane
