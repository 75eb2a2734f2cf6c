#include "ui/qt/TickTimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace trelvane::qt {

TickTimer::TickTimer(std::function<void()> onTick) : m_onTick(std::move(onTick)) {}

TickTimer::~TickTimer() {
    stop();
}

bool TickTimer::start(std::chrono::microseconds period) {
    stop();
    // The kernel may otherwise defer a wake-up by up to 50 us to batch it with others; a
    // 1 ms tick has no such slack to give.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(period).count();
        itimerspec schedule{};
        schedule.it_interval.tv_sec = static_cast<time_t>(ns / 1000000000);
        schedule.it_interval.tv_nsec = static_cast<long>(ns % 1000000000);
        // Deadlines at now + k * period: a late activation does not shift the next ones.
        schedule.it_value = now;
        schedule.it_value.tv_nsec += schedule.it_interval.tv_nsec;
        schedule.it_value.tv_sec +=
            schedule.it_interval.tv_sec + schedule.it_value.tv_nsec / 1000000000;
        schedule.it_value.tv_nsec %= 1000000000;
        if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &schedule, nullptr) == 0) {
            m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                             [this] { onReadable(); });
            return true;
        }
        closeFd();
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
    std::uint64_t count = 0;
    const ssize_t n = ::read(m_fd, &count, sizeof count);
    if (n != static_cast<ssize_t>(sizeof count)) {
        return; // EAGAIN: woken without an expiration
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
    }
    if (m_fallback) {
        m_fallback->stop();
        if (m_callbackDepth > 0) {
            m_fallback.release()->deleteLater();
        }
        m_fallback.reset();
    }
    closeFd();
}

bool TickTimer::isActive() const {
    return m_notifier != nullptr || m_fallback != nullptr;
}

void TickTimer::closeFd() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace trelvane::qt
