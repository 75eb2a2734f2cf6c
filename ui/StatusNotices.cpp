// The status lines beside the window's design: what they say and when they change.
#include "ui/StatusNotices.h"

#include "ui/Form2.h"
#include "ui/KeyOutputTexts.h"

#include <utility>

namespace trelvane {

// The revision moves only when the text or details differ, so the same report made again does not
// count as a change.
void StatusNotices::replace(StatusLine& line, const StatusLine& now) {
    if (!(now == line)) {
        line = now;
        ++m_revision;
    }
}

void StatusNotices::setBackendNotice(const StatusLine& line) {
    replace(m_backendNotice, line);
}

void StatusNotices::setKeyOutputTrouble(const StatusLine& line) {
    replace(m_troubleNotice, line);
}

void StatusNotices::setShifterDeviceTrouble(const DeviceTrouble& trouble) {
    // With no trouble the line becomes empty, and lines() leaves empty lines out, so the notice
    // disappears.
    replace(m_deviceNotice,
            trouble.kind == DeviceTrouble::Kind::None
                ? StatusLine{}
                : StatusLine{shifterDeviceTroubleLine(trouble), shifterDeviceTroubleText(trouble)});
}

// Unlike replace(), this raises the revision on every call, even when the same input is reported
// again.
void StatusNotices::setSystemKeyLeftOut(const KeyboardInput& input) {
    m_systemKeyNotice = {systemKeyLeftOutLine(input), systemKeyLeftOutText(input)};
    ++m_revision;
}

void StatusNotices::setKeysBlocked(bool blocked) {
    m_keysBlocked = blocked;
    ++m_revision;
}

void StatusNotices::refreshSticks(StickReader& reader) {
    if (!reader.canListSticks()) {
        return;
    }
    // The change count is read before the list: a stick plugged in between the two calls then
    // leaves the reader's count ahead of the stored one, instead of being marked as seen with an
    // old list.
    m_stickChangesSeen = reader.deviceChanges();
    std::vector<StickInfo> now = reader.connectedSticks();
    if (now != m_sticks) {
        m_sticks = std::move(now);
        ++m_revision;
    }
}

StatusLine StatusNotices::stickLine(const StickReader& reader, std::int16_t id,
                                    bool stickLost) const {
    if (!reader.canListSticks()) {
        // Without a list the only thing to report is a failed read; that line has no details, so
        // clicking it opens no box.
        if (!stickLost) {
            return {};
        }
        return {stickCannotBeReadText(id), {}};
    }
    for (const StickInfo& s : m_sticks) {
        if (s.deviceId == id) {
            return stickLost
                       ? StatusLine{stickCannotBeReadText(id, s.name), stickListText(id, m_sticks)}
                       : StatusLine{stickNameText(id, s.name), stickListText(id, m_sticks)};
        }
    }
    // An id missing from the list gets this line whether or not the stick was lost.
    return {noStickText(id, m_sticks), stickListText(id, m_sticks)};
}

std::vector<StatusLine> StatusNotices::lines(const StickReader& reader, std::int16_t deviceId,
                                             bool stickLost) const {
    std::vector<StatusLine> out;
    // The order here is the order on screen. Each line is a copy, so moving it into the result
    // leaves the stored notices intact.
    for (StatusLine line : {stickLine(reader, deviceId, stickLost), m_backendNotice,
                            m_troubleNotice, m_deviceNotice, m_systemKeyNotice}) {
        // Skipped lines take no index: with only the backend and trouble notices set, the trouble
        // notice is index 1.
        if (!line.text.empty()) {
            out.push_back(std::move(line));
        }
    }
    if (m_keysBlocked) {
        out.push_back({keysBlockedLine(), keysBlockedText()});
    }
    return out;
}

// The window's side: what the key output and the shell report, and the box behind a line.

void Form2::setBackendNotice(const std::string& line, const std::string& details) {
    m_notices.setBackendNotice({line, details});
}

void Form2::reportKeyOutputTrouble(const std::string& line, const std::string& details) {
    m_notices.setKeyOutputTrouble({line, details});
}

void Form2::shifterDeviceTrouble(const DeviceTrouble& trouble) {
    m_notices.setShifterDeviceTrouble(trouble);
}

void Form2::systemKeyLeftOut(const KeyboardInput& input) {
    m_notices.setSystemKeyLeftOut(input);
}

void Form2::keysBlocked(bool blocked) {
    m_notices.setKeysBlocked(blocked);
}

std::vector<StatusLine> Form2::statusLines() const {
    // The device id and the lost state are read at each call, but the stick names come from the
    // last refreshSticks().
    return m_notices.lines(m_services.stick, m_shifter.settings().DeviceId, m_tick.stickLost());
}

void Form2::showStatusDetails(std::size_t index) {
    if (m_closed) {
        return;
    }
    // The lines are built anew, so an index from an earlier drawing may now be past the end or
    // name another line; hence the bounds check.
    const std::vector<StatusLine> lines = statusLines();
    if (index < lines.size() && !lines[index].details.empty()) {
        message(lines[index].details);
    }
    // This runs even when no box was shown; only a closed window skips it.
    settleKeyOutput();
}

} // namespace trelvane
