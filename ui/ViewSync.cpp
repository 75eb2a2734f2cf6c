// ViewSync: the frame pacing and revision diffing of both shells.
#include "ui/ViewSync.h"

namespace trelvane {

std::optional<ViewSync::Clock::time_point> ViewSync::frameDue(const ViewRevisions& revisions,
                                                              Clock::time_point now) {
    // Most ticks change nothing that is shown: they end here, without drawing or allocating.
    if (m_frameDue || (m_everDrawn && revisions == m_drawn)) {
        return std::nullopt;
    }
    m_frameDue = true;
    const Clock::time_point next = m_lastFrame + m_frameInterval;
    return now >= next ? now : next;
}

ViewSync::Areas ViewSync::take(const ViewRevisions& revisions, Clock::time_point now) {
    m_frameDue = false;
    Areas out;
    const bool zonesChange =
        !m_everDrawn || revisions[ViewArea::ZoneLabels] != m_drawn[ViewArea::ZoneLabels];
    for (std::size_t a = 0; a < kViewAreaCount; ++a) {
        const auto area = static_cast<ViewArea>(a);
        if (m_everDrawn && revisions.count[a] == m_drawn.count[a]) {
            continue;
        }
        if (area == ViewArea::Marker && zonesChange) {
            continue;
        }
        out.list[out.count++] = area;
    }
    m_drawn = revisions;
    m_everDrawn = true;
    if (out.count > 0) {
        ++m_frames;
        m_lastFrame = now;
    }
    return out;
}

} // namespace trelvane
