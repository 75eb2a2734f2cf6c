#pragma once

namespace trelvane {

// Turns SIGINT, SIGTERM, SIGHUP and SIGQUIT into a descriptor that becomes readable, so that
// the event loop closes the window the usual way, releasing the keys, instead of the program
// ending inside a signal. A second such signal ends the program at once. A signal that was
// ignored when the program started stays ignored (`nohup` keeps it running). SIGPIPE is
// ignored: a write to a pipe or socket whose reader is gone fails instead of ending the
// program. One instance at a time.
class QuitSignals {
public:
    QuitSignals();
    // The handlers before come back.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Readable once a signal has come; -1 when the pipe could not be made.
    int fd() const { return m_read; }
    // The last signal that came, or 0; empties the descriptor.
    int take();

private:
    int m_read = -1;
};

} // namespace trelvane
