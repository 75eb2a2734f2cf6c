/*
 * Turns a recorded event into one line of text, in a format chosen by its kind.
 */
#include "platform/test/RecordingBackends.h"

#include <cstdio>

namespace trelvane {

std::string describe(const RecordedEvent& e) {
    char buf[96];
    switch (e.kind) {
    case RecordedEvent::Kind::Input:
        // Codes are zero-padded hex and flags decimal: vk 0, scan 30, flags 8 gives "key vk=0x0000
        // scan=0x001E flags=8".
        std::snprintf(buf, sizeof buf, "key vk=0x%04X scan=0x%04X flags=%u", e.input.wVk,
                      e.input.wScan, static_cast<unsigned>(e.input.dwFlags));
        break;
    case RecordedEvent::Kind::Keybd:
        std::snprintf(buf, sizeof buf, "keybd vk=0x%02X scan=0x%02X flags=%u", e.vk, e.scan,
                      static_cast<unsigned>(e.flags));
        break;
    case RecordedEvent::Kind::Wait:
        std::snprintf(buf, sizeof buf, "wait %u", static_cast<unsigned>(e.milliseconds));
        break;
    }
    return buf;
}

} // namespace trelvane
