#include "platform/linux/TimerFdTickSource.h"

#include <ctime>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace trelvane {

TimerFdTickSource::~TimerFdTickSource() {
    stop();
}

int TimerFdTickSource::start(std::chrono::microseconds period) {
    stop();
    // The kernel may otherwise defer a wake-up by up to 50 us to batch it with others; a
    // 1 ms tick has no such slack to give.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        return -1;
    }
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
    if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &schedule, nullptr) != 0) {
        stop();
        return -1;
    }
    return m_fd;
}

void TimerFdTickSource::stop() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::uint64_t TimerFdTickSource::takeExpirations() {
    std::uint64_t count = 0;
    if (m_fd < 0 || ::read(m_fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
        return 0; // EAGAIN: woken without an expiration
    }
    return count;
}

} // namespace trelvane
