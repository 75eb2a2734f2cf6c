#pragma once

#include "engine/Interfaces.h"
#include "platform/linux/UinputKeyInjector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace trelvane {

// What the shifter device asks of the system; the defaults are the real ones.
struct UinputShifterSystem {
    // A descriptor of uinput opened for writing, or -1 with errno.
    std::function<int()> openUinput;
    std::function<std::unique_ptr<UinputControl>()> makeControl = [] {
        return std::make_unique<IoctlUinputControl>();
    };
};

// The shifter device as a uinput joystick: buttons BTN_TRIGGER to BTN_BASE2 are buttons 1 to 8,
// and ABS_X and ABS_Y rest at their centre, since udev and SDL take a device for a joystick
// only with both axes. No gamepad button (BTN_SOUTH and up) and no key below BTN_MISC, so that
// nothing takes it for a gamepad or a keyboard. Each open() makes a new device and close()
// destroys it: the kernel then puts its buttons up for every reader, whatever ended the
// program, SIGKILL included.
class UinputShifterDevice final : public ShifterDevice {
public:
    static constexpr const char* kDeviceName = "Trelvane shifter";
    // Ids of its own on BUS_VIRTUAL: 0x5452 ("TR") is in no USB id database and belongs to no
    // maker of consoles or PC controllers, so no game, SDL mapping or Steam takes the device
    // for a gamepad it knows. 0x5348 is "SH".
    static constexpr std::uint16_t kVendor = 0x5452;
    static constexpr std::uint16_t kProduct = 0x5348;
    static constexpr std::uint16_t kVersion = 1;
    // Button n is this code plus n - 1.
    static constexpr std::uint16_t kFirstButton = 0x120; // BTN_TRIGGER
    static constexpr std::int32_t kAxisMinimum = -32768;
    static constexpr std::int32_t kAxisMaximum = 32767;
    static constexpr std::int32_t kAxisCentre = 0;

    explicit UinputShifterDevice(UinputShifterSystem system = UinputShifterSystem{});
    ~UinputShifterDevice() override;
    UinputShifterDevice(const UinputShifterDevice&) = delete;
    UinputShifterDevice& operator=(const UinputShifterDevice&) = delete;

    // Every Linux system can have uinput: whether this one has it loaded, and lets the program
    // use it, is open()'s to find out each time (its trouble() then says what to do).
    bool isAvailable() const override { return true; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    // One EV_KEY event, one write(): async-signal-safe.
    bool setButton(int button, bool down) override;
    // A SYN_REPORT after the buttons set since the last one; async-signal-safe.
    void flush() override;
    DeviceTrouble trouble() const override;

    // Whether a joystick of this name and these ids is this device (of this program or of
    // another copy of it).
    static bool isShifter(std::string_view name, std::uint16_t vendor, std::uint16_t product);

private:
    bool fail(DeviceTrouble::Kind kind, int error);
    bool writeEvent(std::uint16_t type, std::uint16_t code, std::int32_t value);

    UinputShifterSystem m_system;
    int m_fd = -1;
    std::unique_ptr<UinputControl> m_control;
    bool m_pending = false;
    // The trouble in parts that a signal handler may set.
    DeviceTrouble::Kind m_troubleKind = DeviceTrouble::Kind::None;
    int m_systemError = 0;
};

} // namespace trelvane
