// StatusNotices: the status lines the window shows beside its design.
#pragma once

#include "engine/Interfaces.h"
#include "ui/Controls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trelvane {

// What the status lines say, kept as data: the sticks plugged in, the key output's notices
// and troubles, the shifter device's trouble, a system key left out, keys refused. Each
// change that can alter a line counts one revision.
class StatusNotices {
public:
    // Why the first-choice key output cannot be used; empty: none.
    void setBackendNotice(const StatusLine& line);
    // The latest trouble the key output's backend met while running.
    void setKeyOutputTrouble(const StatusLine& line);
    void setShifterDeviceTrouble(const DeviceTrouble& trouble);
    void setSystemKeyLeftOut(const KeyboardInput& input);
    void setKeysBlocked(bool blocked);

    // Whether the reader has seen sticks plugged in or out since the list was last read.
    bool sticksChanged(const StickReader& reader) const {
        return reader.deviceChanges() != m_stickChangesSeen;
    }
    // Reads the list of sticks plugged in again, where the reader can list them.
    void refreshSticks(StickReader& reader);

    // The lines in order: the stick the device id reads (or that it cannot be read), the key
    // output's notice and trouble, the shifter device's trouble, a system key left out, keys
    // that cannot be sent. `stickLost`: the last reading of that stick failed.
    std::vector<StatusLine> lines(const StickReader& reader, std::int16_t deviceId,
                                  bool stickLost) const;

    // Counts the changes; it only grows.
    std::uint64_t revision() const { return m_revision; }

private:
    void replace(StatusLine& line, const StatusLine& now);
    StatusLine stickLine(const StickReader& reader, std::int16_t deviceId, bool stickLost) const;

    StatusLine m_backendNotice;
    StatusLine m_troubleNotice;
    StatusLine m_deviceNotice;
    StatusLine m_systemKeyNotice;
    bool m_keysBlocked = false;
    std::vector<StickInfo> m_sticks;
    std::uint64_t m_stickChangesSeen = 0;
    std::uint64_t m_revision = 0;
};

} // namespace trelvane
