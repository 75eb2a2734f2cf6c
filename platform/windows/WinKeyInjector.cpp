#include "platform/windows/WinKeyInjector.h"

#include "platform/windows/WinCrashGuard.h"

#include <windows.h>

namespace trelvane {

bool WinKeyInjector::sendInput(const KeyboardInput& input) {
    // An abnormal end is releasing the keys; a tick on another thread must not press one
    // after them.
    if ((input.dwFlags & keyevent::KeyUp) == 0 && WinCrashGuard::releasing()) {
        return false;
    }
    INPUT record{};
    record.type = input.type;
    record.ki.wVk = input.wVk;
    record.ki.wScan = input.wScan;
    record.ki.dwFlags = input.dwFlags;
    record.ki.time = input.time;
    record.ki.dwExtraInfo = static_cast<ULONG_PTR>(kInjectedTag);
    return m_sendInput(1, &record, sizeof record) == 1;
}

void WinSleepWaiter::wait(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

} // namespace trelvane
