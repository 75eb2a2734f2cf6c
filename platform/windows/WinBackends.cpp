#include "platform/windows/WinBackends.h"

#include "platform/null/NullBackends.h"
#include "platform/null/NullDesktop.h"
#include "platform/windows/VJoyShifterDevice.h"
#include "platform/windows/WinDesktop.h"
#include "platform/windows/WinFileAccess.h"
#include "platform/windows/WinKeyInjector.h"
#include "platform/windows/WinStickReader.h"

namespace trelvane {

namespace {

template <typename Interface, typename Backend, typename Fallback>
std::unique_ptr<Interface> availableOr() {
    std::unique_ptr<Interface> backend = std::make_unique<Backend>();
    if (backend->isAvailable()) {
        return backend;
    }
    return std::make_unique<Fallback>();
}

} // namespace

WindowsBackends makeWindowsBackends(WinKeyWatchdog* watchdog) {
    WindowsBackends b;
    b.stick = availableOr<StickReader, WinStickReader, NullStickReader>();
    // SendInput is there on every system.
    b.keys = std::make_unique<WinKeyInjector>(&SendInput, watchdog);
    b.shifter = availableOr<ShifterDevice, VJoyShifterDevice, NullShifterDevice>();
    b.waiter = std::make_unique<WinSleepWaiter>();
    b.desktop = availableOr<Desktop, WinDesktop, NullDesktop>();
    b.files = std::make_unique<WinFileAccess>();
    return b;
}

} // namespace trelvane
