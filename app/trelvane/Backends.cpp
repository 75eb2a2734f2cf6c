#include "app/trelvane/Backends.h"

#include "platform/Choose.h"
#include "platform/null/NullBackends.h"

namespace trelvane {

InputBackends chooseInputBackends() {
    InputBackends b;
    // Candidates in order of preference; the Linux joystick and key-output backends go here.
    std::vector<std::unique_ptr<StickReader>> sticks;
    std::vector<std::unique_ptr<KeyInjector>> injectors;
    b.stick = firstAvailable(std::move(sticks),
                             std::unique_ptr<StickReader>(std::make_unique<NullStickReader>()));
    b.keys = firstAvailable(std::move(injectors),
                            std::unique_ptr<KeyInjector>(std::make_unique<NullKeyInjector>()));
    b.status.push_back(b.stick->isAvailable()
                           ? "joystick: available"
                           : "joystick: none (no joystick backend on this build) / 摇杆：无");
    b.status.push_back(b.keys->isAvailable()
                           ? "key output: available"
                           : "key output: none (no key backend on this build) / 按键输出：无");
    return b;
}

} // namespace trelvane
