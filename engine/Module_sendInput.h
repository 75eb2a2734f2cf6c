// Module_sendInput: the key output, gear keys by scan code or virtual-key code, with the
// press-then-release wait and the record of the keys held down.
#pragma once

#include "engine/Interfaces.h"
#include "engine/v9module.h"

#include <bitset>
#include <cstdint>

namespace trelvane {

// The key output: gear keys by hardware scan code (DirectX games) or by virtual-key
// code (LFS), each event one call of the injector. The press operations carry out
// the press mode as it stands when they are called: in press-then-release mode they
// wait 50 ms and release the key themselves.
class KeyOutput {
public:
    static constexpr std::uint32_t kReleaseDelayMs = 50;

    KeyOutput(const ShifterSettings& settings, KeyInjector& injector, Waiter& waiter)
        : m_settings(settings), m_injector(injector), m_waiter(waiter) {}

    void pressScanKey(std::int32_t scanCode);
    void releaseScanKey(std::int32_t scanCode);
    void sendVirtualKeyEvent(std::int16_t virtualKey, std::uint32_t flags);
    void pressVirtualKey(std::int16_t virtualKey);

    // Releases every key that this output pressed and has not released since, so
    // that no gear key stays down after the program is gone.
    void releaseHeldKeys();
    bool anyKeyHeld() const { return m_heldScan.any() || m_heldVirtual.any(); }

    // Only scan codes of the signed 16-bit range fit the event's 16-bit field.
    static bool isSendableScanCode(std::int32_t scanCode) {
        return scanCode >= -32768 && scanCode <= 32767;
    }

private:
    void send(const KeyboardInput& input);

    const ShifterSettings& m_settings;
    KeyInjector& m_injector;
    Waiter& m_waiter;
    // Keys down, indexed by the 16-bit code as sent.
    std::bitset<65536> m_heldScan;
    std::bitset<65536> m_heldVirtual;
};

} // namespace trelvane
