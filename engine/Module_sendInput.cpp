// Module_sendInput: the four key operations and the release of the keys held down.
#include "engine/Module_sendInput.h"

namespace trelvane {

void KeyOutput::send(const KeyboardInput& input) {
    const bool up = (input.dwFlags & keyevent::KeyUp) != 0;
    if ((input.dwFlags & keyevent::ScanCode) != 0) {
        m_heldScan[input.wScan] = !up;
    } else {
        m_heldVirtual[input.wVk] = !up;
    }
    m_injector.sendInput(input);
}

void KeyOutput::pressScanKey(std::int32_t scanCode) {
    // A code that cannot be narrowed to 16 bits would name some other key: skip it.
    if (!isSendableScanCode(scanCode)) {
        return;
    }
    KeyboardInput down;
    down.wScan = static_cast<std::uint16_t>(scanCode);
    down.dwFlags = keyevent::ScanCode;
    send(down);
    if (m_settings.PressMode == PressMode::PressThenRelease) {
        m_waiter.wait(kReleaseDelayMs);
        releaseScanKey(scanCode);
    }
}

void KeyOutput::releaseScanKey(std::int32_t scanCode) {
    if (!isSendableScanCode(scanCode)) {
        return;
    }
    // The scan-code flag must go with the key-up: without it Windows takes the key
    // from wVk, which is 0, and the key pressed by scan code stays down.
    KeyboardInput up;
    up.wScan = static_cast<std::uint16_t>(scanCode);
    up.dwFlags = keyevent::ScanCode | keyevent::KeyUp;
    send(up);
}

void KeyOutput::sendVirtualKeyEvent(std::int16_t virtualKey, std::uint32_t flags) {
    KeyboardInput input;
    input.wVk = static_cast<std::uint16_t>(virtualKey);
    input.dwFlags = flags;
    send(input);
}

void KeyOutput::pressVirtualKey(std::int16_t virtualKey) {
    sendVirtualKeyEvent(virtualKey, keyevent::ExtendedKey);
    if (m_settings.PressMode == PressMode::PressThenRelease) {
        m_waiter.wait(kReleaseDelayMs);
        sendVirtualKeyEvent(virtualKey, keyevent::KeyUp);
    }
}

void KeyOutput::releaseHeldKeys() {
    for (std::size_t code = 0; code < m_heldScan.size(); ++code) {
        if (m_heldScan[code]) {
            releaseScanKey(static_cast<std::int16_t>(static_cast<std::uint16_t>(code)));
        }
    }
    for (std::size_t code = 0; code < m_heldVirtual.size(); ++code) {
        if (m_heldVirtual[code]) {
            sendVirtualKeyEvent(static_cast<std::int16_t>(static_cast<std::uint16_t>(code)),
                                keyevent::KeyUp);
        }
    }
}

} // namespace trelvane
