#pragma once

#include <string>

namespace trelvane {

// The places where the one-copy lock of a user may live. The environment plays no part: every
// start of the program finds the same place, whatever it was given.
struct LockPlaces {
    // The user's session folder is UID in it.
    std::string sessionRoot = "/run/user";
    // Else trelvane-UID in it, made for the user alone.
    std::string tmp = "/tmp";
};

// Why no lock could be made: the path it failed at, and the system's error number (0: the
// folder is not the user's alone).
struct LockProblem {
    std::string path;
    int systemError = 0;
};

// The folder of the lock: the session folder SESSIONROOT/UID when it is a folder of the
// user's alone (no link); else TMP/trelvane-UID, made 0700 when it is not there. Empty, with
// `problem` set, when that last one is not the user's alone.
std::string lockFolder(const LockPlaces& places, LockProblem& problem);

// One copy of a program per user: a lock on NAME.lock in lockFolder(). The kernel lets go of
// it when the process ends, however it ends; a program started from this one does not inherit
// it. The copy that holds it listens on the socket NAME.sock beside it, where a second start
// asks it to come to the front.
class InstanceLock {
public:
    enum class State {
        Held,          // this process holds the lock for as long as the object lives
        HeldByAnother, // another process holds it
        Unavailable,   // no lock could be made; problem() says why
    };

    // Tries to take the lock.
    explicit InstanceLock(const std::string& name, const LockPlaces& places = {});
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    State state() const { return m_state; }
    const std::string& path() const { return m_path; }
    const LockProblem& problem() const { return m_problem; }

    // While held: readable when another start has asked this copy to come to the front; -1
    // when no one can ask.
    int requestFd() const { return m_listen; }
    // Takes the requests waiting; true when there was one.
    bool takeRequests() const;
    // When another process holds it: asks that copy to come to the front; false when it
    // cannot be asked.
    bool askHolderToShow() const;

private:
    int m_fd = -1;
    int m_listen = -1;
    State m_state = State::Unavailable;
    std::string m_path;
    std::string m_socketPath;
    LockProblem m_problem;
};

} // namespace trelvane
