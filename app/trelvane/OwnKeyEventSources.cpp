/*
 * Decides for each native key event whether the program itself caused it. The injector's emit
 * listener feeds the rule with what was sent, the gate asks isOwn about what arrived, and on X the
 * key sources add where an event came from. Both sides stamp with the window's tick count, so sent
 * and received keys are compared on one clock. The window and the injector must outlive this
 * object.
 */
#include "app/trelvane/OwnKeyEventSources.h"

#include "platform/linux/UinputKeyInjector.h"
#include "platform/linux/XTestKeyInjector.h"
#include "ui/qt/MainWindow.h"

#include <QGuiApplication>
#include <QSocketNotifier>

namespace trelvane {

OwnKeyEventSources::OwnKeyEventSources(const KeyOutput& output, EvdevKeyInjector* injector,
                                       const qt::MainWindow& window, bool askWindowSystem)
    : m_window(window), m_injector(injector), m_rule(output),
      m_gate([this](const qt::OwnKeyEventGate::NativeKey& key) { return isOwn(key); },
             [this](bool focused) { m_rule.setWindowFocused(focused); },
             [this] { m_rule.modalChanged(); }) {
    auto* xtest = dynamic_cast<XTestKeyInjector*>(m_injector);
    // Key sources can be asked only when Qt's own windows are X clients, which its "xcb" platform
    // plugin means.
    const bool windowsOnX = QGuiApplication::platformName() == QLatin1String("xcb");
    if (askWindowSystem && windowsOnX) {
        if (xtest != nullptr) {
            m_sources = xtest->startKeySources();
        } else if (dynamic_cast<UinputKeyInjector*>(m_injector) != nullptr) {
            m_deviceSources =
                std::make_unique<XKeySources>(std::string(), UinputKeyInjector::kDeviceName);
            // If the watcher is unavailable, `m_sources` stays null and the rule works from the
            // emitted keys alone.
            if (m_deviceSources->isAvailable()) {
                m_sources = m_deviceSources.get();
            }
        }
    }
    // XTest keys reach X clients only.
    m_rule.setKeysComeBack(windowsOnX || xtest == nullptr);
    // The sources have their own descriptor, so Qt's event loop has to be told to watch it.
    if (m_sources != nullptr) {
        m_sourcesNotifier =
            std::make_unique<QSocketNotifier>(m_sources->fd(), QSocketNotifier::Read);
        QObject::connect(m_sourcesNotifier.get(), &QSocketNotifier::activated, [this] {
            if (!m_sources->readPending()) {
                // A descriptor that stays readable would fire the notifier again and again, so it
                // is switched off once reading fails.
                m_sourcesNotifier->setEnabled(false);
            }
        });
    }
    if (m_injector != nullptr) {
        m_injector->setEmitListener([this](std::uint16_t key, bool down) {
            m_rule.emitted(key, down, m_window.tickCount());
        });
    }
}

// The listener captures `this` and must be gone before the object is. The notifier goes before the
// sources because it watches their descriptor, and the XTest sources are stopped last, when
// nothing here points to them any more.
OwnKeyEventSources::~OwnKeyEventSources() {
    if (m_injector != nullptr) {
        m_injector->setEmitListener({});
    }
    m_sourcesNotifier.reset();
    m_sources = nullptr;
    if (auto* xtest = dynamic_cast<XTestKeyInjector*>(m_injector); xtest != nullptr) {
        xtest->stopKeySources();
    }
}

bool OwnKeyEventSources::isOwn(const qt::OwnKeyEventGate::NativeKey& key) {
    // Starts from what Qt reports, with the source unknown; without key sources the rule gets
    // exactly this.
    OwnKeyEvents::Event event{key.code, key.press, key.autoRepeat, OwnKeyEvents::Source::Unknown};
    if (m_sources != nullptr) {
        const XKeySources::Origin origin =
            m_sources->originOf(key.code, key.press, static_cast<std::uint32_t>(key.timestamp));
        // The sources' view of auto-repeat replaces Qt's flag.
        event.repeat = origin.repeat;
        event.source = origin.source;
    }
    return m_rule.isOwn(event, m_window.tickCount());
}

} // namespace trelvane
