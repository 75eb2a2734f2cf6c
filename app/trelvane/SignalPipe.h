#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace trelvane {

// Turns the given signals into a call on the Qt event loop: the handler only writes the
// signal's number into a pipe, and the loop reads it and calls `onSignal`.
class SignalPipe {
public:
    SignalPipe(std::initializer_list<int> signalNumbers, std::function<void(int)> onSignal);
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
    ~SignalPipe();
    bool isValid() const { return m_notifier != nullptr; }

private:
    void drain();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_signals[8] = {};
    int m_count = 0;
};

} // namespace trelvane
