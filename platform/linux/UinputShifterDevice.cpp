/*
 * Builds a virtual joystick through uinput and writes its button events. open() runs the set-up
 * requests in sequence and keeps the descriptor only if they succeed; setButton() then writes key
 * events and marks a report as owed, which flush() pays with a SYN_REPORT. The last failure stays
 * in two plain fields until an open or a write succeeds, and trouble() builds its answer from
 * them.
 */
#include "platform/linux/UinputShifterDevice.h"

#include "platform/linux/KeyOutputFactory.h"

#include <linux/uinput.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace trelvane {

namespace {

constexpr const char* kUinputPath = "/dev/uinput";

// The header spells the first code as a number; these tie it to the kernel's names. With 8 buttons
// the last is 0x120 + 8 - 1 = 0x127, below the gamepad range at 0x130.
static_assert(UinputShifterDevice::kFirstButton == BTN_TRIGGER);
static_assert(UinputShifterDevice::kFirstButton + kShifterButtons - 1 == BTN_BASE2);
static_assert(UinputShifterDevice::kFirstButton + kShifterButtons - 1 < BTN_GAMEPAD,
              "a gamepad button would make it a gamepad");

} // namespace

UinputShifterDevice::UinputShifterDevice(UinputShifterSystem system) : m_system(std::move(system)) {
    if (!m_system.openUinput) {
        m_system.openUinput = openUinputDevice;
    }
}

UinputShifterDevice::~UinputShifterDevice() {
    close();
}

bool UinputShifterDevice::fail(DeviceTrouble::Kind kind, int error) {
    m_troubleKind = kind;
    m_systemError = error;
    return false;
}

bool UinputShifterDevice::open() {
    if (m_fd >= 0) {
        return true;
    }
    m_pending = false;
    const int fd = m_system.openUinput();
    if (fd < 0) {
        // An opener that fails without setting errno still yields an error code.
        const int error = errno != 0 ? errno : ENODEV;
        return fail(uinputOpenTrouble(error), error);
    }
    auto control = m_system.makeControl();
    // The first error skips the requests after it and is the one reported. The kernel wants the
    // capabilities declared before the device is created.
    int error = control->setEventBit(fd, EV_KEY);
    for (int button = 0; error == 0 && button < kShifterButtons; ++button) {
        error = control->setKeyBit(fd, kFirstButton + button);
    }
    if (error == 0) {
        error = control->setEventBit(fd, EV_ABS);
    }
    for (const int axis : {ABS_X, ABS_Y}) {
        if (error == 0) {
            error = control->setAbsBit(fd, axis);
        }
        if (error == 0) {
            uinput_abs_setup abs{};
            abs.code = static_cast<std::uint16_t>(axis);
            abs.absinfo.minimum = kAxisMinimum;
            abs.absinfo.maximum = kAxisMaximum;
            // No axis event is written later, so the axes stay at this value.
            abs.absinfo.value = kAxisCentre;
            error = control->setupAxis(fd, abs);
        }
    }
    if (error == 0) {
        uinput_setup setup{};
        setup.id.bustype = BUS_VIRTUAL;
        setup.id.vendor = kVendor;
        setup.id.product = kProduct;
        setup.id.version = kVersion;
        // The struct starts zeroed and the copy stops one byte short, so the name ends in NUL.
        std::strncpy(setup.name, kDeviceName, UINPUT_MAX_NAME_SIZE - 1);
        error = control->setup(fd, setup);
    }
    if (error == 0) {
        error = control->create(fd);
    }
    if (error != 0) {
        ::close(fd);
        return fail(DeviceTrouble::Kind::Failed, error);
    }
    // Members change only after success: a failed open() leaves the object closed and free to try
    // again.
    m_fd = fd;
    m_control = std::move(control);
    m_troubleKind = DeviceTrouble::Kind::None;
    m_systemError = 0;
    return true;
}

void UinputShifterDevice::close() {
    if (m_fd < 0) {
        return;
    }
    // Destroying the device puts its buttons up for every reader.
    m_control->destroy(m_fd);
    ::close(m_fd);
    // Makes a second close(), such as the destructor's, return at once.
    m_fd = -1;
    m_control.reset();
    m_pending = false;
}

bool UinputShifterDevice::writeEvent(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    ssize_t written;
    do {
        written = ::write(m_fd, &event, sizeof event);
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(sizeof event)) {
        m_troubleKind = DeviceTrouble::Kind::None;
        m_systemError = 0;
        return true;
    }
    // A short write sets no errno, so it counts as EIO.
    return fail(DeviceTrouble::Kind::Failed, written < 0 ? errno : EIO);
}

bool UinputShifterDevice::setButton(int button, bool down) {
    if (m_fd < 0 || button < 1 || button > kShifterButtons) {
        return false;
    }
    // A signal handler may call this between a system call and the interrupted code's look at
    // errno.
    const int saved = errno;
    const bool sent =
        writeEvent(EV_KEY, static_cast<std::uint16_t>(kFirstButton + button - 1), down ? 1 : 0);
    // A failed write must not drop the report owed for an earlier button.
    m_pending = m_pending || sent;
    errno = saved;
    return sent;
}

void UinputShifterDevice::flush() {
    if (m_fd < 0 || !m_pending) {
        return;
    }
    const int saved = errno;
    // If the report fails it stays owed, and the next flush() tries again.
    m_pending = !writeEvent(EV_SYN, SYN_REPORT, 0);
    errno = saved;
}

DeviceTrouble UinputShifterDevice::trouble() const {
    if (m_troubleKind == DeviceTrouble::Kind::None) {
        return {};
    }
    return {m_troubleKind, m_systemError, kUinputPath};
}

bool UinputShifterDevice::isShifter(std::string_view name, std::uint16_t vendor,
                                    std::uint16_t product) {
    return vendor == kVendor && product == kProduct && name == kDeviceName;
}

} // namespace trelvane
