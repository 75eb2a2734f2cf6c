// From a move of the stick to its key, through the program's real window: SDL's virtual
// joystick attached in this process and read by the SDL reader, the window ticking on its
// 1 ms timer, and the key output flushed as the program flushes it. The stick goes from
// neutral through the gap into a gear and back, at random moments, and each move into the
// gear and back into neutral is timed (CLOCK_MONOTONIC) from the axis change to the key,
// read as a game reads it, by a thread blocked until it comes:
//   xtest   the key event at a focused window of the bench, on its own X connection;
//   uinput  the input_event read from a pipe that stands in for the uinput device;
//   shifter the gear's button of the shifter device (the output choice "buttons"), its
//           input_event read from a pipe that stands in for the uinput device.
// Each span is also split where the key output began to emit the key (or button).
// Rounds alternate between two modes, so that both figures come from the same minutes:
//   event   the window also ticks the moment the stick reports. SDL's virtual joystick has
//           no evdev node to watch, so the bench signals the window's wake-up source itself
//           (a pipe) right after it sets the axis, as the kernel makes the node readable;
//   timer   the window ticks on its 1 ms timer alone.
// With --cpus kept_awake, a process per processor spins at the lowest priority there is
// (SCHED_IDLE) for the whole run, so that no processor sleeps: in a virtual machine a
// processor that went to sleep can take milliseconds to wake up, which then shows in the
// tail of every span that needs another thread or process to wake. Anything else that runs
// takes the processor from the spinners at once. Their CPU is not this process's.
// Run by ./scripts/bench under Xvfb:
//   latency_bench --injector xtest|uinput|shifter [--cpus as_is|kept_awake] [--moves N] [--seed N]
// The last two lines are the summaries, mode=event then mode=timer.
#include "bench/PipeWake.h"
#include "platform/linux/SdlStickReader.h"
#include "platform/linux/TimerFdTickSource.h"
#include "platform/linux/UinputKeyInjector.h"
#include "platform/linux/UinputShifterDevice.h"
#include "platform/linux/XTestKeyInjector.h"
#include "platform/null/NullBackends.h"
#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/std/SleepWaiter.h"
#include "ui/Form2.h"
#include "ui/WakeSource.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/QtDialogs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <linux/input.h>
#include <memory>
#include <poll.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would replace names in the headers above.
#include <X11/Xlib.h>

namespace trelvane {
namespace {

using Nanos = std::int64_t;

Nanos monotonicNow() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<Nanos>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Place {
    int x, y;
};

// For each gear 1 to 6, a place in the gap on its side and one inside its zone (the
// default zones).
struct GearPath {
    Place gap, gear;
};
constexpr Place kNeutral{32767, 32767};
constexpr GearPath kPaths[] = {
    {{2500, 18000}, {2500, 2500}},    // 1
    {{2500, 48000}, {2500, 63000}},   // 2
    {{32767, 18000}, {30000, 2500}},  // 3
    {{30000, 48000}, {30000, 63000}}, // 4
    {{63000, 18000}, {63000, 2500}},  // 5
    {{63000, 48000}, {63000, 63000}}, // 6
};

// A key change as it reached the bench: the key's Linux code and its direction.
struct Arrival {
    unsigned key;
    bool down;
};

// Where the keys arrive, read as a game reads them: on a thread of its own, blocked until
// a key comes, so that what the window does after the key went out (its drawing) is not
// counted. start() is called once the window shows; each arrival is handed to `onKey` on
// the event loop's thread with the time the reading thread saw it.
class KeySink {
public:
    virtual ~KeySink() { stop(); }
    bool start(std::function<void(Arrival, Nanos)> onKey) {
        m_onKey = std::move(onKey);
        if (!open() || ::pipe2(m_stopFds, O_CLOEXEC) != 0) {
            return false;
        }
        m_thread = std::thread([this] { readLoop(); });
        return true;
    }

protected:
    // Opens what the keys arrive on, on the event loop's thread.
    virtual bool open() = 0;
    // The descriptor that becomes readable when keys arrive.
    virtual int descriptor() const = 0;
    // Reads what has arrived, on the reading thread, handing each key to `take`.
    virtual void read(const std::function<void(Arrival)>& take) = 0;
    // Ends the reading thread; a derived sink calls it before it closes what it reads.
    void stop() {
        if (m_thread.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t n = ::write(m_stopFds[1], &byte, 1);
            m_thread.join();
        }
        for (int& fd : m_stopFds) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }

private:
    void readLoop() {
        std::vector<Arrival> arrived;
        for (;;) {
            pollfd fds[2] = {{descriptor(), POLLIN, 0}, {m_stopFds[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            const Nanos at = monotonicNow();
            if (fds[1].revents != 0) {
                return;
            }
            arrived.clear();
            read([&arrived](Arrival a) { arrived.push_back(a); });
            if (!arrived.empty()) {
                QMetaObject::invokeMethod(
                    qApp,
                    [this, arrived, at] {
                        for (const Arrival a : arrived) {
                            m_onKey(a, at);
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
    }

    std::function<void(Arrival, Nanos)> m_onKey;
    int m_stopFds[2] = {-1, -1};
    std::thread m_thread;
};

// A window of the bench that has the keyboard focus (no window manager gives it) and
// selects the key events, on its own X connection, which only the reading thread uses once
// the window has the focus.
class FocusedWindowSink final : public KeySink {
public:
    ~FocusedWindowSink() override {
        stop();
        if (m_display != nullptr) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

private:
    bool open() override {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) {
            return false;
        }
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 200, 100, 0,
                                       0, WhitePixel(m_display, screen));
        XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XEvent e;
        do {
            XNextEvent(m_display, &e);
        } while (e.type != MapNotify);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == m_window;
    }
    int descriptor() const override { return ConnectionNumber(m_display); }
    void read(const std::function<void(Arrival)>& take) override {
        // XPending reads what the socket holds; every event it queued is handled here, so
        // none waits in Xlib's queue while the socket is quiet.
        while (XPending(m_display) > 0) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == KeyPress || e.type == KeyRelease) {
                // X key codes are the Linux key codes plus 8.
                take(Arrival{e.xkey.keycode - 8, e.type == KeyPress});
            }
        }
    }

    Display* m_display = nullptr;
    Window m_window = 0;
};

// The read end of the pipe the uinput injector writes into.
class PipeSink final : public KeySink {
public:
    explicit PipeSink(int readFd) : m_fd(readFd) {}
    ~PipeSink() override {
        stop();
        ::close(m_fd);
    }

private:
    bool open() override {
        read([](Arrival) {}); // what the start-up sent
        return true;
    }
    int descriptor() const override { return m_fd; }
    void read(const std::function<void(Arrival)>& take) override {
        input_event events[16];
        ssize_t n;
        while ((n = ::read(m_fd, events, sizeof events)) > 0) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof(input_event); ++i) {
                if (events[i].type == EV_KEY) {
                    take(Arrival{events[i].code, events[i].value != 0});
                }
            }
        }
    }

    int m_fd;
};

// The key output's injector, noting when it begins to emit each batch of key events.
class NotingInjector final : public KeyInjector {
public:
    explicit NotingInjector(std::unique_ptr<KeyInjector> inner) : m_inner(std::move(inner)) {}
    std::function<void()> onSending;
    bool isAvailable() const override { return m_inner->isAvailable(); }
    bool sendInput(const KeyboardInput& input) override {
        if (!m_sending && onSending) {
            onSending();
        }
        m_sending = true;
        return m_inner->sendInput(input);
    }
    void flush() override {
        m_inner->flush();
        m_sending = false;
    }

private:
    std::unique_ptr<KeyInjector> m_inner;
    bool m_sending = false;
};

// The shifter device, noting when it begins to set each batch of buttons.
class NotingShifter final : public ShifterDevice {
public:
    explicit NotingShifter(std::unique_ptr<ShifterDevice> inner) : m_inner(std::move(inner)) {}
    std::function<void()> onSending;
    bool isAvailable() const override { return m_inner->isAvailable(); }
    bool open() override { return m_inner->open(); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool setButton(int button, bool down) override {
        if (!m_sending && onSending) {
            onSending();
        }
        m_sending = true;
        return m_inner->setButton(button, down);
    }
    void flush() override {
        m_inner->flush();
        m_sending = false;
    }
    DeviceTrouble trouble() const override { return m_inner->trouble(); }

private:
    std::unique_ptr<ShifterDevice> m_inner;
    bool m_sending = false;
};

// The device set-up answers every request at once: the pipe is no device.
class AcceptingControl final : public UinputControl {
public:
    int setEventBit(int, int) override { return 0; }
    int setKeyBit(int, int) override { return 0; }
    int setAbsBit(int, int) override { return 0; }
    int setupAxis(int, const uinput_abs_setup&) override { return 0; }
    int setup(int, const uinput_setup&) override { return 0; }
    int create(int) override { return 0; }
    int destroy(int) override { return 0; }
};

// A one-shot timer on the event loop with a deadline to the nanosecond: a timerfd, so
// that the moves fall at any phase of the window's 1 ms timer.
class MoveTimer {
public:
    explicit MoveTimer(std::function<void()> onTimeout) : m_onTimeout(std::move(onTimeout)) {
        m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            std::uint64_t count = 0;
            if (::read(m_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
                m_onTimeout();
            }
        });
    }
    ~MoveTimer() {
        m_notifier.reset();
        ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    void startAt(Nanos deadline) {
        itimerspec deadlineAt{};
        deadlineAt.it_value.tv_sec = static_cast<time_t>(deadline / 1000000000);
        deadlineAt.it_value.tv_nsec = static_cast<long>(deadline % 1000000000);
        ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &deadlineAt, nullptr);
    }

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onTimeout;
};

// The moves and their timing. One round: neutral, the gap, the gear (timed to its key
// down), the gap, neutral (timed to its key up). A step waits 3 to 20 ms after the one
// before, and at least until the window has ticked once on the place of the step before
// (else the gear would be entered without the gap having been seen); the timed steps wait
// for their key first.
class MoveDriver {
public:
    enum Mode { Event, Timer, ModeCount };

    MoveDriver(SDL_Joystick* stick, const qt::MainWindow& window, PipeWake& wake,
               const std::array<unsigned, 8>& keys, int rounds, unsigned seed)
        : m_stick(stick), m_window(window), m_wake(wake), m_keys(keys), m_rounds(rounds),
          m_random(seed), m_timer([this] { onTimer(); }) {}

    bool ok() const { return m_timer.ok(); }
    void begin() { scheduleNext(); }

    // The key output begins to emit: the first time after a timed move is its key.
    void keySending() {
        if (m_awaiting && m_sentAt == 0) {
            m_sentAt = monotonicNow();
        }
    }

    // After each tick: notes the gaps between ticks, a stall of the program or of the
    // machine.
    void afterTick() {
        const Nanos now = monotonicNow();
        if (m_lastTick != 0) {
            const Nanos gap = now - m_lastTick;
            m_longGaps += gap > 2 * kMs;
            m_longestGap = std::max(m_longestGap, gap);
        }
        m_lastTick = now;
    }
    int longGaps() const { return m_longGaps; }
    Nanos longestGap() const { return m_longestGap; }

    void onKey(Arrival a, Nanos at) {
        if (m_awaiting && a.key == m_awaitedKey && a.down == m_awaitedDown) {
            m_awaiting = false;
            const Nanos span = at - m_movedAt;
            (a.down ? m_downs : m_ups).push_back(span);
            m_byMode[m_mode].push_back(span);
            if (m_sentAt != 0) {
                m_toSend[m_mode].push_back(m_sentAt - m_movedAt);
                m_delivery[m_mode].push_back(at - m_sentAt);
            }
            if (!a.down && ++m_done == m_rounds) {
                QCoreApplication::quit();
                return;
            }
            scheduleNext();
            return;
        }
        ++m_stray;
    }

    std::vector<Nanos> spans() const {
        std::vector<Nanos> all = m_downs;
        all.insert(all.end(), m_ups.begin(), m_ups.end());
        return all;
    }
    const std::vector<Nanos>& ofMode(Mode mode) const { return m_byMode[mode]; }
    const std::vector<Nanos>& downs() const { return m_downs; }
    const std::vector<Nanos>& ups() const { return m_ups; }
    // The parts of each span: from the move to the moment the key output began to emit
    // the key, and from there to the key's arrival.
    const std::vector<Nanos>& toSend(Mode mode) const { return m_toSend[mode]; }
    const std::vector<Nanos>& delivery(Mode mode) const { return m_delivery[mode]; }
    int lost() const { return m_lost; }
    int stray() const { return m_stray; }

private:
    enum class Step { Gap, Gear, GapBack, Neutral };
    static constexpr Nanos kMs = 1000000;
    // A key that has not come after this long is counted lost.
    static constexpr Nanos kGiveUp = 1000 * kMs;

    void scheduleNext() {
        std::uniform_int_distribution<Nanos> delay(3 * kMs, 20 * kMs);
        m_timer.startAt(monotonicNow() + delay(m_random));
    }

    void move(Place p) {
        SDL_JoystickSetVirtualAxis(m_stick, 0, static_cast<Sint16>(p.x - 32768));
        SDL_JoystickSetVirtualAxis(m_stick, 1, static_cast<Sint16>(p.y - 32768));
        m_movedAt = monotonicNow();
        m_ticksAtMove = m_window.tickCount();
        if (m_mode == Event) {
            m_wake.report();
        }
    }

    void await(unsigned key, bool down) {
        m_awaiting = true;
        m_sentAt = 0;
        m_awaitedKey = key;
        m_awaitedDown = down;
        m_timer.startAt(m_movedAt + kGiveUp);
    }

    void onTimer() {
        if (m_awaiting) {
            // The key never came: count it and start the round again from neutral.
            m_awaiting = false;
            ++m_lost;
            m_step = Step::Neutral;
            move(kNeutral);
            scheduleNext();
            return;
        }
        if (m_window.tickCount() == m_ticksAtMove) {
            m_timer.startAt(monotonicNow() + kMs / 4); // no tick has read the last place yet
            return;
        }
        switch (m_step) {
        case Step::Neutral:
            // A new round in the other mode.
            m_mode = m_mode == Event ? Timer : Event;
            m_gear = std::uniform_int_distribution<int>(1, 6)(m_random);
            move(kPaths[m_gear - 1].gap);
            m_step = Step::Gap;
            scheduleNext();
            break;
        case Step::Gap:
            move(kPaths[m_gear - 1].gear);
            m_step = Step::Gear;
            await(m_keys[static_cast<std::size_t>(m_gear)], true);
            break;
        case Step::Gear:
            move(kPaths[m_gear - 1].gap);
            m_step = Step::GapBack;
            scheduleNext();
            break;
        case Step::GapBack:
            move(kNeutral);
            m_step = Step::Neutral;
            await(m_keys[static_cast<std::size_t>(m_gear)], false);
            break;
        }
    }

    SDL_Joystick* m_stick;
    const qt::MainWindow& m_window;
    PipeWake& m_wake;
    Mode m_mode = Timer;
    std::array<std::vector<Nanos>, ModeCount> m_byMode;
    std::array<unsigned, 8> m_keys;
    int m_rounds;
    std::mt19937 m_random;
    MoveTimer m_timer;
    Step m_step = Step::Neutral;
    int m_gear = 3;
    Nanos m_movedAt = 0;
    std::uint64_t m_ticksAtMove = 0;
    bool m_awaiting = false;
    unsigned m_awaitedKey = 0;
    bool m_awaitedDown = false;
    int m_done = 0;
    int m_lost = 0;
    int m_stray = 0;
    Nanos m_sentAt = 0;
    Nanos m_lastTick = 0;
    Nanos m_longestGap = 0;
    int m_longGaps = 0;
    std::vector<Nanos> m_downs, m_ups;
    std::array<std::vector<Nanos>, ModeCount> m_toSend, m_delivery;
};

// The value at a rank (nearest-rank method) of sorted spans, in microseconds.
long long percentileUs(const std::vector<Nanos>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    auto rank = static_cast<std::size_t>(p * static_cast<double>(sorted.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, sorted.size());
    return static_cast<long long>((sorted[rank - 1] + 500) / 1000);
}

void printSpread(const char* what, std::vector<Nanos> spans) {
    std::sort(spans.begin(), spans.end());
    std::printf(
        "  %-16s n=%zu min %lld us, median %lld us, p90 %lld us, p99 %lld us, max %lld us\n", what,
        spans.size(), percentileUs(spans, 0.0), percentileUs(spans, 0.5), percentileUs(spans, 0.9),
        percentileUs(spans, 0.99), percentileUs(spans, 1.0));
}

// The machine's CPU time so far, from /proc/stat, in clock ticks: busy (all but idle and
// waiting for input or output) and stolen by the host of this virtual machine.
struct MachineCpu {
    unsigned long long busy = 0, steal = 0;
};

MachineCpu machineCpu() {
    MachineCpu m;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (f == nullptr) {
        return m;
    }
    unsigned long long v[8] = {};
    if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5], &v[6], &v[7]) == 8) {
        m.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        m.steal = v[7];
    }
    std::fclose(f);
    return m;
}

// CPU time of this process so far, in clock ticks.
unsigned long long ownCpu() {
    tms t{};
    ::times(&t);
    return static_cast<unsigned long long>(t.tms_utime + t.tms_stime);
}

// Keeps every processor awake (see the top of this file) while it lives.
class KeptAwake {
public:
    KeptAwake() {
        const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
        for (long cpu = 0; cpu < cpus; ++cpu) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(static_cast<std::size_t>(cpu), &one);
                ::sched_setaffinity(0, sizeof one, &one);
                const sched_param lowest{};
                ::sched_setscheduler(0, SCHED_IDLE, &lowest);
                volatile unsigned spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
            if (child > 0) {
                m_children.push_back(child);
            }
        }
    }
    ~KeptAwake() {
        for (const pid_t child : m_children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    KeptAwake(const KeptAwake&) = delete;
    KeptAwake& operator=(const KeptAwake&) = delete;

private:
    std::vector<pid_t> m_children;
};

int usage() {
    std::fprintf(stderr, "usage: latency_bench --injector xtest|uinput|shifter "
                         "[--cpus as_is|kept_awake] [--moves N] [--seed N]\n");
    return 2;
}

} // namespace
} // namespace trelvane

int main(int argc, char** argv) {
    using namespace trelvane;
    std::string injectorName;
    std::string cpus = "as_is";
    int moves = 1000;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--injector") {
            injectorName = argv[i + 1];
        } else if (arg == "--cpus") {
            cpus = argv[i + 1];
        } else if (arg == "--moves") {
            moves = std::max(1, std::atoi(argv[i + 1]));
        } else if (arg == "--seed") {
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        } else {
            return usage();
        }
    }
    if ((injectorName != "xtest" && injectorName != "uinput" && injectorName != "shifter") ||
        (cpus != "as_is" && cpus != "kept_awake")) {
        return usage();
    }
    // Before Qt starts threads: the spinners are forked.
    std::unique_ptr<KeptAwake> awake;
    if (cpus == "kept_awake") {
        awake = std::make_unique<KeptAwake>();
    }
    // The xtest sink reads its own X connection on a thread of its own.
    XInitThreads();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    SdlStickReader reader;
    if (!reader.isAvailable()) {
        std::fprintf(stderr, "latency_bench: SDL: %s\n", reader.failure().c_str());
        return 1;
    }
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
    SDL_Joystick* stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (stick == nullptr) {
        std::fprintf(stderr, "latency_bench: no virtual joystick: %s\n", SDL_GetError());
        return 1;
    }
    SDL_JoystickSetVirtualAxis(stick, 0, static_cast<Sint16>(kNeutral.x - 32768));
    SDL_JoystickSetVirtualAxis(stick, 1, static_cast<Sint16>(kNeutral.y - 32768));

    // The key output and where its keys arrive; for the shifter device, its buttons.
    std::unique_ptr<KeyInjector> keys;
    std::unique_ptr<ShifterDevice> shifterDevice = std::make_unique<NullShifterDevice>();
    std::unique_ptr<KeySink> sink;
    const bool buttons = injectorName == "shifter";
    if (buttons) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::perror("latency_bench: pipe");
            return 1;
        }
        // Each open() gets its own descriptor of the pipe, as each gets its own of uinput.
        UinputShifterSystem system;
        system.openUinput = [fd = fds[1]] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); };
        system.makeControl = [] { return std::make_unique<AcceptingControl>(); };
        shifterDevice = std::make_unique<UinputShifterDevice>(std::move(system));
        keys = std::make_unique<NullKeyInjector>();
        sink = std::make_unique<PipeSink>(fds[0]);
    } else if (injectorName == "xtest") {
        auto xtest = std::make_unique<XTestKeyInjector>();
        if (!xtest->isAvailable()) {
            std::fprintf(stderr, "latency_bench: XTest: %s\n", xtest->failure().c_str());
            return 1;
        }
        keys = std::move(xtest);
        sink = std::make_unique<FocusedWindowSink>();
    } else {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::perror("latency_bench: pipe");
            return 1;
        }
        keys = std::make_unique<UinputKeyInjector>(fds[1], std::make_unique<AcceptingControl>());
        sink = std::make_unique<PipeSink>(fds[0]);
    }
    NotingInjector noting(std::move(keys));
    NotingShifter notingShifter(std::move(shifterDevice));
    SleepWaiter waiter;

    // The window as the program builds it, on a profile that names the virtual stick.
    MemoryFileAccess files;
    files.files["/bench/default.cfg"] =
        "DEVID=" + std::to_string(index) + "\r\nPRSHD=1\r\n" + (buttons ? "OUTPT=1\r\n" : "");
    files.files["/bench/key.cfg"] = "//keys\r\n";
    qt::QtDialogs dialogs;
    NullDesktop desktop;
    Form2 form(Form2Services{reader, noting, waiter, dialogs, files, desktop, "/bench", nullptr,
                             &notingShifter});
    // After each tick the bench notes how long it has been since the one before.
    std::function<void()> tickEnded;
    PipeWake wake;
    if (!wake.ok()) {
        std::perror("latency_bench: pipe");
        return 1;
    }
    TimerFdTickSource clock;
    qt::ShellOptions shellOptions;
    shellOptions.ticks = &clock;
    shellOptions.afterTick = [&tickEnded] {
        if (tickEnded) {
            tickEnded();
        }
    };
    shellOptions.wake = &wake;
    qt::MainWindow window(form, shellOptions);
    form.load();
    if (form.isClosed()) {
        return 1;
    }
    dialogs.setParent(&window);
    window.syncView();
    window.show();
    if (!window.startTicking()) {
        std::fprintf(stderr, "latency_bench: the window's timer fell back to a QTimer\n");
    }

    // Linux key codes of the gears: scan codes 1 to 0x58 are the same numbers; or the codes of
    // the shifter device's buttons 1 to 6.
    std::array<unsigned, 8> gearKeys{};
    for (std::size_t g = 0; g < gearKeys.size(); ++g) {
        const auto button =
            static_cast<unsigned>(g == 0 ? kShifterButtons : static_cast<int>(g)); // 0: neutral
        gearKeys[g] = buttons ? UinputShifterDevice::kFirstButton + button - 1
                              : static_cast<unsigned>(form.shifter().keys.ScanKeyTable[g]);
    }
    MoveDriver driver(stick, window, wake, gearKeys, moves, seed);
    if (!driver.ok()) {
        std::perror("latency_bench: timerfd");
        return 1;
    }
    tickEnded = [&driver] { driver.afterTick(); };
    noting.onSending = [&driver] { driver.keySending(); };
    notingShifter.onSending = [&driver] { driver.keySending(); };
    bool started = false;
    // Half a second for the window to show and the start-up's keys to go out.
    QTimer::singleShot(500, [&] {
        started = sink->start([&](Arrival a, Nanos at) { driver.onKey(a, at); });
        if (!started) {
            QCoreApplication::exit(1);
            return;
        }
        driver.begin();
    });
    const Nanos began = monotonicNow();
    const MachineCpu machineBefore = machineCpu();
    const unsigned long long ownBefore = ownCpu();
    const std::uint64_t ticksBefore = window.tickCount();
    const int status = QApplication::exec();
    const double seconds = static_cast<double>(monotonicNow() - began) / 1e9;
    const MachineCpu machineAfter = machineCpu();
    const unsigned long long ownAfter = ownCpu();
    // Percent of one core: this process, the whole machine (the X server and everyone else
    // too; sampled by the kernel, so only roughly comparable with the process's own figure),
    // and what the host took from this virtual machine, where it says.
    const double tickPct = 100.0 / (static_cast<double>(::sysconf(_SC_CLK_TCK)) * seconds);
    const double machinePct = static_cast<double>(machineAfter.busy - machineBefore.busy) * tickPct;
    const double stealPct = static_cast<double>(machineAfter.steal - machineBefore.steal) * tickPct;
    const double ticksPerS = static_cast<double>(window.tickCount() - ticksBefore) / seconds;
    const double expirations = static_cast<double>(window.tickTimer().expirations());
    const double activations = static_cast<double>(window.tickTimer().activations());
    tickEnded = nullptr;
    noting.onSending = nullptr;
    notingShifter.onSending = nullptr;
    window.close();
    if (!started || status != 0) {
        std::fprintf(stderr, "latency_bench: the bench window could not take the focus\n");
        return 1;
    }

    std::vector<Nanos> all = driver.spans();
    std::sort(all.begin(), all.end());
    std::printf("latency %s: %d moves into a gear and back in %.1f s, %.1f ticks/s, timer "
                "periods missed %.0f of %.0f, keys lost %d, stray %d\n",
                injectorName.c_str(), moves, seconds, ticksPerS, expirations - activations,
                expirations, driver.lost(), driver.stray());
    std::printf("  ticks: %d gaps over 2 ms between the ends of two ticks, the longest %.1f ms\n",
                driver.longGaps(), static_cast<double>(driver.longestGap()) / 1e6);
    std::printf(
        "  cpu: this process %.1f %%, the whole machine %.1f %%, stolen by the host %.1f %% "
        "(of one core; %ld cores)\n",
        static_cast<double>(ownAfter - ownBefore) * tickPct, machinePct, stealPct,
        ::sysconf(_SC_NPROCESSORS_ONLN));
    printSpread("key down", driver.downs());
    printSpread("key up", driver.ups());
    printSpread("both", all);
    printSpread("event", driver.ofMode(MoveDriver::Event));
    printSpread("timer", driver.ofMode(MoveDriver::Timer));
    // Each mode's spans split where the key output began to emit the key.
    printSpread("event, to send", driver.toSend(MoveDriver::Event));
    printSpread("event, delivery", driver.delivery(MoveDriver::Event));
    printSpread("timer, to send", driver.toSend(MoveDriver::Timer));
    printSpread("timer, delivery", driver.delivery(MoveDriver::Timer));
    // The summary lines come last: the wake-up, then the timer alone, from the same minutes.
    for (const auto mode : {MoveDriver::Event, MoveDriver::Timer}) {
        std::vector<Nanos> spans = driver.ofMode(mode);
        std::sort(spans.begin(), spans.end());
        std::printf("latency injector=%s mode=%s median_us=%lld p99_us=%lld max_us=%lld "
                    "samples=%zu cpus=%s\n",
                    injectorName.c_str(), mode == MoveDriver::Event ? "event" : "timer",
                    percentileUs(spans, 0.5), percentileUs(spans, 0.99), percentileUs(spans, 1.0),
                    spans.size(), cpus.c_str());
    }
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    return 0;
}
