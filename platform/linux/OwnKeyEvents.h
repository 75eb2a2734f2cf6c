#pragma once

#include "engine/Module_sendInput.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace trelvane {

// Tells the key events that reach the program's own windows from its own key output (uinput
// and XTest keys come back through the window system to whichever window has the focus), so
// that no control acts on a key Trelvane itself sent, and none that the user typed is kept
// from them; the key still goes out. Keys are X key codes, the Linux key code plus 8, as the
// toolkit's native scan code gives them.
//
// A change of a key (a press or a release) is the program's own when the window system says
// it came from the program's key output. Where it cannot say, a change is the program's own
// when it is the awaited echo of a change that the key output made while a window of the
// program had the focus (they come in order; a press-then-release tap is read only after
// its key-up went out), when it presses a key that the key output holds, or when it releases
// a key whose press was the program's. Echoes awaited, and which key's press was whose, are
// given up when the focus comes or goes, when a box or dialog opens or closes (the toolkit
// drops key events to a window that a box blocks, unseen) and once the key output is idle.
// The key output is idle when it holds no key and kIdleTicks ticks of the model or more have
// passed since its last change; the tick is when the rule is asked, the change's when it went
// out.
//
// An auto-repeat of a key held down (by the server, or the toolkit under Wayland) is no
// change: it is the program's own when the key's last press seen was, or, with none seen
// since the focus came or a box opened or closed, when the key output held the key then.
class OwnKeyEvents {
public:
    static constexpr std::uint64_t kIdleTicks = 500;

    // Where the window system says a key event came from.
    enum class Source { Own, Other, Unknown };
    struct Event {
        std::uint32_t xKeycode = 0;
        bool press = false;
        bool repeat = false;
        Source source = Source::Unknown;
    };

    explicit OwnKeyEvents(const KeyOutput& output) : m_output(output) {}

    // Whether the keys that the key output sends can reach the program's windows at all (not
    // XTest keys with windows that are not on the X server); true at first. When they
    // cannot, no key event at the windows is the program's own.
    void setKeysComeBack(bool comeBack) { m_keysComeBack = comeBack; }
    // A change of a key went out (EvdevKeyInjector's emit listener) at tick `now`.
    void emitted(std::uint16_t linuxKey, bool down, std::uint64_t now);
    // Whether a window of the program has the keyboard focus; echoes of changes made while
    // it had are all delivered before it loses it.
    void setWindowFocused(bool focused);
    // A box or dialog opened or closed. The model releases its keys before one opens, and
    // makes no change while one is open.
    void modalChanged();
    // Whether a key event that reached a window of the program at tick `now` is its own;
    // each event is asked about once, in the order they came.
    bool isOwn(const Event& event, std::uint64_t now);

private:
    bool isHeld(std::uint32_t xKeycode) const;
    // Forgets the echoes awaited and whose presses were whose; the keys the output holds
    // were pressed by it.
    void forget();

    const KeyOutput& m_output;
    bool m_keysComeBack = true;
    bool m_focused = false;
    std::uint64_t m_lastChange = 0;
    // Changes of each key on their way to a window of the program.
    std::array<std::uint16_t, 256> m_echoes{};
    // Keys whose last press seen was the program's own (or held by the key output when the
    // focus came, or a box opened or closed).
    std::bitset<256> m_pressOwn;
};

} // namespace trelvane
