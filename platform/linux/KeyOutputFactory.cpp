#include "platform/linux/KeyOutputFactory.h"

#include "platform/null/NullBackends.h"
#include "ui/KeyOutputTexts.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace trelvane {

namespace {

KeyOutputProblem::Cause causeOf(int error) {
    using Cause = KeyOutputProblem::Cause;
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return Cause::Missing;
    case EACCES:
    case EPERM:
        return Cause::Permission;
    default:
        return Cause::Other;
    }
}

} // namespace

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

LinuxKeyOutput makeLinuxKeyInjector(ReportSink report, const KeyOutputSystem& system) {
    LinuxKeyOutput out;
    int error = 0;
    std::string request;
    const int fd = system.openUinput();
    if (fd < 0) {
        error = errno != 0 ? errno : ENODEV;
    } else {
        auto uinput = std::make_unique<UinputKeyInjector>(fd, system.makeUinputControl(), report);
        if (uinput->isAvailable()) {
            out.kind = LinuxKeyOutput::Kind::Uinput;
            out.evdev = uinput.get();
            out.injector = std::move(uinput);
            return out;
        }
        error = uinput->setupError();
        request = uinput->failedRequest();
    }

    const KeyOutputProblem problem{causeOf(error), request, std::strerror(error)};
    auto xtest = std::make_unique<XTestKeyInjector>(system.display, report, system.xtestWatchdog);
    if (xtest->isAvailable()) {
        out.kind = LinuxKeyOutput::Kind::XTest;
        out.evdev = xtest.get();
        out.xtest = xtest.get();
        out.injector = std::move(xtest);
        out.status = keyOutputStatus(problem, KeyOutputFallback::XServer);
        out.statusLine = keyOutputStatusLine(KeyOutputFallback::XServer);
        return out;
    }
    out.kind = LinuxKeyOutput::Kind::Null;
    out.injector = std::make_unique<NullKeyInjector>();
    out.status = keyOutputStatus(problem, KeyOutputFallback::Nothing);
    out.statusLine = keyOutputStatusLine(KeyOutputFallback::Nothing);
    out.message = noKeyOutputMessage(problem);
    return out;
}

} // namespace trelvane
