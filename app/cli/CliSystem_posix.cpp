#include "app/cli/CliSystem.h"

#include "platform/std/StdFileAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

namespace trelvane {

namespace {

std::string sentence(int err) {
    return std::error_code(err, std::generic_category()).message() + ".";
}

} // namespace

StandardStreams prepareStandardStreams() {
    // A standard descriptor that is closed would go to the next file opened, and output meant
    // for the terminal would land in a settings file: each closed one is held by /dev/null.
    StandardStreams closed;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        if (fd == STDIN_FILENO) {
            closed.inputClosed = true;
        } else if (fd == STDOUT_FILENO) {
            closed.outputClosed = true;
        }
        const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    // A reader that went away is an output error like any other, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    return closed;
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::unique_ptr<FileAccess> makeFileAccess() {
    return std::make_unique<StdFileAccess>();
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

NativeHandle standardInput() {
    return STDIN_FILENO;
}

NativeHandle standardOutput() {
    return STDOUT_FILENO;
}

NativeHandle openScript(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = sentence(errno);
        return kNoHandle;
    }
    return fd;
}

bool writeAll(NativeHandle file, std::string_view bytes, std::string& error) {
    const int fd = static_cast<int>(file);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = sentence(n < 0 ? errno : EIO);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace trelvane
