/*
 * Chooses how the program sends keys: it tries uinput, then XTest, and ends with an injector that
 * drops everything, so the caller gets an injector in each case. The errno of a failed open is
 * sorted into a kind of trouble and stays in the result even when XTest then works.
 */
#include "platform/linux/KeyOutputFactory.h"

#include "platform/null/NullBackends.h"

#include <fcntl.h>

#include <cerrno>

namespace trelvane {

DeviceTrouble::Kind uinputOpenTrouble(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return DeviceTrouble::Kind::NotLoaded;
    case EACCES:
    case EPERM:
        return DeviceTrouble::Kind::NoAccess;
    default:
        return DeviceTrouble::Kind::Failed;
    }
}

// The second path is tried only when the first does not exist; another error, such as EACCES, is
// returned as it is.
int openUinputDevice() {
    int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open("/dev/input/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            errno = ENOENT;
        }
    }
    return fd;
}

// Not firstAvailable: each candidate is made only when the one before it failed, since the
// XTest injector forks its watchdog, and why uinput failed is kept for the user.
LinuxKeyOutput makeLinuxKeyInjector(KeyOutputTroubleSink troubles, const KeyOutputSystem& system) {
    LinuxKeyOutput out;
    const int fd = system.openUinput();
    if (fd < 0) {
        // system.openUinput can be replaced and may fail without setting errno; ENODEV then stands
        // in, which counts as NotLoaded.
        const int error = errno != 0 ? errno : ENODEV;
        out.trouble = {uinputOpenTrouble(error), error, {}};
    } else {
        // The sink is copied here, not moved, because XTest still needs it if this device fails.
        auto uinput = std::make_unique<UinputKeyInjector>(fd, system.makeUinputControl(), troubles);
        if (uinput->isAvailable()) {
            out.kind = LinuxKeyOutput::Kind::Uinput;
            // Taken before the move empties uinput. The object keeps its address, so the pointer
            // holds as long as out.injector does.
            out.evdev = uinput.get();
            out.injector = std::move(uinput);
            return out;
        }
        out.trouble = {DeviceTrouble::Kind::Failed, uinput->setupError(), uinput->failedRequest()};
    }

    auto xtest = std::make_unique<XTestKeyInjector>(system.display, std::move(troubles),
                                                    system.xtestWatchdog);
    if (xtest->isAvailable()) {
        out.kind = LinuxKeyOutput::Kind::XTest;
        out.evdev = xtest.get();
        out.xtest = xtest.get();
        out.injector = std::move(xtest);
        return out;
    }
    out.kind = LinuxKeyOutput::Kind::Null;
    out.injector = std::make_unique<NullKeyInjector>();
    return out;
}

} // namespace trelvane
