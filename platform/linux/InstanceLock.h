#pragma once

#include <string>

namespace trelvane {

// One copy of a program per user: a lock on a file in the user's runtime folder. The kernel
// lets go of it when the process ends, however it ends; a program started from this one
// does not inherit it.
class InstanceLock {
public:
    enum class State {
        Held,          // this process holds the lock for as long as the object lives
        HeldByAnother, // another process holds it
        Unavailable,   // no lock could be made; problem() says why
    };

    // Tries to take the lock on the file `name` in runtimeFolder().
    explicit InstanceLock(const std::string& name);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    State state() const { return m_state; }
    const std::string& path() const { return m_path; }
    const std::string& problem() const { return m_problem; }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
    std::string m_path;
    std::string m_problem;
};

// The user's folder for files that live as long as the session: $XDG_RUNTIME_DIR when it is
// an absolute path; else /run/user/UID when it is the user's (what the session would have
// set); else trelvane-UID, made for the user alone, in $TMPDIR or /tmp. Empty, with a reason
// in `problem`, when that last one is not the user's alone.
std::string runtimeFolder(std::string& problem);

} // namespace trelvane
