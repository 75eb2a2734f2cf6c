#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

namespace trelvane {

// Keeps from every window of the program the key events that the program's own key output
// caused: each key event that comes from the window system is asked about once, by its native
// scan code (the X key code), before shortcuts or widgets see it, and dropped when `isOwn`
// says so. `focusChanged` hears whether a window of the program has the keyboard focus.
// Which events are the program's own is decided by whoever passes `isOwn`.
class KeyEventGate final : public QObject {
public:
    using IsOwn = std::function<bool(std::uint32_t nativeScanCode, bool press)>;

    KeyEventGate(IsOwn isOwn, std::function<void(bool focused)> focusChanged);
    ~KeyEventGate() override;
    KeyEventGate(const KeyEventGate&) = delete;
    KeyEventGate& operator=(const KeyEventGate&) = delete;

    // Key events dropped so far.
    std::uint64_t dropped() const { return m_dropped; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Decision {
        std::uint32_t code = 0;
        bool press = false;
        std::uint64_t timestamp = 0;
        bool own = false;
    };

    IsOwn m_isOwn;
    std::function<void(bool)> m_focusChanged;
    Decision m_last;
    std::uint64_t m_dropped = 0;
};

} // namespace trelvane
