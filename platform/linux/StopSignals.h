#pragma once

namespace trelvane {

// Turns SIGTSTP (Ctrl+Z), SIGTTIN and SIGTTOU into a descriptor that becomes readable, so that
// the event loop releases the keys before the program stops: the X server repeats a key that
// a stopped client left down, and the game sees it held. stop() then stops the program as the
// signal would have without this class. A signal that was ignored when the program started
// stays ignored. One instance at a time.
class StopSignals {
public:
    StopSignals();
    // The handlers before come back.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a stop signal (or SIGCONT) has come; -1 when the pipe could not be made.
    int fd() const { return m_read; }
    // The stop signal that came last, or 0 when none came or the program has gone on
    // (SIGCONT) since; empties the descriptor.
    int take();
    // Stops the program with the signal's default action, and returns once it goes on. When
    // the kernel discards the signal (a process group without a shell to continue it) the
    // program goes on at once, as it would have without this class.
    void stop(int signal);

private:
    int m_read = -1;
};

} // namespace trelvane
