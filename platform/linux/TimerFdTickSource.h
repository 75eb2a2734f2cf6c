#pragma once

#include "ui/TickSource.h"

namespace trelvane {

// Timer1's clock on a monotonic timerfd with absolute deadlines; the process's timer slack
// is cut to the least, since a 1 ms tick has none to give.
class TimerFdTickSource final : public TickSource {
public:
    TimerFdTickSource() = default;
    ~TimerFdTickSource() override;
    TimerFdTickSource(const TimerFdTickSource&) = delete;
    TimerFdTickSource& operator=(const TimerFdTickSource&) = delete;

    int start(std::chrono::microseconds period) override;
    void stop() override;
    std::uint64_t takeExpirations() override;

private:
    int m_fd = -1;
};

} // namespace trelvane
