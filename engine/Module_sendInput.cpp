// Module_sendInput: the four key operations and the one record of the keys held down.
#include "engine/Module_sendInput.h"

#include "engine/ScanCodes.h"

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

// The ScanCode flag decides which field counts: with it set, wVk is ignored and the code is
// compared in its E0-prefixed form; without it, only wVk is looked at.
bool KeyOutput::isSystemKey(const KeyboardInput& input) {
    if ((input.dwFlags & keyevent::ScanCode) != 0) {
        switch (fullScanCode(input)) {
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

// Both key-downs and key-ups pass through here in a fixed order: tell the observer, drop what
// changes nothing, refuse system keys, then inject. Scan codes and virtual keys have separate
// records, so a key pressed by scan code must also be released by scan code.
void KeyOutput::send(const KeyboardInput& input) {
    const bool down = (input.dwFlags & keyevent::KeyUp) == 0;
    const bool byScanCode = (input.dwFlags & keyevent::ScanCode) != 0;
    const std::uint16_t code = byScanCode ? input.wScan : input.wVk;
    // Only key-downs are refused, so a key recorded as held can still be let go.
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
    // This drops a key-down for a held key and a key-up for one that is up. The failed mark has to
    // be cleared before this return: if the key-up of 0x1E failed, 0x1E is still held, and a new
    // key-down ends here; with the mark left set, the next retry would release a key that is
    // wanted down.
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
    // The held record changes only when the injector accepts the event, so a key-down that failed
    // is tried afresh on the next request.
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
    // Equality means a change: a failure (false) while not blocked (false) reports blocked, and
    // further failures then compare false with true and stay silent until an event goes out.
    if (sent == m_blocked) {
        m_blocked = !sent;
        if (m_listener != nullptr) {
            m_listener->keysBlocked(m_blocked);
        }
    }
}

// Keys and buttons are marked separately, so a batch that touched only one of them flushes only
// that one.
void KeyOutput::flush() {
    if (m_unflushed) {
        m_unflushed = false;
        m_injector.flush();
    }
    if (m_unflushedButtons) {
        m_unflushedButtons = false;
        if (m_device != nullptr) {
            m_device->flush();
        }
    }
}

bool KeyOutput::buttonsOut() const {
    return sendsButtons(m_settings.Output) && m_device != nullptr && m_device->isOpen();
}

// Button 0 stands for no button and is ignored. Numbers index the bitset directly, so bit 0 stays
// unused.
void KeyOutput::pressButton(int button) {
    if (button <= 0 || button > kShifterButtons || !buttonsOut()) {
        return;
    }
    const auto b = static_cast<std::size_t>(button);
    m_failedButtons.reset(b);
    if (m_heldButtons.test(b)) {
        return;
    }
    if (m_device->setButton(button, true)) {
        m_heldButtons.set(b);
        m_unflushedButtons = true;
    }
}

// Unlike pressButton, this doesn't ask buttonsOut(), so a button still held can come up after the
// Output setting has stopped sending buttons.
void KeyOutput::releaseButton(int button) {
    if (button <= 0 || button > kShifterButtons) {
        return;
    }
    const auto b = static_cast<std::size_t>(button);
    if (!m_heldButtons.test(b) || m_device == nullptr) {
        return;
    }
    if (m_device->setButton(button, false)) {
        m_heldButtons.reset(b);
        m_failedButtons.reset(b);
        m_unflushedButtons = true;
    } else {
        // The held bit stays set, otherwise the retry would return early at the held test above.
        m_failedButtons.set(b);
        m_releaseFailed = true;
    }
}

// Asking for a device that is already open changes nothing and tells nothing.
void KeyOutput::useShifterDevice(bool wanted) {
    if (m_device == nullptr) {
        tellDeviceTrouble(wanted ? DeviceTrouble{DeviceTrouble::Kind::NotSupported, 0, {}}
                                 : DeviceTrouble{});
        return;
    }
    if (wanted && !m_device->isOpen()) {
        tellDeviceTrouble(m_device->open() ? DeviceTrouble{} : m_device->trouble());
    } else if (!wanted) {
        if (m_device->isOpen()) {
            for (int b = 1; b <= kShifterButtons; ++b) {
                releaseButton(b);
            }
            // The queued button releases have to go out before the device is closed.
            flush();
            m_device->close();
        }
        // A button whose release failed would otherwise still count as held, and its first press
        // after reopening would be dropped.
        m_heldButtons.reset();
        m_failedButtons.reset();
        tellDeviceTrouble({});
    }
}

void KeyOutput::tellDeviceTrouble(const DeviceTrouble& trouble) {
    // The whole record is compared, so the same kind with another error code or detail is told
    // again.
    if (trouble == m_deviceTrouble) {
        return;
    }
    m_deviceTrouble = trouble;
    if (m_listener != nullptr) {
        m_listener->shifterDeviceTrouble(trouble);
    }
}

void KeyOutput::pressScanKey(std::int32_t scanCode, int button) {
    // A code that cannot be narrowed to 16 bits would name some other key: skip it.
    const bool key = sendsKeys(m_settings.Output) && isSendableScanCode(scanCode);
    const bool pressesButton = button != 0 && buttonsOut();
    // Returning here also spares the caller the blocking wait below when nothing would be pressed.
    if (!key && !pressesButton) {
        return;
    }
    if (key) {
        KeyboardInput down;
        down.wScan = static_cast<std::uint16_t>(scanCode);
        down.dwFlags = keyevent::ScanCode;
        send(down);
    }
    pressButton(button);
    // In any other mode the key and button stay held until a later release, and the flush is left
    // to the caller.
    if (m_settings.PressMode == PressMode::PressThenRelease) {
        // The key-down reaches the game 50 ms before its key-up, not together with it.
        flush();
        m_waiter.wait(kReleaseDelayMs);
        releaseScanKey(scanCode, button);
    }
}

void KeyOutput::releaseScanKey(std::int32_t scanCode, int button) {
    if (sendsKeys(m_settings.Output) && isSendableScanCode(scanCode)) {
        send(scanKeyUp(static_cast<std::uint16_t>(scanCode)));
    }
    releaseButton(button);
}

void KeyOutput::sendVirtualKeyEvent(std::int16_t virtualKey, std::uint32_t flags, int button) {
    if (sendsKeys(m_settings.Output)) {
        KeyboardInput input;
        input.wVk = static_cast<std::uint16_t>(virtualKey);
        input.dwFlags = flags;
        send(input);
    }
    // The KeyUp flag alone gives the direction, so the button follows the key even when the Output
    // setting sends no keys.
    if ((flags & keyevent::KeyUp) != 0) {
        releaseButton(button);
    } else {
        pressButton(button);
    }
}

void KeyOutput::pressVirtualKey(std::int16_t virtualKey, int button) {
    sendVirtualKeyEvent(virtualKey, keyevent::ExtendedKey, button);
    if (m_settings.PressMode == PressMode::PressThenRelease) {
        flush();
        m_waiter.wait(kReleaseDelayMs);
        sendVirtualKeyEvent(virtualKey, keyevent::KeyUp, button);
    }
}

// Releases go straight to send() without asking the Output setting, so keys pressed before that
// setting changed come up too.
void KeyOutput::releaseHeldKeys() {
    ++m_releasesOfAll;
    // Cleared before the releases, because each one that fails sets it again for
    // retryFailedReleases().
    m_releaseFailed = false;
    forEachHeldKey([this](const KeyboardInput& up) { send(up); });
    for (int b = 1; b <= kShifterButtons; ++b) {
        releaseButton(b);
    }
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
    for (int b = 1; b <= kShifterButtons; ++b) {
        if (m_failedButtons.test(static_cast<std::size_t>(b))) {
            releaseButton(b);
        }
    }
    flush();
}

} // namespace trelvane
