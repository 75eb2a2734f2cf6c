#pragma once

#include "platform/linux/LinuxKeyInjector.h"
#include "platform/linux/OwnKeyEvents.h"
#include "ui/qt/KeyEventGate.h"

namespace trelvane {

// Keeps the keys that the key output sends from the program's own windows: the injector
// tells the rule each change that went out, and every window asks the rule about each key
// event before a control sees it.
class OwnKeys {
public:
    // `injector` may be null (no key output): then only the keys held are recognised.
    OwnKeys(const KeyOutput& output, EvdevKeyInjector* injector);
    ~OwnKeys();
    OwnKeys(const OwnKeys&) = delete;
    OwnKeys& operator=(const OwnKeys&) = delete;

    const KeyEventGate& gate() const { return m_gate; }

private:
    OwnKeyEvents m_rule;
    EvdevKeyInjector* m_injector;
    KeyEventGate m_gate;
};

} // namespace trelvane
