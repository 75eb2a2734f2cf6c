#include "platform/linux/XTestWatchdog.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <csignal>

namespace trelvane {

namespace {

constexpr int kPipe = 3;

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

// The watchdog itself: reads the program's notes until the pipe closes, then releases the
// keys still down.
[[noreturn]] void watch(const std::string& displayName) {
    ::prctl(PR_SET_NAME, "trelvane-keys");
    // Ctrl+C and Ctrl+\ at a terminal reach the whole process group: the watchdog outlives
    // the program they end.
    for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP}) {
        ::signal(s, SIG_IGN);
    }
    XSetIOErrorHandler(onConnectionLost);
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    std::bitset<256> down;
    unsigned char note[2];
    while (readAll(kPipe, note, sizeof note)) {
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
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only the reading end, standard error and nothing else of the program's.
        ::dup2(fds[0], kPipe);
        ::close_range(kPipe + 1, ~0U, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        if (null > kPipe) {
            ::close(null);
        }
        watch(displayName);
    }
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return;
    }
    // A watchdog that stops reading must not stop the shifter: a full pipe drops notes.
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

void XTestWatchdog::tell(char what, unsigned keycode) const {
    if (m_fd < 0 || keycode > 255) {
        return;
    }
    const unsigned char note[2] = {static_cast<unsigned char>(what),
                                   static_cast<unsigned char>(keycode)};
    ssize_t n;
    do {
        n = ::write(m_fd, note, sizeof note);
    } while (n < 0 && errno == EINTR);
}

} // namespace trelvane
