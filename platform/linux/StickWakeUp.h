#pragma once

#include "ui/WakeSource.h"

#include <cstdint>

namespace trelvane {

// Where a joystick's events come from: the evdev node behind a device id.
class StickNodes {
public:
    virtual ~StickNodes() = default;
    // The node of the joystick at the device id ("/dev/input/eventN"), or null.
    virtual const char* nodePath(std::int16_t deviceId) = 0;
    // Counts the plug and unplug events seen.
    virtual std::uint64_t deviceChanges() const = 0;
};

// The evdev node of the joystick the device id reads, opened read-only and non-blocking,
// opened again after a plug change or an id change. A node that cannot be opened is not
// tried again until one of those changes.
class StickWakeUp final : public WakeSource {
public:
    explicit StickWakeUp(StickNodes& nodes) : m_nodes(nodes) {}
    ~StickWakeUp() override;
    StickWakeUp(const StickWakeUp&) = delete;
    StickWakeUp& operator=(const StickWakeUp&) = delete;

    int follow(std::int16_t deviceId) override;
    bool drain() override;
    bool reportWaiting() override;

private:
    void closeNode();

    StickNodes& m_nodes;
    int m_fd = -1;
    bool m_followed = false;
    std::int16_t m_deviceId = 0;
    std::uint64_t m_changes = 0;
    bool m_gone = false;
};

} // namespace trelvane
