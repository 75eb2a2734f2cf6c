#include "platform/windows/WinBackends.h"

#include "platform/null/NullBackends.h"
#include "platform/null/NullDesktop.h"
#include "platform/windows/VJoyShifterDevice.h"
#include "platform/windows/WinDesktop.h"
#include "platform/windows/WinFileAccess.h"
#include "platform/windows/WinKeyInjector.h"
#include "platform/windows/WinStickReader.h"

namespace trelvane {

ChosenBackends chooseWindowsBackends(WinKeyWatchdog* watchdog) {
    ChosenBackends b;
    b.stick =
        firstAvailable<StickReader>(candidates<StickReader>(std::make_unique<WinStickReader>()),
                                    std::make_unique<NullStickReader>());
    b.choice.stick =
        b.stick->isAvailable() ? BackendChoice::Stick::Winmm : BackendChoice::Stick::Null;
    // SendInput is there on every system.
    b.keys = std::make_unique<WinKeyInjector>(&SendInput, watchdog);
    b.choice.keys = BackendChoice::Keys::SendInput;
    b.shifter = firstAvailable<ShifterDevice>(
        candidates<ShifterDevice>(std::make_unique<VJoyShifterDevice>()),
        std::make_unique<NullShifterDevice>());
    // VJoyShifterDevice answers isAvailable() with true even where the driver is missing, so VJoy
    // here does not mean that a device was taken: open() settles that.
    b.choice.shifter =
        b.shifter->isAvailable() ? BackendChoice::Shifter::VJoy : BackendChoice::Shifter::Null;
    b.waiter = std::make_unique<WinSleepWaiter>();
    b.desktop = firstAvailable<Desktop>(candidates<Desktop>(std::make_unique<WinDesktop>()),
                                        std::make_unique<NullDesktop>());
    b.files = std::make_unique<WinFileAccess>();
    return b;
}

} // namespace trelvane
