/*
 * Creates a virtual keyboard on a uinput descriptor it is given, and writes key changes to it. The
 * constructor declares the event type, the keys and the identity before it creates the device,
 * because the kernel takes the capabilities at creation. The first request that fails ends the
 * setup, and emitKey() sends nothing unless the device was created. The injector owns the
 * descriptor and closes it even after a failed setup.
 */
#include "platform/linux/UinputKeyInjector.h"

#include "platform/linux/AbnormalEnd.h"
#include "platform/linux/KeyCodes.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace trelvane {

namespace {

// Gives 0 for success, otherwise errno, read before another call can change it.
int ioctlError(int result) {
    return result == 0 ? 0 : errno;
}

} // namespace

int IoctlUinputControl::setEventBit(int fd, int type) {
    return ioctlError(::ioctl(fd, UI_SET_EVBIT, type));
}

int IoctlUinputControl::setKeyBit(int fd, int key) {
    return ioctlError(::ioctl(fd, UI_SET_KEYBIT, key));
}

int IoctlUinputControl::setAbsBit(int fd, int axis) {
    return ioctlError(::ioctl(fd, UI_SET_ABSBIT, axis));
}

int IoctlUinputControl::setupAxis(int fd, const uinput_abs_setup& axis) {
    return ioctlError(::ioctl(fd, UI_ABS_SETUP, &axis));
}

int IoctlUinputControl::setup(int fd, const uinput_setup& setup) {
    return ioctlError(::ioctl(fd, UI_DEV_SETUP, &setup));
}

int IoctlUinputControl::create(int fd) {
    return ioctlError(::ioctl(fd, UI_DEV_CREATE));
}

int IoctlUinputControl::destroy(int fd) {
    return ioctlError(::ioctl(fd, UI_DEV_DESTROY));
}

UinputKeyInjector::UinputKeyInjector(int fd, std::unique_ptr<UinputControl> control,
                                     KeyOutputTroubleSink troubles)
    : EvdevKeyInjector(std::move(troubles)), m_fd(fd), m_control(std::move(control)) {
    // Keeps the first error with the name of its request, and tells the constructor whether to go
    // on.
    auto step = [this](const char* request, int error) {
        if (error != 0 && m_setupError == 0) {
            m_setupError = error;
            m_failedRequest = request;
        }
        return error == 0;
    };
    if (!step("UI_SET_EVBIT", m_control->setEventBit(m_fd, EV_KEY))) {
        return;
    }
    for (std::uint16_t key : deviceKeys()) {
        if (!step("UI_SET_KEYBIT", m_control->setKeyBit(m_fd, key))) {
            return;
        }
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.version = 1;
    // The struct starts zeroed and the copy leaves its last byte alone, so a name that is too long
    // is cut but still ends in a null.
    std::strncpy(setup.name, kDeviceName, UINPUT_MAX_NAME_SIZE - 1);
    if (!step("UI_DEV_SETUP", m_control->setup(m_fd, setup))) {
        return;
    }
    m_created = step("UI_DEV_CREATE", m_control->create(m_fd));
}

UinputKeyInjector::~UinputKeyInjector() {
    // Destroying the device releases whatever it still holds, for every reader.
    if (m_created) {
        m_control->destroy(m_fd);
    }
    ::close(m_fd);
}

std::span<const std::uint16_t> UinputKeyInjector::deviceKeys() {
    return linuxKeysWithoutSystemKeys();
}

bool UinputKeyInjector::canSend(std::uint16_t key) const {
    const auto keys = deviceKeys();
    // The search relies on deviceKeys() being in ascending order; in an unsorted list it could
    // miss a key that is there.
    return std::binary_search(keys.begin(), keys.end(), key);
}

bool UinputKeyInjector::emitKey(std::uint16_t key, bool down) {
    if (!m_created) {
        return false;
    }
    // SYN_REPORT closes the packet, and readers take the key change as complete only then, so both
    // events go out in one write.
    input_event events[2]{};
    events[0].type = EV_KEY;
    events[0].code = key;
    events[0].value = down ? 1 : 0;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    ssize_t written;
    do {
        // An interrupted write has sent nothing, so trying again cannot double the key change.
        written = ::write(m_fd, events, sizeof events);
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(sizeof events)) {
        return true;
    }
    // The flag lets one failure through, so a device that keeps failing does not bring a report
    // for each key.
    if (!m_writeFailureReported && !endingAbnormally()) {
        m_writeFailureReported = true;
        KeyOutputTrouble trouble;
        trouble.kind = KeyOutputTrouble::Kind::WriteFailed;
        // A short write sets no errno, so it is reported as 0.
        trouble.systemError = written < 0 ? errno : 0;
        report(trouble);
    }
    return false;
}

} // namespace trelvane
