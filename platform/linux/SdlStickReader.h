#pragma once

#include "engine/Interfaces.h"
#include "platform/linux/StickWakeUp.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct _SDL_Joystick;

namespace trelvane {

// Reads joysticks through SDL2's joystick subsystem alone: no video, no signal
// handlers, events taken while another program has the focus. Device ids 0 to 15 are
// places that keep their joystick, as Windows' joystick ids do: a joystick takes the
// lowest free place when it arrives (those there at the first look in SDL's order, which
// is the order they were plugged in). A joystick that goes leaves its place empty (the
// others keep theirs), and a read of an empty place fails. The first two axes give X and
// Y, a third Z (0 to 65535, Y downwards), the first two buttons bits 0 and 1. A read
// allocates nothing and asks the system only what SDL's update needs. The shifter device (this
// program's or another copy's) takes no place: it is never listed or read.
class SdlStickReader final : public StickReader, public StickNodes {
public:
    SdlStickReader();
    ~SdlStickReader() override;
    SdlStickReader(const SdlStickReader&) = delete;
    SdlStickReader& operator=(const SdlStickReader&) = delete;

    // False when SDL's joystick subsystem could not start; failure() says why.
    bool isAvailable() const override { return m_started; }
    bool read(std::int16_t deviceId, StickSample& sample) override;

    const std::string& failure() const { return m_failure; }

    bool canListSticks() const override { return m_started; }
    // The joysticks in their places, named as SDL names them.
    std::vector<StickInfo> connectedSticks() override;

    // The evdev node SDL reads the joystick at the device id from.
    const char* nodePath(std::int16_t deviceId) override;
    // Counts the changes of the places: a joystick plugged in or out.
    std::uint64_t deviceChanges() const override { return m_deviceChanges; }

    // SDL's axis value (-32768 to 32767) on the 0 to 65535 scale.
    static std::uint32_t axisToRaw(std::int16_t value) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) + 32768);
    }

    static constexpr int kPlaces = 16;

private:
    bool openAt(int index, std::int32_t instance);
    void closeJoystick();
    // Empties the places of joysticks that went and gives the new ones a place.
    void updatePlaces();
    // Whether the joystick at SDL's list index is the shifter device.
    static bool isShifterDevice(int index);
    // SDL's list index of a joystick, or -1.
    static int indexOf(std::int32_t instance);
    // SDL's index of the joystick at a place; -1 when the place is empty.
    int indexAt(std::size_t place) const;

    bool m_started = false;
    std::string m_failure;
    _SDL_Joystick* m_joystick = nullptr;
    std::int32_t m_instance = -1;
    // The joystick that could not be opened: not tried again until another takes its place.
    std::int32_t m_refusedInstance = -1;
    // The SDL instance id of the joystick at each place, -1 when it is empty.
    std::array<std::int32_t, kPlaces> m_places;
    int m_axes = 0;
    int m_buttons = 0;
    std::uint64_t m_deviceChanges = 0;
};

} // namespace trelvane
