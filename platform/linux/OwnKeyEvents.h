#pragma once

#include "engine/Module_sendInput.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace trelvane {

// Tells the key events that reach the program's own windows from its own key output (uinput
// and XTest keys come back through the X server to whichever window has the focus), so that
// no control acts on a key Trelvane itself sent; the key still goes out. A key event is the
// program's own when
// - it is the echo of a change the key output made while a window of the program had the
//   focus (the server delivers them in order; a press-then-release tap is read only after
//   its key-up went out), or
// - it presses a key that the key output holds (the server's auto-repeat of it), or
// - it repeats or releases a key whose press was taken as the program's own.
// Keys are X key codes, the Linux key code plus 8, as the toolkit's native scan code gives
// them. Which keys are held is asked of the key output, the one record of them.
class OwnKeyEvents {
public:
    explicit OwnKeyEvents(const KeyOutput& output) : m_output(output) {}

    // A change of a key went out (EvdevKeyInjector's emit listener).
    void emitted(std::uint16_t linuxKey, bool down);
    // Whether a window of the program has the keyboard focus; echoes of changes made while
    // it had are all delivered before it loses it.
    void setWindowFocused(bool focused);
    // Whether a key event that reached a window of the program is its own; each event is
    // asked about once, in the order they came.
    bool isOwn(std::uint32_t xKeycode, bool press);

private:
    bool isHeld(std::uint32_t xKeycode) const;

    const KeyOutput& m_output;
    bool m_focused = false;
    // Changes of each key on their way to a window of the program.
    std::array<std::uint16_t, 256> m_echoes{};
    // Keys whose press was taken as the program's own and whose release has not come.
    std::bitset<256> m_taken;
};

} // namespace trelvane
