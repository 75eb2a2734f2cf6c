/*
 * Builds the set of backends the program runs with, trying the real one for each service and
 * falling back to a null one. Key output is set up first, then the joystick, then the shifter
 * device, and each choice adds a line to `chosen` for the user.
 */
#include "app/trelvane/Backends.h"

#include "platform/Choose.h"
#include "platform/linux/KeyOutputFactory.h"
#include "platform/linux/SdlStickReader.h"
#include "platform/linux/StickWakeUp.h"
#include "platform/linux/UinputShifterDevice.h"
#include "platform/null/NullBackends.h"
#include "platform/std/SleepWaiter.h"

#include <utility>

namespace trelvane {

InputBackends chooseInputBackends(ReportSink report) {
    InputBackends b;
    // uinput, else XTest with its watchdog, else nothing: the factory tells which and why.
    // First, while nothing has started a thread yet.
    KeyOutputSystem system;
    // A forked child carries on only the calling thread, and locks held by other threads would
    // stay locked in it. That is why the key output is made before SDL is touched.
    system.xtestWatchdog = XTestKeyInjector::Watchdog::Fork;
    LinuxKeyOutput keys = makeLinuxKeyInjector(std::move(report), system);

    std::vector<std::unique_ptr<StickReader>> sticks;
    auto sdl = std::make_unique<SdlStickReader>();
    // Copied now, because `sdl` is moved away before the text is needed.
    const std::string sdlFailure = sdl->failure();
    if (sdl->isAvailable()) {
        // The wake source refers to the reader object, which stays at its address when the
        // unique_ptr moves. InputBackends declares `wake` after `stick`, so it is destroyed first.
        b.wake = std::make_unique<StickWakeUp>(*sdl);
    }
    sticks.push_back(std::move(sdl));
    b.stick = firstAvailable(std::move(sticks),
                             std::unique_ptr<StickReader>(std::make_unique<NullStickReader>()));
    b.chosen.push_back(b.stick->isAvailable() ? "joystick: SDL2 / 摇杆：SDL2"
                                              : "joystick: none, SDL2 cannot start (" + sdlFailure +
                                                    ") / 摇杆：无，SDL2无法启动");

    const char* names[] = {"uinput", "XTest", "none / 无"};
    // The names are indexed by the value of `kind`, so they must stay in the order of its
    // enumerators.
    b.chosen.push_back(std::string("key output / 按键输出: ") + names[static_cast<int>(keys.kind)]);
    b.status = keys.status;
    b.statusLine = keys.statusLine;
    b.message = keys.message;
    auto shifter = std::make_unique<UinputShifterDevice>();
    if (shifter->isAvailable()) {
        b.shifterDevice = std::move(shifter);
        b.chosen.push_back("shifter device: uinput / 换挡器设备：uinput");
    } else {
        b.shifterDevice = std::make_unique<NullShifterDevice>();
        b.chosen.push_back("shifter device: none, no uinput here / 换挡器设备：无，本机没有uinput");
    }
    b.waiter = std::make_unique<SleepWaiter>();
    // These two are plain pointers that own nothing; the injector itself goes to `b.keys`.
    b.evdevKeys = keys.evdev;
    b.xtestKeys = keys.xtest;
    b.keys = std::move(keys.injector);
    return b;
}

} // namespace trelvane
