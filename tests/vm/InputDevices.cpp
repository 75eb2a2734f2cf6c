/*
 * Drives both ends of the Linux input stack for tests: it makes a virtual joystick through uinput,
 * and it finds event nodes and reads them through evdev. Creating the stick ends with a wait for
 * its node, and that node is what a reader can open. The reader pulls kernel events into key and
 * sync entries, keeps surplus ones queued for the next call, and records each once in a history
 * from which key state can be rebuilt. Waits are bounded by a steady clock, so a device that never
 * appears or falls silent ends in a timeout result.
 */
#include "tests/vm/InputDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>

namespace trelvane::vm {

namespace {

using Clock = std::chrono::steady_clock;

// The ioctl may fill at most 255 of the 256 zeroed bytes, so the name stays terminated whatever
// its length. A failed query gives an empty string.
std::string nameOf(int fd) {
    char name[256] = {};
    if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0) {
        return {};
    }
    return name;
}

// The kernel packs its bitmaps from the low bit of each byte: bit 30 is byte 3, bit 6. The caller
// keeps bit inside the array, as nothing here checks it.
template <std::size_t Bits> bool testBit(const unsigned char (&bits)[Bits], unsigned bit) {
    return (bits[bit / 8] >> (bit % 8)) & 1;
}

} // namespace

// Nodes that cannot be opened are passed over, and an unreadable directory gives the same empty
// list as no match. The order is that of the directory, not of the event numbers.
std::vector<std::string> eventDevicesNamed(const std::string& name) {
    std::vector<std::string> nodes;
    DIR* dir = opendir("/dev/input");
    if (dir == nullptr) {
        return nodes;
    }
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "event", 5) != 0) {
            continue;
        }
        const std::string node = std::string("/dev/input/") + entry->d_name;
        const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (nameOf(fd) == name) {
            nodes.push_back(node);
        }
        close(fd);
    }
    closedir(dir);
    return nodes;
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last sleep. A call can therefore outlast its timeout by a 20 ms sleep plus
// the time the condition takes.
bool waitFor(const std::function<bool()>& until, Milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!until()) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(Milliseconds(20));
    }
    return true;
}

// Exactly one match counts: while two nodes share the name the wait goes on, and a timeout returns
// an empty string rather than picking one.
std::string waitForEventDevice(const std::string& name, Milliseconds timeout) {
    std::vector<std::string> nodes;
    waitFor(
        [&] {
            nodes = eventDevicesNamed(name);
            return nodes.size() == 1;
        },
        timeout);
    return nodes.size() == 1 ? nodes.front() : std::string();
}

bool waitUntilNoEventDevice(const std::string& name, Milliseconds timeout) {
    return waitFor([&] { return eventDevicesNamed(name).empty(); }, timeout);
}

// Blocks until udev has worked through its queue or 60 seconds have passed. The exit status is
// dropped, so callers learn nothing of a failure.
void settleUdev() {
    (void)!std::system("udevadm settle --timeout=60");
}

// Both axes start at the middle, rounded down in size: 0 to 255 gives 127, and -32768 to 32767
// gives -1. m_y copies m_x, so m_x must be declared first in the class. A failed plug() leaves the
// object built, with the reason in m_error.
UinputStick::UinputStick(std::string name, int minimum, int maximum)
    : m_name(std::move(name)), m_minimum(minimum), m_maximum(maximum),
      m_x(minimum + (maximum - minimum) / 2), m_y(m_x) {
    plug();
}

UinputStick::~UinputStick() {
    unplug();
}

// Does nothing when already plugged in. The descriptor reaches m_fd only after every set-up step
// has worked, so m_fd >= 0 means a live device.
bool UinputStick::plug() {
    if (m_fd >= 0) {
        return true;
    }
    m_error.clear();
    const int fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = std::string("/dev/uinput: ") + std::strerror(errno);
        return false;
    }
    bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_ABS) == 0 &&
              ioctl(fd, UI_SET_KEYBIT, BTN_TRIGGER) == 0 &&
              ioctl(fd, UI_SET_KEYBIT, BTN_THUMB) == 0;
    for (int axis : {ABS_X, ABS_Y}) {
        uinput_abs_setup abs{};
        abs.code = static_cast<std::uint16_t>(axis);
        abs.absinfo.minimum = m_minimum;
        abs.absinfo.maximum = m_maximum;
        // Starting from the stored position means a stick plugged in again reports where it was
        // last moved to, even if that move came while it was unplugged.
        abs.absinfo.value = axis == ABS_X ? m_x : m_y;
        ok = ok && ioctl(fd, UI_SET_ABSBIT, axis) == 0 && ioctl(fd, UI_ABS_SETUP, &abs) == 0;
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1209;
    setup.id.product = 0x7e57;
    setup.id.version = 1;
    std::strncpy(setup.name, m_name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
    // Capabilities must be declared before UI_DEV_CREATE, which fixes them. The && chain stops at
    // the first failure, so errno below still belongs to that step.
    ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
    if (!ok) {
        m_error = std::string("uinput set-up: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    m_fd = fd;
    char sysname[64] = {};
    if (ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) >= 0) {
        // The event node is the eventN entry under /sys/devices/virtual/input/SYSNAME.
        const std::string sys = std::string("/sys/devices/virtual/input/") + sysname;
        // The sysfs entry can appear before udev has made the node or set its permissions, hence
        // the wait for a readable file. Its result is not used: plug() returns true once the
        // device exists.
        waitFor(
            [&] {
                DIR* dir = opendir(sys.c_str());
                if (dir == nullptr) {
                    return false;
                }
                while (const dirent* entry = readdir(dir)) {
                    if (std::strncmp(entry->d_name, "event", 5) == 0) {
                        m_node = std::string("/dev/input/") + entry->d_name;
                    }
                }
                closedir(dir);
                return !m_node.empty() && access(m_node.c_str(), R_OK) == 0;
            },
            Milliseconds(10000));
    }
    return true;
}

void UinputStick::unplug() {
    if (m_fd >= 0) {
        ioctl(m_fd, UI_DEV_DESTROY);
        close(m_fd);
        m_fd = -1;
        // A name left over from the last device could satisfy the wait in plug() before the new
        // event entry exists.
        m_node.clear();
    }
}

// Events sent while unplugged are dropped without an error. A short write counts as a failure, and
// m_error then stays set until the next real plug().
void UinputStick::write(const std::vector<input_event>& events) {
    if (m_fd < 0) {
        return;
    }
    const auto size = static_cast<ssize_t>(events.size() * sizeof(input_event));
    if (::write(m_fd, events.data(), static_cast<std::size_t>(size)) != size) {
        m_error = std::string("uinput write: ") + std::strerror(errno);
    }
}

void UinputStick::move(int x, int y) {
    m_x = x;
    m_y = y;
    input_event e[3] = {};
    e[0].type = EV_ABS;
    e[0].code = ABS_X;
    e[0].value = x;
    e[1].type = EV_ABS;
    e[1].code = ABS_Y;
    e[1].value = y;
    // The sync report closes the frame, so readers see both axes change together.
    e[2].type = EV_SYN;
    e[2].code = SYN_REPORT;
    write({e, e + 3});
}

// Both states are sent every time, so going from (true, false) to (false, true) releases one
// button and presses the other in a single report.
void UinputStick::buttons(bool first, bool second) {
    input_event e[3] = {};
    e[0].type = EV_KEY;
    e[0].code = BTN_TRIGGER;
    e[0].value = first ? 1 : 0;
    e[1].type = EV_KEY;
    e[1].code = BTN_THUMB;
    e[1].value = second ? 1 : 0;
    e[2].type = EV_SYN;
    e[2].code = SYN_REPORT;
    write({e, e + 3});
}

std::ostream& operator<<(std::ostream& os, const KeyEvent& k) {
    if (k.key == EvdevReader::kSync) {
        return os << "SYN_REPORT";
    }
    return os << "key " << k.key << (k.value == 1 ? " down" : k.value == 0 ? " up" : " repeat");
}

EvdevReader::EvdevReader(const std::string& node) {
    // Non-blocking mode lets readSome() drain the queue and then keep its own deadline in poll().
    // Evdev queues events only from this open onwards.
    m_fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

EvdevReader::~EvdevReader() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// Fills out until it holds count entries, counting those already there, and takes queued leftovers
// before asking the kernel. A whole kernel batch is appended, so out can end up larger than count.
// Even a zero timeout collects what is already waiting.
bool EvdevReader::readSome(Milliseconds timeout, std::vector<KeyEvent>& out, std::size_t count) {
    const auto end = Clock::now() + timeout;
    while (out.size() < count && !m_unread.empty()) {
        out.push_back(m_unread.front());
        m_unread.pop_front();
    }
    while (out.size() < count && !m_gone && m_fd >= 0) {
        input_event events[64];
        const ssize_t n = ::read(m_fd, events, sizeof events);
        if (n < 0 && errno == ENODEV) {
            m_gone = true;
            break;
        }
        if (n > 0) {
            for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(input_event)); ++i) {
                const input_event& e = events[i];
                if (e.type == EV_KEY) {
                    out.push_back({e.code, e.value});
                } else if (e.type == EV_SYN && e.code == SYN_REPORT) {
                    out.push_back({kSync, 0});
                } else {
                    continue;
                }
                // Only fresh kernel events are recorded; leftovers from m_unread were recorded
                // when first read, so nothing is counted twice.
                m_history.push_back(out.back());
            }
            continue;
        }
        const auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{m_fd, POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    }
    return out.size() >= count;
}

std::vector<KeyEvent> EvdevReader::read(std::size_t count, Milliseconds timeout) {
    std::vector<KeyEvent> out;
    readSome(timeout, out, count);
    return out;
}

// Events before the match are consumed and kept in m_skipped; those after it go back for the next
// call. Waiting for a key down in a batch of down, sync, up, sync leaves sync, up, sync in
// m_unread. Leftovers are still searched after the device has gone.
bool EvdevReader::waitFor(KeyEvent event, Milliseconds timeout) {
    m_skipped.clear();
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end && (!m_gone || !m_unread.empty())) {
        std::vector<KeyEvent> one;
        readSome(std::chrono::duration_cast<Milliseconds>(end - Clock::now()), one, 1);
        for (std::size_t i = 0; i < one.size(); ++i) {
            if (one[i] == event) {
                // One read can bring more than the event waited for.
                m_unread.insert(m_unread.begin(), one.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                one.end());
                return true;
            }
            m_skipped.push_back(one[i]);
        }
    }
    return false;
}

bool EvdevReader::waitUntilGone(Milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    std::vector<KeyEvent> ignored;
    // Asking for one entry more than already held makes each pass wait for something new. The
    // events are discarded here but still enter m_history, so downAsRead() stays complete.
    while (!m_gone && Clock::now() < end) {
        readSome(std::chrono::duration_cast<Milliseconds>(end - Clock::now()), ignored,
                 ignored.size() + 1);
    }
    return m_gone;
}

// Replays the history, the last value of each key winning; a repeat counts as down. It reflects
// what was read, whereas keysDownNow() asks the kernel for the present state.
std::vector<std::uint16_t> EvdevReader::downAsRead() const {
    std::vector<int> state(KEY_CNT, 0);
    for (const KeyEvent& e : m_history) {
        if (e.key < KEY_CNT) {
            state[e.key] = e.value != 0 ? 1 : 0;
        }
    }
    std::vector<std::uint16_t> down;
    for (std::size_t key = 0; key < state.size(); ++key) {
        if (state[key] != 0) {
            down.push_back(static_cast<std::uint16_t>(key));
        }
    }
    return down;
}

std::vector<std::uint16_t> EvdevReader::keysDownNow() const {
    unsigned char bits[KEY_CNT / 8 + 1] = {};
    std::vector<std::uint16_t> down;
    if (ioctl(m_fd, EVIOCGKEY(sizeof bits), bits) < 0) {
        return down;
    }
    for (unsigned key = 0; key < KEY_CNT; ++key) {
        if (testBit(bits, key)) {
            down.push_back(static_cast<std::uint16_t>(key));
        }
    }
    return down;
}

std::vector<std::uint16_t> EvdevReader::keyCapabilities() const {
    unsigned char bits[KEY_CNT / 8 + 1] = {};
    std::vector<std::uint16_t> keys;
    if (ioctl(m_fd, EVIOCGBIT(EV_KEY, sizeof bits), bits) < 0) {
        return keys;
    }
    for (unsigned key = 0; key < KEY_CNT; ++key) {
        if (testBit(bits, key)) {
            keys.push_back(static_cast<std::uint16_t>(key));
        }
    }
    return keys;
}

std::vector<std::uint16_t> EvdevReader::absCapabilities() const {
    unsigned char bits[ABS_CNT / 8 + 1] = {};
    std::vector<std::uint16_t> axes;
    if (ioctl(m_fd, EVIOCGBIT(EV_ABS, sizeof bits), bits) < 0) {
        return axes;
    }
    for (unsigned axis = 0; axis < ABS_CNT; ++axis) {
        if (testBit(bits, axis)) {
            axes.push_back(static_cast<std::uint16_t>(axis));
        }
    }
    return axes;
}

// A failed query leaves the structure all zeros, which looks the same as an axis whose values are
// all zero.
input_absinfo EvdevReader::absInfo(std::uint16_t axis) const {
    input_absinfo info{};
    // EVIOCGABS(axis), with the axis unsigned.
    ioctl(m_fd, _IOR('E', 0x40u + axis, input_absinfo), &info);
    return info;
}

input_id EvdevReader::id() const {
    input_id id{};
    ioctl(m_fd, EVIOCGID, &id);
    return id;
}

std::string EvdevReader::name() const {
    return nameOf(m_fd);
}

} // namespace trelvane::vm
