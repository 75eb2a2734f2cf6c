// Preloaded into the program under test: holds it just after its uinput device is created
// and just before the device is destroyed, until the test has looked. Without this an evdev
// reader opened after the device appears could miss the first keys, and one that reads
// after the device has gone gets ENODEV instead of the last keys.
//
// TRELVANE_VM_HOLD_FDS=R,W: at each of the two moments the program writes 'c' (created) or
// 'd' (about to be destroyed) to descriptor W, then waits for one byte on descriptor R (or
// its end, when the test has gone). Only the virtual keyboard is held: the shifter device,
// made and taken away as the output choice changes, sets no button before the test reads it.
#include <dlfcn.h>
#include <linux/uinput.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using IoctlFunction = int (*)(int, unsigned long, ...);

// The uinput descriptors that make the shifter device.
constexpr int kDescriptors = 1024;
bool g_shifter[kDescriptors];

bool isShifter(int fd) {
    return fd >= 0 && fd < kDescriptors && g_shifter[fd];
}

void hold(char moment) {
    const char* fds = std::getenv("TRELVANE_VM_HOLD_FDS");
    int r = -1;
    int w = -1;
    if (fds == nullptr || std::sscanf(fds, "%d,%d", &r, &w) != 2) {
        return;
    }
    const int saved = errno;
    (void)!write(w, &moment, 1);
    char go = 0;
    ssize_t n;
    do {
        n = read(r, &go, 1);
    } while (n < 0 && errno == EINTR);
    errno = saved;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    static const auto real = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (request == UI_DEV_SETUP && fd >= 0 && fd < kDescriptors) {
        const auto* setup = static_cast<const uinput_setup*>(argument);
        g_shifter[fd] = std::strcmp(setup->name, "Trelvane shifter") == 0;
    }
    if (request == UI_DEV_DESTROY && !isShifter(fd)) {
        hold('d');
    }
    const int result = real(fd, request, argument);
    if (request == UI_DEV_CREATE && result == 0 && !isShifter(fd)) {
        hold('c');
    }
    return result;
}
