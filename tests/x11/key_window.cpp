// key_window: a window of the test that takes the keyboard focus (no window manager gives it)
// and prints each key event that reaches it, "press N" or "release N" with the X key code,
// after the lines "window ID" (its window, in decimal) and "ready". The server's auto-repeat
// shows as further presses only.
// key_window --down N: exits 0 when the X server has key N down, 1 when it is up.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_window: cannot open the display\n");
        return 2;
    }
    if (argc == 3 && std::strcmp(argv[1], "--down") == 0) {
        const long keycode = std::strtol(argv[2], nullptr, 10);
        char keys[32];
        XQueryKeymap(display, keys);
        const bool down = keycode > 0 && keycode < 256 && (keys[keycode / 8] >> (keycode % 8)) & 1;
        XCloseDisplay(display);
        return down ? 0 : 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 600, 600, 200,
                                              100, 0, 0, WhitePixel(display, screen));
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    XMapWindow(display, window);
    XEvent e;
    do {
        XNextEvent(display, &e);
    } while (e.type != MapNotify);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::printf("window %lu\nready\n", window);
    std::fflush(stdout);
    for (;;) {
        XNextEvent(display, &e);
        if (e.type == KeyPress || e.type == KeyRelease) {
            std::printf("%s %u\n", e.type == KeyPress ? "press" : "release", e.xkey.keycode);
            std::fflush(stdout);
        }
    }
}
