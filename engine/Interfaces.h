#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelvane {

struct StickSample;

// Flags of a keyboard event, with the values of the Windows input interface.
namespace keyevent {
constexpr std::uint32_t ExtendedKey = 1;
constexpr std::uint32_t KeyUp = 2;
constexpr std::uint32_t ScanCode = 8;
} // namespace keyevent

// One synthetic keyboard event, laid out field for field like the Windows
// KEYBDINPUT inside an INPUT record of type 1 (keyboard).
struct KeyboardInput {
    std::uint32_t type = 1;
    std::uint16_t wVk = 0;
    std::uint16_t wScan = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t time = 0;
    std::uintptr_t dwExtraInfo = 0;

    friend bool operator==(const KeyboardInput&, const KeyboardInput&) = default;
};

// A joystick plugged in: its device id and the name its driver gives.
struct StickInfo {
    std::int16_t deviceId = 0;
    std::string name;
    friend bool operator==(const StickInfo&, const StickInfo&) = default;
};

// Reads one joystick; fills the sample and says whether the read succeeded.
class StickReader {
public:
    virtual ~StickReader() = default;
    virtual bool isAvailable() const = 0;
    virtual bool read(std::int16_t deviceId, StickSample& sample) = 0;
    // Whether connectedSticks() can tell which sticks are plugged in.
    virtual bool canListSticks() const { return false; }
    // The sticks plugged in now, in device-id order.
    virtual std::vector<StickInfo> connectedSticks() { return {}; }
    // Counts the plug and unplug events seen; connectedSticks() is asked again when it changes.
    virtual std::uint64_t deviceChanges() const { return 0; }
};

// Puts synthetic key events into the input of the focused application. It only emits:
// which keys are down is known to the key output alone.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    virtual bool isAvailable() const = 0;
    // One event, as SendInput with a count of one; false when it did not go out.
    virtual bool sendInput(const KeyboardInput& input) = 0;
    // Sends what sendInput queued: called after each batch of events and before each wait.
    virtual void flush() {}
};

// Hears every key operation the engine asks for, before the key output drops those that
// would change nothing (a key-up for a key that is up, a key-down for a key that is down).
class KeyRequestObserver {
public:
    virtual ~KeyRequestObserver() = default;
    virtual void keyRequested(const KeyboardInput& input) = 0;
    // A key-down the key output refuses and never sends (a key the system acts on); heard
    // instead of keyRequested().
    virtual void keyRefused(const KeyboardInput& input) { keyRequested(input); }
};

// Why a device of the program's own cannot be made or set (the shifter device; on Linux also
// the virtual keyboard of the key output), as data: the window words it.
struct DeviceTrouble {
    enum class Kind {
        None,
        NotSupported, // this system or build has no way to make one
        NotLoaded,    // the driver is not loaded (Linux: no /dev/uinput, no uinput module)
        NoAccess,     // the system refused (Linux: /dev/uinput not ours to open)
        NotInstalled, // the driver it needs is missing (Windows: vJoy)
        NoDevice,     // the driver has no device that can serve (Windows: none with 8 buttons)
        Failed,       // the system said no for another reason
    };
    Kind kind = Kind::None;
    int systemError = 0; // errno, or the Windows error code; 0 when none
    // A path, a library, a device name, or the set-up request that failed; never a sentence.
    std::string detail;
    friend bool operator==(const DeviceTrouble&, const DeviceTrouble&) = default;
};

// The number of buttons of the shifter device: gears 1 to 6, reverse (7), neutral (8).
constexpr int kShifterButtons = 8;

// A game controller of the program's own, "Trelvane shifter", whose buttons 1 to 8 follow the
// gears. It only emits: which buttons are down is known to the key output alone.
class ShifterDevice {
public:
    virtual ~ShifterDevice() = default;
    virtual bool isAvailable() const = 0;
    // Makes the device; false when it cannot be made, with the reason in trouble().
    virtual bool open() = 0;
    // Takes the device away; the system puts its buttons up with it.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Button 1 to kShifterButtons down or up; false when it did not go out.
    virtual bool setButton(int button, bool down) = 0;
    // Sends what setButton queued: called after each batch and before each wait.
    virtual void flush() {}
    // The last trouble; Kind::None while all is well.
    virtual DeviceTrouble trouble() const { return {}; }
};

// Hears the key output's troubles, so that the window can say them.
class KeyOutputListener {
public:
    virtual ~KeyOutputListener() = default;
    // A key that the system itself acts on (power, sleep, wake, the Windows keys) was asked
    // for and left out; told once for each code.
    virtual void systemKeyLeftOut(const KeyboardInput& input) = 0;
    // Keys stopped going out (true) or go out again (false); told on each change.
    virtual void keysBlocked(bool blocked) = 0;
    // The shifter device cannot be made or set (Kind::None: it can again); told on each
    // change.
    virtual void shifterDeviceTrouble(const DeviceTrouble&) {}
};

// Blocks the one thread for a number of milliseconds.
class Waiter {
public:
    virtual ~Waiter() = default;
    virtual void wait(std::uint32_t milliseconds) = 0;
};

// What the engine asks of the window that shows it.
class ShifterHost {
public:
    virtual ~ShifterHost() = default;
    // The zone map refresh: the reverse-zone rule, then the zone labels.
    virtual void refreshZoneMap() = 0;
    // Shows or hides the "R" button of the zone selector.
    virtual void setReverseSelectorVisible(bool visible) = 0;
    // A modal message box with an OK button only.
    virtual void showMessage(const std::string& text) = 0;
    // Gives the device-id field a new text; its change rule runs when the text changes.
    virtual void setDeviceIdText(const std::string& text) = 0;
    virtual std::string deviceIdText() const = 0;
    // Whether the "Modify Zones" toggle is down.
    virtual bool zoneEditingOn() const = 0;
    // One step of zone editing, run by a tick instead of the gear state machine.
    virtual void zoneEditStep() = 0;
};

} // namespace trelvane
