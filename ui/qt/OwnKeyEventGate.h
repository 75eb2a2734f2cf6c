#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>

namespace trelvane::qt {

// Keeps from every window of the program the key events that the program's own key output
// caused: each key event that comes from the window system is asked about once, before
// shortcuts or widgets see it, and dropped when `isOwn` says so. `focusChanged` hears whether
// a window of the program has the keyboard focus, `modalChanged` each time a window is
// blocked by a box or dialog that opened or unblocked by one that closed (the toolkit drops
// key events to a blocked window before any filter sees them). Which events are the
// program's own is decided by whoever passes `isOwn`.
class OwnKeyEventGate final : public QObject {
public:
    // A key event as the window system gave it.
    struct NativeKey {
        // The native scan code: the X key code on X11 and Wayland.
        std::uint32_t code = 0;
        bool press = false;
        // The toolkit's word on whether it is the auto-repeat of a key held down.
        bool autoRepeat = false;
        // The window system's time of the event (the X server's on X11).
        std::uint64_t timestamp = 0;
    };
    using IsOwn = std::function<bool(const NativeKey& key)>;

    OwnKeyEventGate(IsOwn isOwn, std::function<void(bool focused)> focusChanged,
                    std::function<void()> modalChanged = {});
    ~OwnKeyEventGate() override;
    OwnKeyEventGate(const OwnKeyEventGate&) = delete;
    OwnKeyEventGate& operator=(const OwnKeyEventGate&) = delete;

    // Key events dropped so far.
    std::uint64_t dropped() const { return m_dropped; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Decision {
        NativeKey key;
        bool own = false;
    };

    bool decide(const NativeKey& key);

    IsOwn m_isOwn;
    std::function<void(bool)> m_focusChanged;
    std::function<void()> m_modalChanged;
    // The event last decided, while it passes from its window to the widgets.
    Decision m_last;
    // Presses decided at their shortcut check whose key press has not come yet.
    std::deque<Decision> m_pressesDecided;
    std::uint64_t m_dropped = 0;
};

} // namespace trelvane::qt
