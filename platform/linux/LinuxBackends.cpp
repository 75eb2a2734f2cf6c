/*
 * Builds the set of backends for the Linux program and records in b.choice which were picked and
 * why others failed. Keys come first, then the stick, the shifter device, the waiter and the file
 * access.
 */
#include "platform/linux/LinuxBackends.h"

#include "platform/linux/SdlStickReader.h"
#include "platform/linux/StickWakeUp.h"
#include "platform/null/NullBackends.h"
#include "platform/std/SleepWaiter.h"
#include "platform/std/StdFileAccess.h"

#include <utility>

namespace trelvane {

ChosenBackends chooseLinuxBackends(KeyOutputTroubleSink troubles,
                                   const LinuxBackendSystem& system) {
    ChosenBackends b;
    // First, while nothing has started a thread yet: XTest's watchdog is forked here.
    LinuxKeyOutput keys = makeLinuxKeyInjector(std::move(troubles), system.keys);
    b.choice.keys = keys.kind;
    b.choice.keysTrouble = keys.trouble;
    b.keys = std::move(keys.injector);

    auto sdl = std::make_unique<SdlStickReader>();
    if (sdl->isAvailable()) {
        // Made while sdl still owns the reader: the move into b.stick below leaves sdl null, but
        // the reader keeps its address.
        b.wake = std::make_unique<StickWakeUp>(*sdl);
        b.choice.stick = BackendChoice::Stick::Sdl;
    } else {
        b.choice.stickFailure = sdl->failure();
    }
    b.stick = firstAvailable<StickReader>(candidates<StickReader>(std::move(sdl)),
                                          std::make_unique<NullStickReader>());

    b.shifter = firstAvailable<ShifterDevice>(
        candidates<ShifterDevice>(std::make_unique<UinputShifterDevice>(system.shifter)),
        std::make_unique<NullShifterDevice>());
    // Asks the device that was picked, so the recorded choice follows the outcome of
    // firstAvailable().
    b.choice.shifter =
        b.shifter->isAvailable() ? BackendChoice::Shifter::Uinput : BackendChoice::Shifter::Null;
    b.waiter = std::make_unique<SleepWaiter>();
    b.files = std::make_unique<StdFileAccess>();
    return b;
}

} // namespace trelvane
