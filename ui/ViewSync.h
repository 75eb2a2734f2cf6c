// ViewSync: which areas of the window a shell redraws, and when.
#pragma once

#include "ui/Controls.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace trelvane {

// Paces a shell's drawing: the areas whose revision changed are redrawn together, at most
// once per screen frame, and the stick marker and the zones are one picture. Both shells
// ask it after every tick and event, and draw what take() lists.
class ViewSync {
public:
    using Clock = std::chrono::steady_clock;

    // The areas to redraw, in ViewArea order.
    struct Areas {
        std::array<ViewArea, kViewAreaCount> list{};
        std::size_t count = 0;
        const ViewArea* begin() const { return list.data(); }
        const ViewArea* end() const { return list.data() + count; }
    };

    void setFrameInterval(std::chrono::milliseconds interval) { m_frameInterval = interval; }
    std::chrono::milliseconds frameInterval() const { return m_frameInterval; }

    // After a tick or an event: when the changes are to be drawn (at `now` or later), or
    // nothing when nothing shown changed or a frame is already due.
    std::optional<Clock::time_point> frameDue(const ViewRevisions& revisions,
                                              Clock::time_point now);
    // The areas to redraw now, and from then on they count as drawn. The first call lists
    // every area. The marker is left out when the zones are drawn: they are one picture.
    Areas take(const ViewRevisions& revisions, Clock::time_point now);

    // Frames drawn so far.
    std::uint64_t frameCount() const { return m_frames; }

private:
    std::chrono::milliseconds m_frameInterval{17};
    Clock::time_point m_lastFrame{};
    ViewRevisions m_drawn;
    bool m_everDrawn = false;
    bool m_frameDue = false;
    std::uint64_t m_frames = 0;
};

} // namespace trelvane
