// The release program `trelvane` end to end on a real kernel: its window under Xvfb, a
// joystick made with uinput, and its keys read with evdev from "Trelvane virtual keyboard".
// Each run starts the program on a folder with the profile and key file of tests/data
// (device id 0, press and hold, DirectX mode: gear 3 sends scan code 8, KEY_7). The program
// is preloaded with HoldUinput, so that the reader is open before its first key and reads
// its last keys before the device goes. Runs as root inside the virtual machine, under
// with-xvfb.sh. The KernelWindowShifter tests choose the shifter device's buttons as the output
// and read them from "Trelvane shifter".
#include "platform/linux/UinputKeyInjector.h"
#include "platform/linux/UinputShifterDevice.h"
#include "tests/vm/InputDevices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would replace names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace trelvane {
namespace {

using vm::EvdevReader;
using vm::KeyEvent;
using vm::Milliseconds;
namespace fs = std::filesystem;

// Emulated, the window takes about a minute to show.
constexpr Milliseconds kStart{240000};
constexpr Milliseconds kKey{60000};
// How long the stick rests in each place on the way into a gear, so that the window's
// timer reads it there however slowly the emulated machine runs.
constexpr Milliseconds kDwell{2500};
constexpr const char* kTitle = "Trelvane beta1";
constexpr const char* kShifter = UinputShifterDevice::kDeviceName;

struct Place {
    int x, y;
};
constexpr Place kNeutral{32767, 32767};
constexpr Place kGap{32767, 20000};
constexpr Place kGear3{30000, 2000};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string describe(const std::vector<KeyEvent>& events) {
    std::ostringstream os;
    for (const KeyEvent& e : events) {
        if (e.key != EvdevReader::kSync) {
            os << '[' << e << "] ";
        }
    }
    return os.str();
}

bool hasKey(const std::vector<KeyEvent>& events, std::uint16_t key) {
    for (const KeyEvent& e : events) {
        if (e.key == key) {
            return true;
        }
    }
    return false;
}

// The X server of with-xvfb.sh, to find the program's window and close it as a window
// manager does.
class XServer {
public:
    XServer() : m_display(XOpenDisplay(nullptr)) {}
    ~XServer() {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    bool ok() const { return m_display != nullptr; }

    // A mapped top-level window of this name, or 0.
    Window find(const char* name) {
        Window root = DefaultRootWindow(m_display);
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(m_display, root, &root, &parent, &children, &count) == 0) {
            return 0;
        }
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* title = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(m_display, children[i], &title) != 0 && title != nullptr) {
                if (std::string(title) == name &&
                    XGetWindowAttributes(m_display, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
                XFree(title);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    // WM_PROTOCOLS with WM_DELETE_WINDOW, as a window manager sends when the user closes.
    bool close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        const int sent = XSendEvent(m_display, window, False, NoEventMask, &event);
        XSync(m_display, False);
        return sent != 0;
    }

private:
    Display* m_display;
};

// One run of the program with its stick, its folder and its virtual keyboard's reader.
class ProgramRun {
public:
    ProgramRun() : m_stick("Trelvane test stick", -32768, 32767) {}
    ~ProgramRun() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_goWrite, m_momentRead}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // Starts the program and waits for its virtual keyboard and its window. `profileLines`
    // go at the end of the profile, over the settings of tests/data.
    void start(const std::string& profileLines = "") {
        ASSERT_TRUE(m_stick.plugged()) << m_stick.error();
        move(kNeutral);
        ASSERT_TRUE(vm::eventDevicesNamed(UinputKeyInjector::kDeviceName).empty())
            << "a virtual keyboard is left over";
        ASSERT_TRUE(vm::eventDevicesNamed(kShifter).empty()) << "a shifter device is left over";
        char folder[] = "/tmp/trelvane-vm-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const fs::path data = TRELVANE_TEST_DATA_DIR;
        fs::copy_file(data / "default.cfg", m_folder / "default.cfg");
        fs::copy_file(data / "key.cfg", m_folder / "key.cfg");
        if (!profileLines.empty()) {
            std::ofstream(m_folder / "default.cfg", std::ios::binary | std::ios::app)
                << profileLines;
        }

        int go[2];
        int moment[2];
        ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(moment, O_CLOEXEC), 0);
        m_goWrite = go[1];
        m_momentRead = moment[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (m_folder / "out.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (m_folder / "err.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, go[0], 20);
        posix_spawn_file_actions_adddup2(&actions, moment[1], 21);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        env.emplace_back("LD_PRELOAD=" TRELVANE_HOLD_UINPUT);
        env.emplace_back("TRELVANE_VM_HOLD_FDS=20,21");
        env.emplace_back("QT_QPA_PLATFORM=xcb");
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string program = TRELVANE_PROGRAM;
        std::string option = "--folder";
        std::string where = m_folder.string();
        char* argv[] = {program.data(), option.data(), where.data(), nullptr};
        // A process group of its own, as a shell with job control starts a program: the
        // terminal's signals (Ctrl+Z) go to it, and the kernel lets them stop it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned =
            posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv, envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(go[0]);
        close(moment[1]);
        ASSERT_EQ(spawned, 0) << program;

        ASSERT_EQ(waitForMoment(kStart), 'c') << "the program made no virtual keyboard" << logs();
        const std::string node =
            vm::waitForEventDevice(UinputKeyInjector::kDeviceName, Milliseconds(10000));
        ASSERT_FALSE(node.empty());
        m_keys = std::make_unique<EvdevReader>(node);
        ASSERT_TRUE(m_keys->isOpen());
        letGo();

        XServer x;
        ASSERT_TRUE(x.ok()) << "no X server at $DISPLAY";
        ASSERT_TRUE(vm::waitFor([&] { return x.find(kTitle) != 0 || !running(); }, kStart));
        ASSERT_TRUE(running()) << "the program ended" << logs();
        ASSERT_NE(x.find(kTitle), 0u) << "no window named " << kTitle << logs();
        // The window's timer runs from here on.
        std::this_thread::sleep_for(kDwell);
    }

    // Moves the stick to a place on the 0 to 65535 scale.
    void move(Place p) { m_stick.move(p.x - 32768, p.y - 32768); }
    void rest(Place p) {
        move(p);
        std::this_thread::sleep_for(kDwell);
    }
    // Reads the shifter device the program has made (the output choice has buttons).
    void openShifter() {
        const std::string node = vm::waitForEventDevice(kShifter, kKey);
        ASSERT_FALSE(node.empty()) << "the program made no shifter device" << logs();
        m_buttons = std::make_unique<EvdevReader>(node);
        ASSERT_TRUE(m_buttons->isOpen()) << node;
    }
    // Neutral, the gap, gear 3, with what came before read away.
    void moveIntoGear3() {
        rest(kNeutral);
        m_keys->read(1000, Milliseconds(0));
        if (m_buttons) {
            m_buttons->read(1000, Milliseconds(0));
        }
        rest(kGap);
        move(kGear3);
    }
    // Neutral, the gap, gear 3: key 7 goes down, and no other key from the gap on.
    void shiftIntoGear3() {
        moveIntoGear3();
        ASSERT_TRUE(m_keys->waitFor({KEY_7, 1}, kKey))
            << "no KEY_7 down in gear 3; read: " << describe(m_keys->skipped()) << logs();
        EXPECT_EQ(describe(m_keys->skipped()), "") << "keys in the gap or before KEY_7";
    }

    EvdevReader& keys() { return *m_keys; }
    EvdevReader& buttons() { return *m_buttons; }
    vm::UinputStick& stick() { return m_stick; }
    pid_t pid() const { return m_pid; }

    bool running() {
        if (m_pid <= 0) {
            return false;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            m_pid = -1;
            return false;
        }
        return true;
    }
    // Whether the program is stopped (by a stop signal), as /proc shows it.
    bool stopped() const {
        const std::string stat = readFile("/proc/" + std::to_string(m_pid) + "/stat");
        const std::size_t name = stat.rfind(") ");
        return m_pid > 0 && name != std::string::npos && stat.compare(name + 2, 1, "T") == 0;
    }
    // Waits for the program to end; its wait status, or -1 when it did not end in time.
    int waitForExit(Milliseconds timeout) {
        vm::waitFor([&] { return !running(); }, timeout);
        return m_pid > 0 ? -1 : m_status;
    }

    // The moment HoldUinput announces ('c' or 'd'), or 0 when none came in time.
    char waitForMoment(Milliseconds timeout) {
        pollfd p{m_momentRead, POLLIN, 0};
        char moment = 0;
        if (poll(&p, 1, static_cast<int>(timeout.count())) == 1 &&
            read(m_momentRead, &moment, 1) == 1) {
            return moment;
        }
        return 0;
    }
    void letGo() {
        const char go = 'g';
        (void)!write(m_goWrite, &go, 1);
    }

    std::string logs() const {
        return "\nstandard error of the program:\n" + readFile(m_folder / "err.log");
    }

private:
    vm::UinputStick m_stick;
    fs::path m_folder;
    pid_t m_pid = -1;
    int m_status = 0;
    int m_goWrite = -1;
    int m_momentRead = -1;
    std::unique_ptr<EvdevReader> m_keys;
    std::unique_ptr<EvdevReader> m_buttons;
};

// One program run for the tests of this suite, in their order: start-up, shifting,
// unplugging the stick, Ctrl+Z, closing the window.
class KernelWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_run = new ProgramRun(); }
    static void TearDownTestSuite() {
        delete s_run;
        s_run = nullptr;
    }
    void SetUp() override {
        if (!s_started) {
            s_started = true;
            s_run->start();
        }
        ASSERT_TRUE(s_run->running()) << "the program is not running" << s_run->logs();
    }
    static ProgramRun* s_run;
    static bool s_started;
};
ProgramRun* KernelWindowTest::s_run = nullptr;
bool KernelWindowTest::s_started = false;

TEST_F(KernelWindowTest, StartingSendsNoTab) {
    const auto early = s_run->keys().read(1000, Milliseconds(500));
    EXPECT_FALSE(hasKey(s_run->keys().history(), KEY_TAB))
        << "keys at start-up: " << describe(s_run->keys().history());
    EXPECT_TRUE(s_run->keys().keysDownNow().empty());
}

TEST_F(KernelWindowTest, Gear3PressesKey7AndNeutralReleasesIt) {
    ASSERT_NO_FATAL_FAILURE(s_run->shiftIntoGear3());
    EXPECT_EQ(s_run->keys().keysDownNow(), std::vector<std::uint16_t>{KEY_7});
    s_run->rest(kGap);
    s_run->move(kNeutral);
    EXPECT_TRUE(s_run->keys().waitFor({KEY_7, 0}, kKey)) << "KEY_7 stayed down in neutral";
    EXPECT_EQ(describe(s_run->keys().skipped()), "") << "other keys on the way back";
    EXPECT_TRUE(s_run->keys().keysDownNow().empty());
}

TEST_F(KernelWindowTest, UnpluggingTheStickInGearReleasesTheKey) {
    ASSERT_NO_FATAL_FAILURE(s_run->shiftIntoGear3());
    s_run->stick().unplug();
    EXPECT_TRUE(s_run->keys().waitFor({KEY_7, 0}, kKey)) << "KEY_7 stayed down after unplugging";
    EXPECT_TRUE(s_run->keys().keysDownNow().empty());
    // The stick comes back in neutral for the next test.
    s_run->move(kNeutral);
    ASSERT_TRUE(s_run->stick().plug()) << s_run->stick().error();
}

// Ctrl+Z in gear (SIGTSTP to the program's process group, as the terminal sends it): the key
// goes up on the virtual keyboard before the program stops, since every program reading the
// kernel's keyboard would see it held all the while. SIGCONT lets it go on, and the stick still
// in gear 3, its next tick presses the key again.
TEST_F(KernelWindowTest, CtrlZInGearReleasesTheKeyAndSigcontPressesItAgain) {
    ASSERT_NO_FATAL_FAILURE(s_run->shiftIntoGear3());
    ASSERT_EQ(kill(-s_run->pid(), SIGTSTP), 0);
    EXPECT_TRUE(s_run->keys().waitFor({KEY_7, 0}, kKey))
        << "KEY_7 stayed down; read: " << describe(s_run->keys().skipped()) << s_run->logs();
    EXPECT_TRUE(vm::waitFor([&] { return s_run->stopped(); }, kKey)) << "the program did not stop";
    EXPECT_TRUE(s_run->keys().keysDownNow().empty());
    ASSERT_EQ(kill(-s_run->pid(), SIGCONT), 0);
    EXPECT_TRUE(vm::waitFor([&] { return !s_run->stopped(); }, kKey)) << "still stopped";
    // This needs the gear state machine to stay where it was through a release the program
    // makes on its own, and to press the gear the stick holds again at the next tick.
    EXPECT_TRUE(s_run->keys().waitFor({KEY_7, 1}, kKey))
        << "KEY_7 was not pressed again after SIGCONT; read: " << describe(s_run->keys().skipped());
    // Back in neutral for the next test.
    s_run->rest(kGap);
    s_run->move(kNeutral);
    EXPECT_TRUE(vm::waitFor([&] { return s_run->keys().keysDownNow().empty(); }, kKey))
        << "a key stayed down in neutral";
}

TEST_F(KernelWindowTest, ClosingTheWindowInGearReleasesTheKey) {
    ASSERT_NO_FATAL_FAILURE(s_run->shiftIntoGear3());
    XServer x;
    ASSERT_TRUE(x.ok());
    const Window window = x.find(kTitle);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(x.close(window));
    // HoldUinput stops the program before the device goes: what the reader has by then is
    // all that will come.
    EXPECT_EQ(s_run->waitForMoment(kKey), 'd') << "the virtual keyboard was not destroyed";
    s_run->keys().read(1000, Milliseconds(500));
    const auto down = s_run->keys().keysDownNow();
    s_run->letGo();
    EXPECT_TRUE(down.empty()) << "down when the device goes: " << down.size() << " keys";
    EXPECT_TRUE(s_run->keys().downAsRead().empty())
        << "KEY_7 went down and never up: " << describe(s_run->keys().history());
    const int status = s_run->waitForExit(kKey);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(vm::waitUntilNoEventDevice(UinputKeyInjector::kDeviceName, kKey));
}

TEST(KernelWindowKillTest, SigkillInGearLeavesNoKeyDown) {
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.shiftIntoGear3());
    ASSERT_EQ(kill(run.pid(), SIGKILL), 0);
    const int status = run.waitForExit(kKey);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
    // The kernel removes the device with the process and releases its keys for every
    // handler that stays; an evdev reader is told the device has gone.
    EXPECT_TRUE(run.keys().waitUntilGone(kKey)) << "the virtual keyboard outlived the program";
    EXPECT_TRUE(vm::waitUntilNoEventDevice(UinputKeyInjector::kDeviceName, kKey))
        << "a virtual keyboard is left behind";
}

// With the neutral key on, KEY_0 is down exactly while the stick is in neutral: it goes up as
// the stick leaves for the gap, and comes down again only back in neutral.
TEST(KernelWindowNeutralKeyTest, TheNeutralKeyIsDownOnlyWhileTheStickIsInNeutral) {
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.start("NGEAR=1\r\n"));
    ASSERT_TRUE(run.keys().waitFor({KEY_0, 1}, kKey))
        << "no KEY_0 down in neutral; read: " << describe(run.keys().history()) << run.logs();
    run.move(kGap);
    ASSERT_TRUE(run.keys().waitFor({KEY_0, 0}, kKey))
        << "KEY_0 stayed down in the gap; read: " << describe(run.keys().history());
    std::this_thread::sleep_for(kDwell);
    run.move(kGear3);
    ASSERT_TRUE(run.keys().waitFor({KEY_7, 1}, kKey))
        << "no KEY_7 down in gear 3; read: " << describe(run.keys().history());
    EXPECT_EQ(describe(run.keys().skipped()), "") << "keys between the gap and gear 3";
    EXPECT_EQ(run.keys().keysDownNow(), std::vector<std::uint16_t>{KEY_7});
    run.rest(kGap);
    run.move(kNeutral);
    EXPECT_TRUE(run.keys().waitFor({KEY_0, 1}, kKey))
        << "no KEY_0 down back in neutral; read: " << describe(run.keys().history());
    EXPECT_TRUE(run.keys().waitFor({KEY_7, 0}, kKey)) << "KEY_7 stayed down in neutral";
    EXPECT_EQ(run.keys().keysDownNow(), std::vector<std::uint16_t>{KEY_0});
}

// The shifter device's buttons as the output: one program run for the tests of this suite, in
// their order: shifting, unplugging the stick, SIGKILL.
class KernelWindowShifterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_run = new ProgramRun(); }
    static void TearDownTestSuite() {
        delete s_run;
        s_run = nullptr;
    }
    void SetUp() override {
        if (!s_started) {
            s_started = true;
            s_run->start("OUTPT=1\r\n");
            s_run->openShifter();
        }
        ASSERT_TRUE(s_run->running()) << "the program is not running" << s_run->logs();
        ASSERT_TRUE(s_run->buttons().isOpen());
    }
    // Neutral, the gap, gear 3: button 3 goes down, and nothing else from the gap on.
    static void shiftIntoGear3() {
        s_run->moveIntoGear3();
        ASSERT_TRUE(s_run->buttons().waitFor({BTN_THUMB2, 1}, kKey))
            << "no button 3 (BTN_THUMB2) down in gear 3; read: "
            << describe(s_run->buttons().skipped()) << s_run->logs();
        EXPECT_EQ(describe(s_run->buttons().skipped()), "") << "buttons in the gap or before";
        EXPECT_EQ(s_run->buttons().keysDownNow(), std::vector<std::uint16_t>{BTN_THUMB2});
    }
    static ProgramRun* s_run;
    static bool s_started;
};
ProgramRun* KernelWindowShifterTest::s_run = nullptr;
bool KernelWindowShifterTest::s_started = false;

TEST_F(KernelWindowShifterTest, Gear3PutsButton3DownAndNeutralPutsItUp) {
    ASSERT_NO_FATAL_FAILURE(shiftIntoGear3());
    s_run->rest(kGap);
    s_run->move(kNeutral);
    EXPECT_TRUE(s_run->buttons().waitFor({BTN_THUMB2, 0}, kKey))
        << "button 3 stayed down in neutral; read: " << describe(s_run->buttons().skipped());
    EXPECT_EQ(describe(s_run->buttons().skipped()), "") << "other buttons on the way back";
    EXPECT_TRUE(s_run->buttons().keysDownNow().empty());
    EXPECT_EQ(describe(s_run->keys().history()), "") << "keys with the output on buttons alone";
}

TEST_F(KernelWindowShifterTest, UnpluggingTheStickInGearPutsButton3Up) {
    ASSERT_NO_FATAL_FAILURE(shiftIntoGear3());
    s_run->stick().unplug();
    EXPECT_TRUE(s_run->buttons().waitFor({BTN_THUMB2, 0}, kKey))
        << "button 3 stayed down after unplugging; read: " << describe(s_run->buttons().skipped());
    EXPECT_TRUE(s_run->buttons().keysDownNow().empty());
    s_run->move(kNeutral);
    ASSERT_TRUE(s_run->stick().plug()) << s_run->stick().error();
}

TEST_F(KernelWindowShifterTest, SigkillInGearTakesTheDeviceAway) {
    ASSERT_NO_FATAL_FAILURE(shiftIntoGear3());
    ASSERT_EQ(kill(s_run->pid(), SIGKILL), 0);
    const int status = s_run->waitForExit(kKey);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
    EXPECT_TRUE(s_run->buttons().waitUntilGone(kKey)) << "the shifter device outlived the program";
    EXPECT_TRUE(vm::waitUntilNoEventDevice(kShifter, kKey)) << "a shifter device is left behind";
}

// Keys and buttons: KEY_7 and button 3 go down together in gear 3 and up together in neutral.
// The program reads device id 1, a stick plugged in after it made its shifter device: were the
// shifter in the program's own list of sticks it would hold id 1, and the stick would get 2.
TEST(KernelWindowShifterBothTest, Key7AndButton3GoDownTogetherOnTheStickAfterTheShifter) {
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.start("DEVID=1\r\nOUTPT=2\r\n"));
    ASSERT_NO_FATAL_FAILURE(run.openShifter());
    vm::UinputStick second("Trelvane test stick B", -32768, 32767);
    ASSERT_TRUE(second.plugged()) << second.error();
    auto rest = [&second](Place p) {
        second.move(p.x - 32768, p.y - 32768);
        std::this_thread::sleep_for(kDwell);
    };
    rest(kNeutral);
    run.keys().read(1000, Milliseconds(0));
    run.buttons().read(1000, Milliseconds(0));
    rest(kGap);
    second.move(kGear3.x - 32768, kGear3.y - 32768);
    ASSERT_TRUE(run.keys().waitFor({KEY_7, 1}, kKey))
        << "no KEY_7 down in gear 3 of the stick at device id 1; keys read: "
        << describe(run.keys().skipped()) << run.logs();
    ASSERT_TRUE(run.buttons().waitFor({BTN_THUMB2, 1}, kKey))
        << "no button 3 down in gear 3; read: " << describe(run.buttons().skipped());
    EXPECT_EQ(run.keys().keysDownNow(), std::vector<std::uint16_t>{KEY_7});
    EXPECT_EQ(run.buttons().keysDownNow(), std::vector<std::uint16_t>{BTN_THUMB2});

    rest(kGap);
    second.move(kNeutral.x - 32768, kNeutral.y - 32768);
    EXPECT_TRUE(run.keys().waitFor({KEY_7, 0}, kKey)) << "KEY_7 stayed down in neutral";
    EXPECT_TRUE(run.buttons().waitFor({BTN_THUMB2, 0}, kKey)) << "button 3 stayed down";
    EXPECT_TRUE(run.keys().keysDownNow().empty());
    EXPECT_TRUE(run.buttons().keysDownNow().empty());
}

} // namespace
} // namespace trelvane
