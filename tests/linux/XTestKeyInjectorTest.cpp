// Runs under Xvfb (with-xvfb.sh): DISPLAY is an X server with XTEST, and
// TRELVANE_NO_XTEST_DISPLAY one without it.
#include "platform/linux/XTestKeyInjector.h"
#include "engine/Module_sendInput.h"
#include "platform/linux/AbnormalEnd.h"
#include "platform/linux/KeyOutputFactory.h"
#include "platform/null/NullBackends.h"
#include "ui/KeyOutputTexts.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tests/linux/FocusedWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trelvane {
namespace {

// In the calls below, flags 8 and 10 are the press and release of a key given by scan code, 1 and
// 2 those of a key given by virtual-key code.
KeyboardInput input(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
    KeyboardInput in;
    in.wVk = vk;
    in.wScan = scan;
    in.dwFlags = flags;
    return in;
}

class XTestKeyInjectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with-xvfb.sh";
        ASSERT_TRUE(window.ok());
    }
    FocusedWindow window;
    std::vector<std::string> reports;
    // Turns each trouble into the text a user would read and keeps it. The injectors given this
    // sink are locals of the tests, so they are gone before `reports` is.
    KeyOutputTroubleSink sink = [this](const KeyOutputTrouble& t) {
        reports.push_back(keyOutputTroubleText(t));
    };
};

// The expected numbers are the kernel's key codes plus 8, as X servers on Linux number keys: C is
// 0x2E = 46, so 54. The E0 prefix must not be lost: 0x1D alone is the left Ctrl, 29 + 8 = 37,
// while the right one is 97 + 8 = 105.
TEST_F(XTestKeyInjectorTest, KeysReachTheFocusedWindowAsXKeycodes) {
    const struct {
        const char* name;
        std::vector<KeyboardInput> events;
        std::vector<XKey> expected;
    } cases[] = {
        {"C by scan code", {input(0, 0x2E, 8), input(0, 0x2E, 10)}, {{true, 54}, {false, 54}}},
        {"A by virtual-key code", {input('A', 0, 1), input('A', 0, 2)}, {{true, 38}, {false, 38}}},
        {"right Ctrl after E0",
         {input(0, 0xE01D, 8), input(0, 0xE01D, 10)},
         {{true, 105}, {false, 105}}},
        {"F24", {input(0x87, 0, 1), input(0x87, 0, 2)}, {{true, 202}, {false, 202}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XTestKeyInjector keys({}, sink);
        ASSERT_TRUE(keys.isAvailable()) << keys.failure();
        for (const KeyboardInput& e : c.events) {
            keys.sendInput(e);
        }
        keys.flush();
        EXPECT_EQ(window.keys(c.expected.size()), c.expected);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(XTestKeyInjectorTest, NothingGoesOutBeforeTheFlush) {
    XTestKeyInjector keys({}, sink);
    keys.sendInput(input(0, 0x02, 8));
    EXPECT_TRUE(window.keys(1, 200).empty());
    keys.flush();
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{true, 10}}));
    // The X server keeps a key down until it is released, whichever test pressed it, so the tests
    // here that press a key also see to its release.
    keys.sendInput(input(0, 0x02, 10));
    keys.flush();
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{false, 10}}));
}

TEST_F(XTestKeyInjectorTest, TheKeyDownOfAPressThenReleaseGoesOutBeforeTheWait) {
    struct WatchingWaiter final : Waiter {
        // Called by KeyOutput between the key-down and the key-up. Looking at the window from
        // inside the wait shows what had gone out by then; a key-down still held in the buffer
        // would leave `seen` empty.
        void wait(std::uint32_t) override { seen = window->keys(1); }
        FocusedWindow* window = nullptr;
        std::vector<XKey> seen;
    } waiter;
    waiter.window = &window;
    XTestKeyInjector keys({}, sink);
    ShifterSettings settings;
    settings.PressMode = PressMode::PressThenRelease;
    KeyOutput output(settings, keys, waiter);
    output.pressScanKey(0x0B);
    // Scan code 0x0B is 11, which is X key code 19.
    EXPECT_EQ(waiter.seen, (std::vector<XKey>{{true, 19}}));
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{false, 19}}));
}

TEST_F(XTestKeyInjectorTest, SystemKeysAreNotSent) {
    XTestKeyInjector keys({}, sink);
    for (const KeyboardInput& e : {input(0, 0xE05E, 8), input(0x5F, 0, 1), input(0x5B, 0, 1)}) {
        // A refused key still counts as handled: the result is true, and the refusal shows only in
        // the sink, one report for each of the three keys.
        EXPECT_TRUE(keys.sendInput(e));
    }
    // Serves as a marker. Events arrive in the order sent, so if the key 1 is the first thing the
    // window gets, none of the keys before it went out.
    keys.sendInput(input(0, 0x02, 8));
    keys.flush();
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{true, 10}})) << "only the key 1";
    EXPECT_EQ(reports.size(), 3u);
    keys.sendInput(input(0, 0x02, 10));
    keys.flush();
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{false, 10}}));
}

// A program that pressed a key through XTest with its watchdog ends in one of these ways
// while the key is down.
struct WatchedEnd {
    const char* name;
    int killWith;        // sent by the test; 0: the program ends itself
    // Null when the test sends killWith from outside. A plain function pointer is enough, as the
    // lambdas in the table capture nothing.
    void (*ownEnd)(int); // how it ends itself, given the signal its release runs on
    friend std::ostream& operator<<(std::ostream& os, const WatchedEnd& e) { return os << e.name; }
};

class XTestWatchdogCases : public ::testing::TestWithParam<WatchedEnd> {};

// The child presses a key and ends without releasing it in the normal way; the parent owns the
// window and waits for the key-up. After SIGKILL no code of the child can run, and _exit() skips
// exit handlers and destructors, so there the release has to come from the watchdog process.
TEST_P(XTestWatchdogCases, TheKeyGoesUpWhenTheProgramEndsInGear) {
    const WatchedEnd& c = GetParam();
    FocusedWindow window;
    ASSERT_TRUE(window.ok());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork comes before the injector is made, so the child opens its own connection to the X
    // server instead of sharing one with the parent.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        XTestKeyInjector keys({}, {}, XTestKeyInjector::Watchdog::Fork);
        ShifterSettings settings;
        NullWaiter waiter;
        KeyOutput output(settings, keys, waiter);
        // Declared after `output`, which it points to, and kept alive until the child ends, so
        // that an abnormal end can still release the held key.
        const AbnormalEndRelease release(
            [](void* o) { static_cast<KeyOutput*>(o)->releaseHeldKeys(); }, &output);
        output.pressScanKey(0x0B); // the key 0, X key code 19
        output.flush();
        const char byte = keys.watchdogPid() > 0 ? 'w' : 'n';
        // Written only after the flush: the byte tells the parent that the key-down is out and the
        // child may be killed. It also carries whether a watchdog is running, which the parent
        // cannot see for itself.
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
        if (c.ownEnd != nullptr) {
            c.ownEnd(c.killWith);
        }
        ::pause();
        // Reached if a signal handler returns and pause() with it. The child must not go on into
        // the rest of the test program.
        std::_Exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(byte, 'w') << "no watchdog";
    // Takes the key-down out of the window's events before the kill, and shows that there is a
    // held key to release.
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{true, 19}}));
    if (c.ownEnd == nullptr) {
        ::kill(pid, c.killWith);
    }
    int status = 0;
    // Waits until the program itself is gone. How it ended is not checked, only that the key comes
    // up.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(window.releaseOf(19)) << "the key stayed down";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, XTestWatchdogCases,
    ::testing::Values(WatchedEnd{"Sigkill", SIGKILL, nullptr},
                      // The release runs in the handler, and hands the key-up to the watchdog.
                      WatchedEnd{"Sigsegv", SIGSEGV, nullptr},
                      WatchedEnd{"Exit", 0, [](int) { std::exit(1); }},
                      WatchedEnd{"ExitWithoutExitHandlers", 0, [](int) { ::_exit(1); }}),
    [](const ::testing::TestParamInfo<WatchedEnd>& p) { return std::string(p.param.name); });

std::string readProcFile(int pid, const char* name) {
    // An unreadable file gives an empty string. The iterators copy the bytes as they are, which
    // keeps the zero bytes that end the arguments in cmdline.
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A kill by the program's name (pkill NAME, pkill -f NAME, killall NAME) looks at the process
// name and the command line: the watchdog's are its own name alone, from the moment the
// program has it.
TEST(XTestWatchdogTest, ItGoesByItsOwnNameAlone) {
    XTestKeyInjector keys({}, {}, XTestKeyInjector::Watchdog::Fork);
    const int pid = keys.watchdogPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(readProcFile(pid, "comm"), std::string(XTestWatchdog::kProcessName) + "\n");
    // The zero byte is added as a char, so it counts in the comparison: the command line has to be
    // this one argument and nothing more.
    EXPECT_EQ(readProcFile(pid, "cmdline"), std::string(XTestWatchdog::kProcessName) + '\0');
}

// Killed on its own, the watchdog is missed: the user is told that a kill of the program
// would now leave its keys down, and the keys still go out.
TEST_F(XTestKeyInjectorTest, AWatchdogKilledOnItsOwnIsReported) {
    // Declared before the injector, whose sink refers to it, so it is destroyed after it.
    std::vector<KeyOutputTrouble> told;
    XTestKeyInjector keys(
        {}, [&](const KeyOutputTrouble& t) { told.push_back(t); },
        XTestKeyInjector::Watchdog::Fork);
    const int pid = keys.watchdogPid();
    ASSERT_GT(pid, 0);
    const int fd = keys.watchdogEndFd();
    ASSERT_GE(fd, 0);
    pollfd end{fd, POLLIN, 0};
    // A timeout of 0 only looks: the descriptor must not be ready while the watchdog lives. An
    // event loop can therefore wait on it and call checkWatchdog() when it becomes ready.
    EXPECT_EQ(::poll(&end, 1, 0), 0);
    EXPECT_FALSE(keys.checkWatchdog());
    EXPECT_TRUE(told.empty());

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Waits up to ten seconds, but returns as soon as the descriptor shows the end.
    EXPECT_EQ(::poll(&end, 1, 10000), 1) << "its end does not show";
    // True only for the call that finds the watchdog ended. That call reports it, reaps the
    // process and resets both the pid and the descriptor to -1, so the later call returns false
    // and adds no second report.
    EXPECT_TRUE(keys.checkWatchdog());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, KeyOutputTrouble::Kind::GuardEnded);
    EXPECT_EQ(keyOutputTroubleLine(told[0]), keyGuardEndedLine());
    EXPECT_EQ(keyOutputTroubleText(told[0]), keyGuardEndedText("tlv-keyguard"));
    EXPECT_EQ(keys.watchdogPid(), -1);
    EXPECT_EQ(keys.watchdogEndFd(), -1);
    EXPECT_FALSE(keys.checkWatchdog());
    EXPECT_EQ(told.size(), 1u);
    // Reaped, not left as a zombie.
    EXPECT_NE(::waitpid(pid, nullptr, WNOHANG), pid);

    keys.sendInput(input(0, 0x02, 8));
    keys.flush();
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{true, 10}}));
    // No flush follows: unlike a key-down, the release has to reach the window without one.
    keys.sendInput(input(0, 0x02, 10));
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{false, 10}}));
}

// Two failures with different texts: a server that answers but lacks the extension, and a display
// where no server can be reached.
TEST(XTestServerTest, AServerWithoutXTestIsRefused) {
    const char* name = std::getenv("TRELVANE_NO_XTEST_DISPLAY");
    ASSERT_NE(name, nullptr) << "run under with-xvfb.sh";
    XTestKeyInjector keys(name, [](const KeyOutputTrouble&) {});
    EXPECT_FALSE(keys.isAvailable());
    EXPECT_EQ(keys.failure(), "the X server has no XTEST extension");
    XTestKeyInjector none(":9999", [](const KeyOutputTrouble&) {});
    EXPECT_FALSE(none.isAvailable());
    EXPECT_EQ(none.failure(), "no X server");
}

KeyOutputSystem withoutUinput(const std::string& display) {
    KeyOutputSystem system;
    system.openUinput = [] {
        // Set inside the function, since the caller reads errno after the -1; ENOENT is what
        // becomes NotLoaded in the trouble.
        errno = ENOENT;
        return -1;
    };
    system.display = display;
    return system;
}

TEST(XTestFactoryTest, WithoutUinputKeysGoThroughXTest) {
    LinuxKeyOutput out = makeLinuxKeyInjector({}, withoutUinput({}));
    EXPECT_EQ(out.kind, LinuxKeyOutput::Kind::XTest);
    ASSERT_NE(out.injector, nullptr);
    EXPECT_TRUE(out.injector->isAvailable());
    // The trouble is kept although the keys work: it says why uinput was passed over, and the
    // notice is built from it.
    EXPECT_EQ(out.trouble, (DeviceTrouble{DeviceTrouble::Kind::NotLoaded, ENOENT, {}}));
    const KeyOutputNotice notice = keyOutputNotice(out.kind, out.trouble);
    EXPECT_EQ(notice.status,
              "Key output: /dev/uinput does not exist (the uinput module is not loaded); keys "
              "go out through the X server (XTest) instead and reach X11 programs only. To fix "
              "it: run sudo modprobe uinput (the trelvane package loads the module at every "
              "start-up), then start Trelvane again.\n"
              "按键输出：/dev/uinput不存在（uinput模块未加载），按键改经X服务器（XTest）发送，"
              "只有X11程序能收到。解决方法：运行 sudo modprobe uinput（trelvane软件包会在每次"
              "开机时加载该模块），然后重新启动Trelvane。");
    EXPECT_EQ(notice.statusLine,
              "Keys: X11 only (XTest) — details / 按键：仅限 X11（XTest）— 详情");
    EXPECT_EQ(notice.message, "") << "keys still go out: no message box";
}

TEST(XTestFactoryTest, AServerWithoutXTestIsNoKeyOutput) {
    LinuxKeyOutput out =
        makeLinuxKeyInjector({}, withoutUinput(std::getenv("TRELVANE_NO_XTEST_DISPLAY")));
    EXPECT_EQ(out.kind, LinuxKeyOutput::Kind::Null);
    // With neither uinput nor XTEST no key can go out, so here the notice must have a message,
    // which the XTest fallback above leaves empty.
    EXPECT_FALSE(keyOutputNotice(out.kind, out.trouble).message.empty());
}

} // namespace
} // namespace trelvane
