#pragma once

#include "platform/linux/EvdevKeyInjector.h"
#include "platform/linux/OwnKeyEvents.h"
#include "platform/linux/XKeySources.h"
#include "ui/qt/OwnKeyEventGate.h"

#include <memory>

class QSocketNotifier;

namespace trelvane {

namespace qt {
class MainWindow;
}

// Keeps the keys that the key output sends from the program's own windows: the injector
// tells the rule each change that went out, and every window asks the rule about each key
// event before a control sees it. With the windows on an X server, the server tells the
// rule where each key event came from (XKeySources): by the XTest key output's requests, or
// by the uinput keyboard's name. The main window's ticks are the rule's clock.
class OwnKeyEventSources {
public:
    // `injector` may be null (no key output): then only the keys held are recognised.
    // Without `askWindowSystem` the rule goes by the echoes only, as where the window system
    // cannot tell.
    OwnKeyEventSources(const KeyOutput& output, EvdevKeyInjector* injector,
                       const qt::MainWindow& window, bool askWindowSystem = true);
    ~OwnKeyEventSources();
    OwnKeyEventSources(const OwnKeyEventSources&) = delete;
    OwnKeyEventSources& operator=(const OwnKeyEventSources&) = delete;

    const qt::OwnKeyEventGate& gate() const { return m_gate; }
    // Whether the window system tells where the key events came from.
    bool tellsSources() const { return m_sources != nullptr; }

private:
    bool isOwn(const qt::OwnKeyEventGate::NativeKey& key);

    const qt::MainWindow& m_window;
    EvdevKeyInjector* m_injector;
    OwnKeyEvents m_rule;
    // The uinput keyboard's watcher, on a connection of its own.
    std::unique_ptr<XKeySources> m_deviceSources;
    XKeySources* m_sources = nullptr;
    std::unique_ptr<QSocketNotifier> m_sourcesNotifier;
    qt::OwnKeyEventGate m_gate;
};

} // namespace trelvane
