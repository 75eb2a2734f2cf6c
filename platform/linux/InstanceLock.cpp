#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelvane {

namespace {

// A folder (not a link to one) that belongs to the user and that nobody else may enter.
bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The address of a socket at `path`; false when the path is too long for one.
bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string lockFolder(const LockPlaces& places, LockProblem& problem) {
    const std::string uid = std::to_string(::getuid());
    // Made by the system for the user's sessions, and the same for all of them.
    const std::string session = places.sessionRoot + "/" + uid;
    if (isPrivateFolder(session)) {
        return session;
    }
    const std::string folder = places.tmp + "/trelvane-" + uid;
    // Someone else may have made it first, to read or swap the lock: it must be ours alone.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = {folder, errno};
        return {};
    }
    if (!isPrivateFolder(folder)) {
        problem = {folder, 0};
        return {};
    }
    return folder;
}

InstanceLock::InstanceLock(const std::string& name, const LockPlaces& places) {
    const std::string folder = lockFolder(places, m_problem);
    if (folder.empty()) {
        return;
    }
    m_path = folder + "/" + name + ".lock";
    m_socketPath = folder + "/" + name + ".sock";
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_problem = {m_path, errno};
        return;
    }
    // A record lock belongs to the process: a child does not inherit it, and it goes when
    // the process ends.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(m_fd, F_SETLK, &whole) != 0) {
        if (errno == EACCES || errno == EAGAIN) {
            m_state = State::HeldByAnother;
        } else {
            m_problem = {m_path, errno};
        }
        return;
    }
    m_state = State::Held;
    // Only the holder binds the socket: one left by a copy that was killed is replaced.
    sockaddr_un address;
    if (!socketAddress(m_socketPath, address)) {
        return;
    }
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::unlink(m_socketPath.c_str());
    if (m_listen >= 0 &&
        (::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
         ::listen(m_listen, 8) != 0)) {
        ::close(m_listen);
        m_listen = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (m_listen >= 0) {
        ::unlink(m_socketPath.c_str());
        ::close(m_listen);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool InstanceLock::takeRequests() const {
    bool asked = false;
    for (;;) {
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return asked;
        }
        // The connection is the request: nothing is read from it.
        ::close(client);
        asked = true;
    }
}

bool InstanceLock::askHolderToShow() const {
    sockaddr_un address;
    if (m_state != State::HeldByAnother || !socketAddress(m_socketPath, address)) {
        return false;
    }
    // Non-blocking: a holder that does not take requests must not hold up this start.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool asked =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return asked;
}

} // namespace trelvane
