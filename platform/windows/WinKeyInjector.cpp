#include "platform/windows/WinKeyInjector.h"

#include "platform/windows/WinCrashGuard.h"
#include "platform/windows/WinKeyWatchdog.h"

#include <windows.h>

namespace trelvane {

bool WinKeyInjector::sendInput(const KeyboardInput& input) {
    // An abnormal end is releasing the keys; a tick on another thread must not press one
    // after them.
    const bool down = (input.dwFlags & keyevent::KeyUp) == 0;
    if (down && WinCrashGuard::releasing()) {
        return false;
    }
    // The watchdog learns of a key before the system can have it, and that it is up only
    // once the system has the key-up.
    if (down && m_watchdog != nullptr) {
        m_watchdog->pressing(input);
    }
    INPUT record{};
    record.type = input.type;
    record.ki.wVk = input.wVk;
    record.ki.wScan = input.wScan;
    record.ki.dwFlags = input.dwFlags;
    record.ki.time = input.time;
    record.ki.dwExtraInfo = static_cast<ULONG_PTR>(kInjectedTag);
    const bool sent = m_sendInput(1, &record, sizeof record) == 1;
    if (sent != down && m_watchdog != nullptr) {
        m_watchdog->released(input);
    }
    return sent;
}

void WinSleepWaiter::wait(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

} // namespace trelvane
