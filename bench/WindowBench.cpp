// The real window under an X server: Timer1's rate, the CPU of the program and of the X
// server, the repaints and the allocations, first with the stick resting in a gear zone,
// then with the stick moving through every zone on Timer1 alone, then moving while it
// reports every millisecond, as the fastest USB sticks do, each report waking the window
// for a tick of its own (a child process writes the window's wake-up pipe, so that its
// own CPU is not counted). Run by ./scripts/bench under Xvfb:
//   window_bench [--xserver-pid PID] [--seconds N]
#include "bench/AllocationCounter.h"
#include "bench/PipeWake.h"
#include "platform/linux/TimerFdTickSource.h"
#include "platform/null/NullBackends.h"
#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/std/SleepWaiter.h"
#include "ui/Form2.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/QtDialogs.h"
#include "ui/qt/ZoneMapWidget.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace trelvane {
namespace {

struct Point {
    double x, y;
};

// Replays the stick: at rest in gear 3, or moving along a closed path that passes from
// neutral through the gap into every gear zone and reverse and back.
class ReplayStickReader final : public StickReader {
public:
    ReplayStickReader() {
        const Point n{32767, 32767};
        const auto via = [&](Point gap, Point gear) {
            m_path.insert(m_path.end(), {n, gap, gear, gap});
        };
        via({32767, 18000}, {30000, 2500});  // 3
        via({2500, 18000}, {2500, 2500});    // 1
        via({63000, 18000}, {63000, 2500});  // 5
        via({2500, 48000}, {2500, 63000});   // 2
        via({30000, 48000}, {30000, 63000}); // 4
        via({63000, 48000}, {63000, 63000}); // 6
        via({53000, 48000}, {53000, 58000}); // R
    }
    bool isAvailable() const override { return true; }
    bool read(std::int16_t, StickSample& sample) override {
        if (!moving) {
            sample = StickSample{30000, 2500, 0, 0};
            return true;
        }
        const Point a = m_path[m_leg];
        const Point b = m_path[(m_leg + 1) % m_path.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        m_along += kUnitsPerTick;
        if (m_along >= length) {
            m_along = 0;
            m_leg = (m_leg + 1) % m_path.size();
        }
        const double t = length > 0 ? m_along / length : 0;
        sample = StickSample{static_cast<std::uint32_t>(a.x + (b.x - a.x) * t),
                             static_cast<std::uint32_t>(a.y + (b.y - a.y) * t), 0, 0};
        return true;
    }
    bool moving = false;

private:
    static constexpr double kUnitsPerTick = 40;
    std::vector<Point> m_path;
    std::size_t m_leg = 0;
    double m_along = 0;
};

// Writes the window's wake-up pipe once every millisecond from a child process, between
// start() and stop().
class Reporter {
public:
    explicit Reporter(PipeWake& wake) : m_wake(wake) {}
    ~Reporter() { stop(); }
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    bool start() {
        m_child = ::fork();
        if (m_child == 0) {
            // Only async-signal-safe calls here: the parent has threads.
            timespec next{};
            ::clock_gettime(CLOCK_MONOTONIC, &next);
            for (;;) {
                next.tv_nsec += 1000000;
                if (next.tv_nsec >= 1000000000) {
                    next.tv_nsec -= 1000000000;
                    ++next.tv_sec;
                }
                ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                if (!m_wake.report() || ::getppid() == 1) {
                    ::_exit(0);
                }
            }
        }
        return m_child > 0;
    }
    void stop() {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
            m_child = -1;
        }
    }

private:
    PipeWake& m_wake;
    pid_t m_child = -1;
};

// CPU seconds (user and system) a process has used, from /proc/PID/stat. Allocates
// nothing, so that reading it does not count against the window.
double cpuSeconds(const char* statPath) {
    char buf[1024];
    const int fd = ::open(statPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) {
        return -1;
    }
    buf[n] = '\0';
    // Fields after the command name in parentheses: 3 is the state, 14 utime, 15 stime.
    const char* p = std::strrchr(buf, ')');
    if (p == nullptr) {
        return -1;
    }
    double utime = 0, stime = 0;
    int field = 2;
    for (++p; *p != '\0' && field < 15;) {
        while (*p == ' ') {
            ++p;
        }
        ++field;
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (field == 14) {
            utime = v;
        } else if (field == 15) {
            stime = v;
        }
        p = end != p ? end : p + 1;
        while (*p != '\0' && *p != ' ') {
            ++p;
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Snapshot {
    std::chrono::steady_clock::time_point at;
    std::uint64_t ticks = 0, frames = 0, paints = 0;
    std::size_t allocations = 0;
    double cpu = 0, xserverCpu = 0;
};

struct Phase {
    double seconds = 0, ticksPerS = 0, cpuPct = 0, xserverPct = 0, repaintsPerS = 0,
           allocsPerTick = 0;
};

Phase between(const Snapshot& a, const Snapshot& b) {
    Phase p;
    p.seconds = std::chrono::duration<double>(b.at - a.at).count();
    const auto ticks = static_cast<double>(b.ticks - a.ticks);
    p.ticksPerS = ticks / p.seconds;
    p.cpuPct = 100.0 * (b.cpu - a.cpu) / p.seconds;
    p.xserverPct = 100.0 * (b.xserverCpu - a.xserverCpu) / p.seconds;
    p.repaintsPerS =
        static_cast<double>(std::max(b.frames - a.frames, b.paints - a.paints)) / p.seconds;
    p.allocsPerTick = ticks > 0 ? static_cast<double>(b.allocations - a.allocations) / ticks : 0;
    return p;
}

} // namespace
} // namespace trelvane

int main(int argc, char** argv) {
    using namespace trelvane;
    std::string xserverPid;
    int seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--xserver-pid") {
            xserverPid = argv[i + 1];
        } else if (arg == "--seconds") {
            seconds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    ReplayStickReader stick;
    NullKeyInjector keys;
    SleepWaiter waiter;
    MemoryFileAccess files;
    files.files["/bench/default.cfg"] = "RGEAR=1\r\n"; // every zone, reverse included
    files.files["/bench/key.cfg"] = "//keys\r\n";
    qt::QtDialogs dialogs;
    NullDesktop desktop;
    Form2 form(Form2Services{stick, keys, waiter, dialogs, files, desktop, "/bench"});
    PipeWake wake;
    if (!wake.ok()) {
        std::perror("window_bench: pipe");
        return 1;
    }
    TimerFdTickSource clock;
    qt::ShellOptions shellOptions;
    shellOptions.wake = &wake;
    shellOptions.ticks = &clock;
    qt::MainWindow window(form, shellOptions);
    Reporter reporter(wake);
    form.load();
    window.syncView();
    window.show();
    window.startTicking();

    const std::string selfStat = "/proc/" + std::to_string(::getpid()) + "/stat";
    const std::string xserverStat = "/proc/" + xserverPid + "/stat";
    const auto snapshot = [&] {
        Snapshot s;
        s.at = std::chrono::steady_clock::now();
        s.ticks = window.tickCount();
        s.frames = window.frameCount();
        s.paints = window.zoneMap()->paintCount();
        s.allocations = allocationCount();
        s.cpu = cpuSeconds(selfStat.c_str());
        s.xserverCpu = xserverPid.empty() ? 0 : cpuSeconds(xserverStat.c_str());
        return s;
    };
    Snapshot restStart, restEnd, movingEnd, reportingEnd;
    const int ms = seconds * 1000;
    // One second to settle, then the stick rests in gear 3, then it moves, then it reports.
    QTimer::singleShot(1000, [&] { restStart = snapshot(); });
    QTimer::singleShot(1000 + ms, [&] {
        restEnd = snapshot();
        stick.moving = true;
    });
    QTimer::singleShot(1000 + 2 * ms, [&] {
        movingEnd = snapshot();
        if (!reporter.start()) {
            std::perror("window_bench: fork");
            QApplication::exit(1);
        }
    });
    QTimer::singleShot(1000 + 3 * ms, [&] {
        reportingEnd = snapshot();
        reporter.stop();
        QApplication::quit();
    });
    const int status = QApplication::exec();
    window.close();
    if (status != 0) {
        return 1;
    }

    const Phase rest = between(restStart, restEnd);
    const Phase moving = between(restEnd, movingEnd);
    const Phase reports = between(movingEnd, reportingEnd);
    const double screenHz = window.screen() != nullptr ? window.screen()->refreshRate() : 0;
    const double expirations = static_cast<double>(window.tickTimer().expirations());
    const double activations = static_cast<double>(window.tickTimer().activations());
    std::printf("window rest: %.1f ticks/s, cpu %.2f %%, X server %.2f %%, %.1f repaints/s, "
                "%.4f allocations/tick\n",
                rest.ticksPerS, rest.cpuPct, rest.xserverPct, rest.repaintsPerS,
                rest.allocsPerTick);
    std::printf("window moving: %.1f ticks/s, cpu %.2f %%, X server %.2f %%, %.1f repaints/s, "
                "%.4f allocations/tick\n",
                moving.ticksPerS, moving.cpuPct, moving.xserverPct, moving.repaintsPerS,
                moving.allocsPerTick);
    std::printf("window moving, reporting every ms: %.1f ticks/s, cpu %.2f %%, X server %.2f %%, "
                "%.1f repaints/s, %.4f allocations/tick\n",
                reports.ticksPerS, reports.cpuPct, reports.xserverPct, reports.repaintsPerS,
                reports.allocsPerTick);
    std::printf("window: screen %.0f Hz, frame interval %lld ms, timer periods missed %.0f of "
                "%.0f\n",
                screenHz, static_cast<long long>(window.frameInterval().count()),
                expirations - activations, expirations);
    char xserver[32] = "NA";
    if (!xserverPid.empty()) {
        std::snprintf(xserver, sizeof xserver, "%.2f", moving.xserverPct);
    }
    // The summary line comes last.
    std::printf("window ticks_per_s=%.0f cpu_rest_pct=%.2f cpu_moving_pct=%.2f "
                "xserver_moving_pct=%s repaints_per_s=%.1f allocs_per_tick=%.4f "
                "cpu_reporting_pct=%.2f ticks_reporting_per_s=%.0f\n",
                std::min(rest.ticksPerS, moving.ticksPerS), rest.cpuPct, moving.cpuPct, xserver,
                moving.repaintsPerS, rest.allocsPerTick, reports.cpuPct, reports.ticksPerS);
    return 0;
}
