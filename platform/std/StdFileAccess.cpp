#include "platform/std/StdFileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace trelvane {

namespace fs = std::filesystem;

namespace {

fs::path fromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string sentence(int err) {
    if (err == ELOOP) {
        return kLinkLoopReason;
    }
    return std::error_code(err, std::generic_category()).message() + ".";
}

// The system's calls end a name at its first NUL byte and would reach another file.
bool holdsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}
constexpr const char* kNulInName = "The name holds a NUL character.";

std::string notRegularReason(mode_t mode) {
    return S_ISDIR(mode) ? kFolderReason : kNotRegularReason;
}

// Closes the descriptor it holds when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now, so that a late write error (on a network file system) is seen.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Where the symbolic links at `path` finally lead: the name to replace, which need not
// exist yet. Nothing, with a reason, when the links cannot be followed.
std::optional<fs::path> followLinks(fs::path path, std::string& error) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) {
            return path;
        }
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) {
            error = sentence(ec.value());
            return std::nullopt;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    error = sentence(ELOOP);
    return std::nullopt;
}

// Creates a new file beside `target` under a name that no file holds; its descriptor (-1
// with a reason on failure) and its name.
int createTemporaryBeside(const fs::path& target, fs::path& name, std::string& error) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string tag = std::to_string(random());
        name =
            target.parent_path() / fromUtf8("." + toUtf8(target.filename()) + "." + tag + ".tmp");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            error = sentence(errno);
            return -1;
        }
    }
    error = "No free name for a temporary file beside it.";
    return -1;
}

// Makes the folder's new entry durable. A folder that cannot be synced (some file systems
// refuse) does not undo a rename that has happened.
void syncFolderOf(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

} // namespace

bool StdFileAccess::exists(const std::string& path) const {
    struct stat st {};
    if (holdsNul(path)) {
        return false;
    }
    // A folder, a loop of links or a folder that may not be searched stands in the way of
    // a file of that name: it is there, and reading it says what it is.
    return ::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::optional<std::string> StdFileAccess::readAll(const std::string& path,
                                                  std::string& error) const {
    if (holdsNul(path)) {
        error = kNulInName;
        return std::nullopt;
    }
    // Whatever is not a regular file is refused before it is opened, and the descriptor is
    // checked again, in case the name was swapped in between: opening a FIFO would wait for
    // a writer, and a device could deliver bytes without end. O_NONBLOCK keeps even that
    // open from waiting.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = sentence(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = notRegularReason(st.st_mode);
        return std::nullopt;
    }
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        error = sentence(errno);
        return std::nullopt;
    }
    if (::fstat(fd.get(), &st) != 0) {
        error = sentence(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = notRegularReason(st.st_mode);
        return std::nullopt;
    }
    constexpr const char* kTooLarge = "The file is larger than 1 MiB.";
    if (static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) {
        error = kTooLarge;
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t length = 0;
    // The file may grow while it is read: one byte past the limit is enough to refuse it.
    for (;;) {
        if (length == bytes.size()) {
            if (length > kMaxReadBytes) {
                error = kTooLarge;
                return std::nullopt;
            }
            bytes.resize(std::min<std::size_t>(length + 4096, kMaxReadBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + length, bytes.size() - length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = sentence(errno);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        length += static_cast<std::size_t>(n);
    }
    bytes.resize(length);
    return bytes;
}

bool StdFileAccess::replaceFile(const std::string& path, std::string_view bytes,
                                std::string& error) {
    if (holdsNul(path)) {
        error = kNulInName;
        return false;
    }
    // A settings file that is a link is replaced where the link leads; the link stays.
    const std::optional<fs::path> target = followLinks(fromUtf8(path), error);
    if (!target) {
        return false;
    }
    struct stat old {};
    const bool hadOld = ::stat(target->c_str(), &old) == 0;
    if (!hadOld && errno != ENOENT) {
        error = sentence(errno);
        return false;
    }
    if (hadOld && !S_ISREG(old.st_mode)) {
        error = notRegularReason(old.st_mode);
        return false;
    }
    if (hadOld && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        error = "The file is read-only.";
        return false;
    }

    fs::path temporary;
    Descriptor out(createTemporaryBeside(*target, temporary, error));
    if (!out.valid()) {
        return false;
    }
    // The new content keeps the permissions of the file it replaces, and reaches the disk
    // before it takes the old one's name.
    const bool written = (!hadOld || ::fchmod(out.get(), old.st_mode & 07777) == 0) &&
                         writeAll(out.get(), bytes) && ::fsync(out.get()) == 0 && out.close();
    if (!written) {
        error = sentence(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target->c_str()) != 0) {
        error = sentence(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(*target);
    return true;
}

std::optional<std::uint64_t> StdFileAccess::fileSize(const std::string& path) const {
    struct stat st {};
    if (holdsNul(path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

std::string StdFileAccess::join(const std::string& folder, const std::string& name) const {
    return toUtf8(fromUtf8(folder) / fromUtf8(name));
}

} // namespace trelvane
