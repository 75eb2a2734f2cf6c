// Module_sendInput: the key output, gear keys by scan code or virtual-key code, with the
// press-then-release wait and the one record of the keys held down.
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
//
// It is the only record of which key is down, by which code and kind. It passes on a
// key-down only for a key that is up and a key-up only for a key that is down; every
// release of the program goes through releaseHeldKeys().
class KeyOutput {
public:
    static constexpr std::uint32_t kReleaseDelayMs = 50;

    KeyOutput(const ShifterSettings& settings, KeyInjector& injector, Waiter& waiter,
              KeyRequestObserver* observer = nullptr)
        : m_settings(settings), m_injector(injector), m_waiter(waiter), m_observer(observer) {}

    // `button` is the shifter device's button of the same gear (1 to 8), 0 for none: it goes
    // down and up with the key while the output choice has buttons. Keys go out only while it
    // has keys.
    void pressScanKey(std::int32_t scanCode, int button = 0);
    void releaseScanKey(std::int32_t scanCode, int button = 0);
    void sendVirtualKeyEvent(std::int16_t virtualKey, std::uint32_t flags, int button = 0);
    void pressVirtualKey(std::int16_t virtualKey, int button = 0);

    // The shifter device the buttons go to; null: none. Made and taken away by
    // useShifterDevice().
    void setShifterDevice(ShifterDevice* device) { m_device = device; }
    // Makes the device (true) or takes it away (false), its buttons released first; a trouble
    // goes to the listener.
    void useShifterDevice(bool wanted);
    bool anyButtonHeld() const { return m_heldButtons.any(); }
    // Whether buttons go out now: the choice has them and the device is made.
    bool buttonsOut() const;
    bool isButtonHeld(int button) const {
        return button > 0 && button <= kShifterButtons &&
               m_heldButtons.test(static_cast<std::size_t>(button));
    }

    // Releases every key and button that is down, each key by the code and kind it was
    // pressed with, and sends the events at once. Safe to call from a crash handler when the
    // injector's sendInput and the device's setButton are.
    void releaseHeldKeys();
    // Counts the calls of releaseHeldKeys(); it only grows. The tick learns from it that the
    // program let go of keys the gear state machine still holds.
    std::uint64_t releasesOfAll() const { return m_releasesOfAll; }
    bool anyKeyHeld() const { return m_heldScan.any() || m_heldVirtual.any(); }
    bool isScanKeyHeld(std::uint16_t scanCode) const { return m_heldScan.test(scanCode); }
    bool isVirtualKeyHeld(std::uint16_t virtualKey) const { return m_heldVirtual.test(virtualKey); }
    // Calls `visit(input)` with the key-up of each key that is down.
    template <typename Visit> void forEachHeldKey(Visit&& visit) const;

    // Tries again the key-ups that did not go out, and only those; run at the start of every
    // tick.
    void retryFailedReleases();
    // Sends what the injector queued since the last flush.
    void flush();

    void setListener(KeyOutputListener* listener) { m_listener = listener; }

    // Only scan codes of the signed 16-bit range fit the event's 16-bit field.
    static bool isSendableScanCode(std::int32_t scanCode) {
        return scanCode >= -32768 && scanCode <= 32767;
    }
    // Keys the system itself acts on: power, sleep, wake and the Windows keys. They are
    // never sent, whatever a key file says.
    static bool isSystemKey(const KeyboardInput& input);

private:
    void send(const KeyboardInput& input);
    void pressButton(int button);
    void releaseButton(int button);
    void tellDeviceTrouble(const DeviceTrouble& trouble);
    static KeyboardInput scanKeyUp(std::uint16_t scanCode);
    static KeyboardInput virtualKeyUp(std::uint16_t virtualKey);

    const ShifterSettings& m_settings;
    KeyInjector& m_injector;
    Waiter& m_waiter;
    KeyRequestObserver* m_observer;
    KeyOutputListener* m_listener = nullptr;
    ShifterDevice* m_device = nullptr;
    // Buttons down, and those whose release did not go out, by number (1 to 8).
    std::bitset<kShifterButtons + 1> m_heldButtons;
    std::bitset<kShifterButtons + 1> m_failedButtons;
    bool m_unflushedButtons = false;
    DeviceTrouble m_deviceTrouble;
    // Keys down, indexed by the 16-bit code as sent.
    std::bitset<65536> m_heldScan;
    std::bitset<65536> m_heldVirtual;
    // Keys whose key-up did not go out: still down in the focused program.
    std::bitset<65536> m_failedScan;
    std::bitset<65536> m_failedVirtual;
    bool m_unflushed = false;
    bool m_releaseFailed = false;
    std::uint64_t m_releasesOfAll = 0;
    bool m_blocked = false;
    std::bitset<65536> m_systemScanReported;
    std::bitset<65536> m_systemVirtualReported;
};

template <typename Visit> void KeyOutput::forEachHeldKey(Visit&& visit) const {
    if (!anyKeyHeld()) {
        return;
    }
    for (std::size_t code = 0; code < m_heldScan.size(); ++code) {
        if (m_heldScan[code]) {
            visit(scanKeyUp(static_cast<std::uint16_t>(code)));
        }
    }
    for (std::size_t code = 0; code < m_heldVirtual.size(); ++code) {
        if (m_heldVirtual[code]) {
            visit(virtualKeyUp(static_cast<std::uint16_t>(code)));
        }
    }
}

} // namespace trelvane
