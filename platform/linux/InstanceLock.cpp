#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace trelvane {

namespace {

std::string reason(int err) {
    return std::error_code(err, std::generic_category()).message();
}

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// A folder (not a link to one) that belongs to the user and that nobody else may enter.
bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

std::string runtimeFolder(std::string& problem) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (isAbsolute(runtime)) {
        return runtime;
    }
    const std::string uid = std::to_string(::getuid());
    const std::string session = "/run/user/" + uid;
    struct stat st {};
    if (::stat(session.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
        return session;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(isAbsolute(tmp) ? tmp : "/tmp") + "/trelvane-" + uid;
    // Someone else may have made it first, to read or swap the lock: it must be ours alone.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = folder + ": " + reason(errno);
        return {};
    }
    if (!isPrivateFolder(folder)) {
        problem = folder + " is not a folder of this user's alone";
        return {};
    }
    return folder;
}

InstanceLock::InstanceLock(const std::string& name) {
    const std::string folder = runtimeFolder(m_problem);
    if (folder.empty()) {
        return;
    }
    m_path = folder + "/" + name;
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_problem = m_path + ": " + reason(errno);
        return;
    }
    // A record lock belongs to the process: a child does not inherit it, and it goes when
    // the process ends.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(m_fd, F_SETLK, &whole) == 0) {
        m_state = State::Held;
        return;
    }
    if (errno == EACCES || errno == EAGAIN) {
        m_state = State::HeldByAnother;
        return;
    }
    m_problem = m_path + ": " + reason(errno);
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace trelvane
