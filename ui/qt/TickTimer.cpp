#include "ui/qt/TickTimer.h"

#include "ui/TickSource.h"

#include <QSocketNotifier>
#include <QTimer>

namespace trelvane::qt {

TickTimer::TickTimer(std::function<void()> onTick, TickSource* source)
    : m_onTick(std::move(onTick)), m_source(source) {}

TickTimer::~TickTimer() {
    stop();
}

bool TickTimer::start(std::chrono::microseconds period) {
    stop();
    if (m_source != nullptr) {
        if (const int fd = m_source->start(period); fd >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                             [this] { onReadable(); });
            return true;
        }
    }
    m_fallback = std::make_unique<QTimer>();
    m_fallback->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_fallback.get(), &QTimer::timeout, m_fallback.get(), [this] {
        ++m_expirations;
        ++m_activations;
        runTick();
    });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(period).count();
    m_fallback->start(static_cast<int>(ms > 0 ? ms : 1));
    return false;
}

void TickTimer::onReadable() {
    const std::uint64_t count = m_source->takeExpirations();
    if (count == 0) {
        return;
    }
    m_expirations += count;
    ++m_activations;
    // After a stall one tick runs, not a burst: the stick is read once for its position now.
    runTick();
}

void TickTimer::runTick() {
    ++m_callbackDepth;
    m_onTick();
    --m_callbackDepth;
}

void TickTimer::stop() {
    // The callback may stop the timer (the window closed inside a tick's message box): the
    // object whose signal is running is deleted once control is back in the event loop.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        if (m_callbackDepth > 0) {
            m_notifier.release()->deleteLater();
        }
        m_notifier.reset();
        m_source->stop();
    }
    if (m_fallback) {
        m_fallback->stop();
        if (m_callbackDepth > 0) {
            m_fallback.release()->deleteLater();
        }
        m_fallback.reset();
    }
}

bool TickTimer::isActive() const {
    return m_notifier != nullptr || m_fallback != nullptr;
}

} // namespace trelvane::qt
