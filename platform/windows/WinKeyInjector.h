#pragma once

#include "engine/Interfaces.h"

#include <windows.h>

#include <cstdint>

namespace trelvane {

class WinKeyWatchdog;

// Key events into the system's input stream: SendInput with one keyboard record per call,
// each tagged in dwExtraInfo so that the program's own window can tell them from the user's.
class WinKeyInjector final : public KeyInjector {
public:
    // The dwExtraInfo of every record this program injects ("TRLV").
    static constexpr std::uintptr_t kInjectedTag = 0x54524C56;
    // Whether a key event with this extra information (GetMessageExtraInfo) was injected here.
    static bool isOwnKey(std::uintptr_t extraInfo) { return extraInfo == kInjectedTag; }

    // SendInput, or a stand-in with its signature.
    using SendInputFunction = UINT(WINAPI*)(UINT count, LPINPUT inputs, int size);

    // With a watchdog, which learns of each key before it goes down and after it went up.
    explicit WinKeyInjector(SendInputFunction sendInput = &SendInput,
                            WinKeyWatchdog* watchdog = nullptr)
        : m_sendInput(sendInput), m_watchdog(watchdog) {}

    bool isAvailable() const override { return true; }
    // False when the system refused the record (a program of higher integrity in front, the
    // secure desktop), and for a key-down once an abnormal end has begun releasing the keys.
    bool sendInput(const KeyboardInput& input) override;

private:
    SendInputFunction m_sendInput;
    WinKeyWatchdog* m_watchdog;
};

// Blocks the thread with Sleep.
class WinSleepWaiter final : public Waiter {
public:
    void wait(std::uint32_t milliseconds) override;
};

} // namespace trelvane
