#include "ui/qt/StickWatch.h"

#include <QSocketNotifier>

namespace trelvane::qt {

StickWatch::StickWatch(std::function<void()> onReadable) : m_onReadable(std::move(onReadable)) {}

StickWatch::~StickWatch() {
    watch(-1);
}

void StickWatch::watch(int descriptor) {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // The stick may go away while its report is being read: the notifier whose signal is
        // running is deleted once control is back in the event loop.
        if (m_callbackDepth > 0) {
            m_notifier.release()->deleteLater();
        }
        m_notifier.reset();
    }
    if (descriptor < 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        ++m_callbackDepth;
        m_onReadable();
        --m_callbackDepth;
    });
}

} // namespace trelvane::qt
