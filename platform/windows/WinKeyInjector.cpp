#include "platform/windows/WinKeyInjector.h"

#include <windows.h>

namespace trelvane {

void WinKeyInjector::sendInput(const KeyboardInput& input) {
    INPUT record{};
    record.type = input.type;
    record.ki.wVk = input.wVk;
    record.ki.wScan = input.wScan;
    record.ki.dwFlags = input.dwFlags;
    record.ki.time = input.time;
    record.ki.dwExtraInfo = static_cast<ULONG_PTR>(input.dwExtraInfo);
    // A record the system refuses (blocked by a program of higher integrity) is lost, as a
    // key pressed during such a block would be: there is nobody to tell.
    SendInput(1, &record, sizeof record);
}

void WinKeyInjector::keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                                std::uintptr_t extraInfo) {
    keybd_event(vk, scan, flags, static_cast<ULONG_PTR>(extraInfo));
}

void WinSleepWaiter::wait(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

} // namespace trelvane
