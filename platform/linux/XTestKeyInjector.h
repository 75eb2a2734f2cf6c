#pragma once

#include "platform/linux/LinuxKeyInjector.h"

#include <string>

struct _XDisplay;

namespace trelvane {

// Sends keys through the X server's XTEST extension, on a connection of its own, as X
// key codes (the Linux key code plus 8). Events are queued and go out together at
// flush(), once per tick. Only X clients receive them.
class XTestKeyInjector final : public EvdevKeyInjector {
public:
    // Connects to the named X server, or to $DISPLAY when the name is empty.
    explicit XTestKeyInjector(const std::string& displayName = {}, ReportSink report = {});
    ~XTestKeyInjector() override;

    // False when there is no X server or it lacks XTEST; failure() says which.
    bool isAvailable() const override { return m_display != nullptr; }
    void flush() override;

    const std::string& failure() const { return m_failure; }

protected:
    bool emitKey(std::uint16_t key, bool down) override;
    bool canSend(std::uint16_t key) const override;

private:
    _XDisplay* m_display = nullptr;
    int m_minKeycode = 0;
    int m_maxKeycode = 0;
    bool m_pending = false;
    std::string m_failure;
};

} // namespace trelvane
