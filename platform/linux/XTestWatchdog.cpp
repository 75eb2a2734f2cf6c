#include "platform/linux/XTestWatchdog.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace trelvane {

namespace {

constexpr int kNotes = 3;

bool readAll(int fd, unsigned char* bytes, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

void releaseKey(Display* display, unsigned keycode) {
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    XSync(display, False);
}

// With the X server gone there is no key left to release.
int onConnectionLost(Display*) {
    ::_exit(0);
}

// The start and end of the argument strings and of the environment after them, as the kernel
// shows them in /proc/self/stat (fields 48 to 51); false when it does not.
bool argumentArea(unsigned long& argStart, unsigned long& argEnd, unsigned long& envStart,
                  unsigned long& envEnd) {
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string stat(4096, '\0');
    const ssize_t n = ::read(fd, stat.data(), stat.size());
    ::close(fd);
    const std::size_t name =
        n > 0 ? stat.rfind(')', static_cast<std::size_t>(n)) : std::string::npos;
    if (name == std::string::npos) {
        return false;
    }
    // The fields after the name start with the third.
    std::istringstream fields(stat.substr(name + 1, static_cast<std::size_t>(n) - name - 1));
    std::string skipped;
    for (int field = 3; field < 48; ++field) {
        fields >> skipped;
    }
    return static_cast<bool>(fields >> argStart >> argEnd >> envStart >> envEnd) &&
           argStart < argEnd && envStart <= envEnd;
}

// A fork keeps the program's command line, and with it its name: /proc shows the title
// instead. The strings are overwritten in place, into the environment after them when the
// title is longer, the environment having been copied first for the X library to read.
void setCommandLine(const char* title) {
    unsigned long argStart = 0;
    unsigned long argEnd = 0;
    unsigned long envStart = 0;
    unsigned long envEnd = 0;
    if (!argumentArea(argStart, argEnd, envStart, envEnd)) {
        return;
    }
    std::size_t count = 0;
    while (environ[count] != nullptr) {
        ++count;
    }
    auto** copy = new char*[count + 1];
    for (std::size_t i = 0; i < count; ++i) {
        copy[i] = ::strdup(environ[i]);
    }
    copy[count] = nullptr;
    environ = copy;

    char* area = reinterpret_cast<char*>(argStart);
    const std::size_t arguments = argEnd - argStart;
    const std::size_t room = envStart == argEnd ? envEnd - argStart : arguments;
    const std::size_t length = std::min(std::strlen(title), room - 1);
    std::memcpy(area, title, length);
    std::memset(area + length, 0, room - length);
    // A last argument byte that is not NUL tells the kernel to show the area only up to its
    // first NUL: the title without the NULs after it.
    if (length + 1 < arguments) {
        area[arguments - 1] = ' ';
    }
}

// The watchdog itself: reads the program's notes until the socket closes, then releases the
// keys still down.
[[noreturn]] void watch(const std::string& displayName) {
    // Ctrl+C and Ctrl+\ at a terminal reach the whole process group: the watchdog outlives
    // the program they end.
    for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP}) {
        ::signal(s, SIG_IGN);
    }
    ::prctl(PR_SET_NAME, XTestWatchdog::kProcessName);
    setCommandLine(XTestWatchdog::kProcessName);
    // Named: a kill by the program's name misses it from now on. The one byte it ever sends.
    const char named = 'N';
    [[maybe_unused]] const ssize_t sent = ::send(kNotes, &named, 1, MSG_NOSIGNAL);
    XSetIOErrorHandler(onConnectionLost);
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    std::bitset<256> down;
    unsigned char note[2];
    while (readAll(kNotes, note, sizeof note)) {
        const unsigned keycode = note[1];
        switch (note[0]) {
        case 'P':
            down.set(keycode);
            break;
        case 'R':
            down.reset(keycode);
            break;
        case 'U':
            down.reset(keycode);
            if (display != nullptr) {
                releaseKey(display, keycode);
            }
            break;
        default:
            break;
        }
    }
    if (display != nullptr) {
        for (unsigned keycode = 0; keycode < down.size(); ++keycode) {
            if (down.test(keycode)) {
                XTestFakeKeyEvent(display, keycode, False, CurrentTime);
            }
        }
        XSync(display, False);
        XCloseDisplay(display);
    }
    ::_exit(0);
}

} // namespace

XTestWatchdog::XTestWatchdog(const std::string& displayName) {
    // A socket rather than a pipe: a note to a watchdog that has gone fails instead of
    // raising SIGPIPE, and the program's end turns readable when it goes.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only its end of the socket, standard error and nothing else of the program's.
        ::dup2(fds[0], kNotes);
        ::close_range(kNotes + 1, ~0U, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        if (null > kNotes) {
            ::close(null);
        }
        watch(displayName);
    }
    ::close(fds[0]);
    char named = 0;
    ssize_t n = -1;
    if (pid > 0) {
        do {
            n = ::read(fds[1], &named, 1);
        } while (n < 0 && errno == EINTR);
    }
    if (n != 1) {
        ::close(fds[1]);
        if (pid > 0) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        return;
    }
    // A watchdog that stops reading must not stop the shifter: a full socket drops notes.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    m_fd = fds[1];
    m_pid = pid;
}

XTestWatchdog::~XTestWatchdog() {
    if (m_fd >= 0) {
        ::close(m_fd);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool XTestWatchdog::hasEnded() const {
    if (m_fd < 0) {
        return false;
    }
    char byte = 0;
    const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void XTestWatchdog::tell(char what, unsigned keycode) const {
    if (m_fd < 0 || keycode > 255) {
        return;
    }
    const unsigned char note[2] = {static_cast<unsigned char>(what),
                                   static_cast<unsigned char>(keycode)};
    ssize_t n;
    do {
        n = ::send(m_fd, note, sizeof note, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
}

} // namespace trelvane
