// Module_sendInput: the four key operations and the one record of the keys held down.
#include "engine/Module_sendInput.h"

namespace trelvane {

KeyboardInput KeyOutput::scanKeyUp(std::uint16_t scanCode) {
    // The scan-code flag must go with the key-up: without it Windows takes the key
    // from wVk, which is 0, and the key pressed by scan code stays down.
    KeyboardInput up;
    up.wScan = scanCode;
    up.dwFlags = keyevent::ScanCode | keyevent::KeyUp;
    return up;
}

KeyboardInput KeyOutput::virtualKeyUp(std::uint16_t virtualKey) {
    KeyboardInput up;
    up.wVk = virtualKey;
    up.dwFlags = keyevent::KeyUp;
    return up;
}

bool KeyOutput::isSystemKey(const KeyboardInput& input) {
    if ((input.dwFlags & keyevent::ScanCode) != 0) {
        std::uint16_t code = input.wScan;
        if ((input.dwFlags & keyevent::ExtendedKey) != 0 && (code >> 8) == 0) {
            code |= 0xE000;
        }
        switch (code) {
        case 0xE05B: // left Windows key
        case 0xE05C: // right Windows key
        case 0xE05E: // power
        case 0xE05F: // sleep
        case 0xE063: // wake
            return true;
        default:
            return false;
        }
    }
    switch (input.wVk) {
    case 0x5B: // left Windows key
    case 0x5C: // right Windows key
    case 0x5F: // sleep
        return true;
    default:
        return false;
    }
}

void KeyOutput::send(const KeyboardInput& input) {
    const bool down = (input.dwFlags & keyevent::KeyUp) == 0;
    const bool byScanCode = (input.dwFlags & keyevent::ScanCode) != 0;
    const std::uint16_t code = byScanCode ? input.wScan : input.wVk;
    const bool refused = down && isSystemKey(input);
    if (m_observer != nullptr) {
        if (refused) {
            m_observer->keyRefused(input);
        } else {
            m_observer->keyRequested(input);
        }
    }
    auto& held = byScanCode ? m_heldScan : m_heldVirtual;
    auto& failed = byScanCode ? m_failedScan : m_failedVirtual;
    if (down) {
        // Wanted down again: a key-up that did not go out must not be tried again.
        failed.reset(code);
    }
    if (held.test(code) == down) {
        return;
    }
    if (refused) {
        auto& reported = byScanCode ? m_systemScanReported : m_systemVirtualReported;
        if (!reported.test(code)) {
            reported.set(code);
            if (m_listener != nullptr) {
                m_listener->systemKeyLeftOut(input);
            }
        }
        return;
    }
    const bool sent = m_injector.sendInput(input);
    if (sent) {
        held.set(code, down);
        failed.reset(code);
        m_unflushed = true;
    } else if (!down) {
        // Still down in the focused program: tried again on the next tick.
        failed.set(code);
        m_releaseFailed = true;
    }
    if (sent == m_blocked) {
        m_blocked = !sent;
        if (m_listener != nullptr) {
            m_listener->keysBlocked(m_blocked);
        }
    }
}

void KeyOutput::flush() {
    if (m_unflushed) {
        m_unflushed = false;
        m_injector.flush();
    }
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
        // The key-down reaches the game 50 ms before its key-up, not together with it.
        flush();
        m_waiter.wait(kReleaseDelayMs);
        releaseScanKey(scanCode);
    }
}

void KeyOutput::releaseScanKey(std::int32_t scanCode) {
    if (!isSendableScanCode(scanCode)) {
        return;
    }
    send(scanKeyUp(static_cast<std::uint16_t>(scanCode)));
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
        flush();
        m_waiter.wait(kReleaseDelayMs);
        sendVirtualKeyEvent(virtualKey, keyevent::KeyUp);
    }
}

void KeyOutput::releaseHeldKeys() {
    ++m_releasesOfAll;
    m_releaseFailed = false;
    forEachHeldKey([this](const KeyboardInput& up) { send(up); });
    flush();
}

void KeyOutput::retryFailedReleases() {
    if (!m_releaseFailed) {
        return;
    }
    m_releaseFailed = false;
    // Only the key-ups that failed: a key the shifter still wants down stays down.
    for (std::size_t code = 0; code < m_failedScan.size(); ++code) {
        if (m_failedScan[code]) {
            send(scanKeyUp(static_cast<std::uint16_t>(code)));
        }
        if (m_failedVirtual[code]) {
            send(virtualKeyUp(static_cast<std::uint16_t>(code)));
        }
    }
    flush();
}

} // namespace trelvane
