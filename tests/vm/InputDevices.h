#pragma once

#include <linux/input.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace trelvane::vm {

using Milliseconds = std::chrono::milliseconds;

// The /dev/input/eventN nodes whose device has this name, in no order.
std::vector<std::string> eventDevicesNamed(const std::string& name);

// Waits until exactly one device of this name is there and gives its node, else "".
std::string waitForEventDevice(const std::string& name, Milliseconds timeout);

// Waits until no device of this name is left; false when one still is.
bool waitUntilNoEventDevice(const std::string& name, Milliseconds timeout);

// Asks `until` every 20 ms; false when it has not come true within the time.
bool waitFor(const std::function<bool()>& until, Milliseconds timeout);

// Waits until udev has dealt with every device event so far (udevadm settle).
void settleUdev();

// A joystick made with uinput, as a USB stick shows itself: axes ABS_X and ABS_Y over
// [minimum, maximum], buttons BTN_TRIGGER and BTN_THUMB. Plugged on construction.
class UinputStick {
public:
    UinputStick(std::string name, int minimum, int maximum);
    ~UinputStick();
    UinputStick(const UinputStick&) = delete;
    UinputStick& operator=(const UinputStick&) = delete;

    // Creates the device with the axes where they were left; the error is in error().
    bool plug();
    void unplug();
    bool plugged() const { return m_fd >= 0; }
    // Moves the stick to (x, y) in the device's own units, as one report.
    void move(int x, int y);
    // Presses or releases the first two buttons, as one report.
    void buttons(bool first, bool second);

    const std::string& error() const { return m_error; }

private:
    void write(const std::vector<input_event>& events);

    std::string m_name;
    int m_minimum;
    int m_maximum;
    int m_x;
    int m_y;
    int m_fd = -1;
    std::string m_node;
    std::string m_error;
};

struct KeyEvent {
    std::uint16_t key;
    int value;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};
std::ostream& operator<<(std::ostream& os, const KeyEvent& k);

// Reads one evdev node: the key events with the sync reports between them, and which keys
// the reader has seen go down and not up again.
class EvdevReader {
public:
    explicit EvdevReader(const std::string& node);
    ~EvdevReader();
    EvdevReader(const EvdevReader&) = delete;
    EvdevReader& operator=(const EvdevReader&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The events that come within the time, until `count` of them have come (key events
    // and SYN_REPORTs; a SYN_REPORT is given as key 0xFFFF with value 0).
    std::vector<KeyEvent> read(std::size_t count, Milliseconds timeout);
    // Waits for this key event; the events read before it are in skipped(), those read with it
    // and after it are left for the next read or wait.
    bool waitFor(KeyEvent event, Milliseconds timeout);
    const std::vector<KeyEvent>& skipped() const { return m_skipped; }
    // Every key event read so far, in order.
    const std::vector<KeyEvent>& history() const { return m_history; }
    // The keys whose last event read was a key-down.
    std::vector<std::uint16_t> downAsRead() const;
    // Reads until the device goes or the time is up.
    bool waitUntilGone(Milliseconds timeout);
    // The kernel's view of the keys down now (EVIOCGKEY).
    std::vector<std::uint16_t> keysDownNow() const;
    // The key capabilities of the device (EVIOCGBIT of EV_KEY).
    std::vector<std::uint16_t> keyCapabilities() const;
    // Its absolute axes (EVIOCGBIT of EV_ABS) and one axis' range and value (EVIOCGABS).
    std::vector<std::uint16_t> absCapabilities() const;
    input_absinfo absInfo(std::uint16_t axis) const;
    // Its bus, vendor, product and version (EVIOCGID).
    input_id id() const;
    std::string name() const;

    static constexpr std::uint16_t kSync = 0xFFFF;

private:
    bool readSome(Milliseconds timeout, std::vector<KeyEvent>& out, std::size_t count);

    int m_fd = -1;
    bool m_gone = false;
    // Read from the device but not yet handed out.
    std::deque<KeyEvent> m_unread;
    std::vector<KeyEvent> m_history;
    std::vector<KeyEvent> m_skipped;
};

} // namespace trelvane::vm
