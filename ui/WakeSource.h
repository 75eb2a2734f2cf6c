// WakeSource: what makes the window tick the moment the stick reports.
#pragma once

#include <cstdint>

namespace trelvane {

// Something that becomes readable the moment the stick reports (on Linux the evdev node of
// the joystick the device id reads), so that the window runs a tick at once instead of
// waiting for its timer. The timer goes on as before; this only moves the tick that sees a
// new position earlier.
class WakeSource {
public:
    virtual ~WakeSource() = default;
    // The descriptor to watch while the device id is `deviceId`, following plug changes and
    // id changes; -1 when there is none. Asked after every tick: cheap when nothing changed.
    virtual int follow(std::int16_t deviceId) = 0;
    // Reads away what is queued; false when the source went away (follow() then gives the
    // next one, or -1).
    virtual bool drain() = 0;
    // Whether a report is waiting to be read, without waiting for one.
    virtual bool reportWaiting() = 0;
};

} // namespace trelvane
