/*
 * Drives UinputShifterDevice through a pipe in place of /dev/uinput and a control object that
 * turns set-up requests into text. The fixture's make() passes both in through
 * UinputShifterSystem; neither is used until the device's open() runs. From then on the requests
 * land in the shared log, and the input events come out of the pipe's read end through written().
 * The tests compare both with expected text, so the order of requests and events is checked along
 * with their content. The log is shared by reference and must outlive the device, which holds
 * because devices are locals of the test bodies.
 */
#include "platform/linux/UinputShifterDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace trelvane {
namespace {

// Every set-up request, in order, as text; the one named fails with its errno.
struct RequestLog {
    std::vector<std::string> calls;
    // Set by the fixture on each successful open, so that destroy() can ask the pipe how much is
    // still unread.
    int readEnd = -1;
    // Stays -1 until a destroy request comes, which tells "not destroyed" from "destroyed with
    // nothing pending", 0.
    int bytesWrittenBeforeDestroy = -1;
    // Compared with the bare request name, without arguments: "UI_SET_KEYBIT" fails on the first
    // of the eight keys, whichever code it has.
    std::string failing;
    // Handed back as the result of the request itself: a control answers 0 or the errno value, not
    // -1 with errno set.
    int failWith = 0;
};

class RecordingControl final : public UinputControl {
public:
    explicit RecordingControl(RequestLog& log) : m_log(log) {}
    int setEventBit(int, int type) override {
        return note("UI_SET_EVBIT " + std::to_string(type), "UI_SET_EVBIT");
    }
    // Key codes are logged in hex with a 0x prefix; NoButtonOfAGamepadAndNoKeyOfAKeyboard parses
    // them back out of this text.
    int setKeyBit(int, int key) override {
        return note("UI_SET_KEYBIT " + hex(key), "UI_SET_KEYBIT");
    }
    int setAbsBit(int, int axis) override {
        return note("UI_SET_ABSBIT " + std::to_string(axis), "UI_SET_ABSBIT");
    }
    int setupAxis(int, const uinput_abs_setup& a) override {
        return note("UI_ABS_SETUP " + std::to_string(a.code) + " " +
                        std::to_string(a.absinfo.minimum) + ".." +
                        std::to_string(a.absinfo.maximum) + " at " +
                        std::to_string(a.absinfo.value) + " fuzz " +
                        std::to_string(a.absinfo.fuzz) + " flat " + std::to_string(a.absinfo.flat),
                    "UI_ABS_SETUP");
    }
    int setup(int, const uinput_setup& s) override {
        return note("UI_DEV_SETUP \"" + std::string(s.name) + "\" bus " +
                        std::to_string(s.id.bustype) + " vendor " + hex(s.id.vendor) + " product " +
                        hex(s.id.product) + " version " + std::to_string(s.id.version) +
                        " effects " + std::to_string(s.ff_effects_max),
                    "UI_DEV_SETUP");
    }
    int create(int) override { return note("UI_DEV_CREATE", "UI_DEV_CREATE"); }
    // Counts the bytes still in the pipe at the moment of destruction. Key-up events written just
    // before would show here, provided the test emptied the pipe with written() first.
    int destroy(int) override {
        int pending = 0;
        ioctl(m_log.readEnd, FIONREAD, &pending);
        m_log.bytesWrittenBeforeDestroy = pending;
        return note("UI_DEV_DESTROY", "UI_DEV_DESTROY");
    }

private:
    static std::string hex(int value) {
        // Room enough: "0x", at most eight digits of a 32-bit value and the terminator make 11
        // characters.
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
        return text;
    }
    int note(const std::string& call, const char* request) {
        // Logged before the result is chosen, so a failing request is counted too; the callsMade
        // numbers below rely on it.
        m_log.calls.push_back(call);
        return m_log.failing == request ? m_log.failWith : 0;
    }
    RequestLog& m_log;
};

// The requests that make the device, in order.
const std::vector<std::string> kMaking = {
    "UI_SET_EVBIT 1",
    "UI_SET_KEYBIT 0x120",
    "UI_SET_KEYBIT 0x121",
    "UI_SET_KEYBIT 0x122",
    "UI_SET_KEYBIT 0x123",
    "UI_SET_KEYBIT 0x124",
    "UI_SET_KEYBIT 0x125",
    "UI_SET_KEYBIT 0x126",
    "UI_SET_KEYBIT 0x127",
    "UI_SET_EVBIT 3",
    "UI_SET_ABSBIT 0",
    "UI_ABS_SETUP 0 -32768..32767 at 0 fuzz 0 flat 0",
    "UI_SET_ABSBIT 1",
    "UI_ABS_SETUP 1 -32768..32767 at 0 fuzz 0 flat 0",
    "UI_DEV_SETUP \"Trelvane shifter\" bus 6 vendor 0x5452 product 0x5348 version 1 effects 0",
    "UI_DEV_CREATE",
};

// One event as written: EV_KEY with its code and value, or a SYN_REPORT ("SYN").
std::string describe(const input_event& e) {
    // A SYN_REPORT with a value other than 0 does not pass as "SYN": it falls through and comes
    // out as "OTHER 0x0 n", which matches no expectation.
    if (e.type == EV_SYN && e.code == SYN_REPORT && e.value == 0) {
        return "SYN";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s 0x%X %d", e.type == EV_KEY ? "KEY" : "OTHER", e.code,
                  e.value);
    return text;
}

class UinputShifterDeviceTest : public ::testing::Test {
protected:
    // Runs after the test body, when its local device is already destroyed. The read end therefore
    // stays open through the destructor, unless the test closed it itself.
    void TearDown() override { closeReadEnd(); }

    // A pipe stands in for /dev/uinput: each open() gets a new one, the test keeps its read
    // end. `openError` makes the open fail with that errno instead.
    std::unique_ptr<UinputShifterDevice> make() {
        UinputShifterSystem system;
        system.openUinput = [this] {
            // Counted before the error check, so failed attempts count as well.
            ++opens;
            if (openError != 0) {
                errno = openError;
                return -1;
            }
            // Drops the pipe of an earlier open, so that events left unread there cannot turn up
            // among those of the new device.
            closeReadEnd();
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) {
                return -1;
            }
            m_read = fds[0];
            // Without this, written() would block on an empty pipe while the device still holds
            // the write end. The flag is set on the read end alone; the device's writes are
            // unaffected.
            fcntl(m_read, F_SETFL, O_NONBLOCK);
            log.readEnd = m_read;
            // Only the number is kept. The device owns the descriptor and must close it; the tests
            // probe the number afterwards.
            writeEnd = fds[1];
            return fds[1];
        };
        system.makeControl = [this] { return std::make_unique<RecordingControl>(log); };
        return std::make_unique<UinputShifterDevice>(std::move(system));
    }

    void closeReadEnd() {
        // Resetting to -1 lets a test close the read end early and TearDown() call this again
        // without closing a descriptor number that has since been reused.
        if (m_read >= 0) {
            close(m_read);
            m_read = -1;
        }
    }

    // The events written since the last call; each event is written whole.
    std::vector<std::string> written() {
        std::vector<std::string> events;
        input_event e;
        ssize_t n;
        // Ends with -1 when the pipe is empty and the device is open, and with 0 once the write
        // end is closed. Reading one input_event at a time splits up events that lie together in
        // the pipe.
        while (m_read >= 0 && (n = read(m_read, &e, sizeof e)) > 0) {
            EXPECT_EQ(n, static_cast<ssize_t>(sizeof e));
            EXPECT_EQ(e.input_event_sec, 0) << "the time is left to the kernel";
            EXPECT_EQ(e.input_event_usec, 0);
            events.push_back(describe(e));
        }
        return events;
    }

    RequestLog log;
    int opens = 0;
    int openError = 0;
    int writeEnd = -1;
    int m_read = -1;
};

TEST_F(UinputShifterDeviceTest, OpenMakesAJoystickWithEightButtonsAndTwoCentredAxes) {
    auto device = make();
    EXPECT_TRUE(device->isAvailable());
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(opens, 0) << "nothing is made before open()";
    ASSERT_TRUE(device->open());
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(log.calls, kMaking);
    EXPECT_EQ(device->trouble(), DeviceTrouble{});
    EXPECT_TRUE(written().empty()) << "a new device has every button up";
    // The second open must succeed without making anything: the count of opens stays at 1.
    EXPECT_TRUE(device->open()) << "open while open";
    EXPECT_EQ(opens, 1);
}

TEST_F(UinputShifterDeviceTest, NoButtonOfAGamepadAndNoKeyOfAKeyboard) {
    auto device = make();
    ASSERT_TRUE(device->open());
    for (const std::string& call : log.calls) {
        if (call.rfind("UI_SET_KEYBIT ", 0) == 0) {
            // The prefix with its space is 14 characters long, and base 16 accepts the 0x:
            // "UI_SET_KEYBIT 0x120" gives 288. The codes 0x120 to 0x127 lie above BTN_MISC (0x100)
            // and below BTN_GAMEPAD (0x130).
            const int code = std::stoi(call.substr(14), nullptr, 16);
            EXPECT_GE(code, BTN_MISC) << "a keyboard key: " << call;
            EXPECT_FALSE(code >= BTN_GAMEPAD && code <= BTN_THUMBR) << "a gamepad button: " << call;
        }
    }
}

// Button n has the code 0x120 + n - 1, so button 3 is 0x122 and button 8 is 0x127. A release is
// written even when the button was never down, and a number outside 1 to 8 gives false and leaves
// nothing for the flush to report.
TEST_F(UinputShifterDeviceTest, EachButtonIsOneKeyEventAndFlushReportsThem) {
    const struct {
        const char* name;
        std::vector<std::pair<int, bool>> buttons; // each set, then one flush
        std::vector<bool> results;
        std::vector<std::string> written;
    } cases[] = {
        {"button 3 down", {{3, true}}, {true}, {"KEY 0x122 1", "SYN"}},
        {"button 3 up", {{3, false}}, {true}, {"KEY 0x122 0", "SYN"}},
        {"gear 1 up, reverse down, in one report",
         {{1, false}, {7, true}},
         {true, true},
         {"KEY 0x120 0", "KEY 0x126 1", "SYN"}},
        {"buttons 1 to 8",
         {{1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true}, {8, true}},
         std::vector<bool>(8, true),
         {"KEY 0x120 1", "KEY 0x121 1", "KEY 0x122 1", "KEY 0x123 1", "KEY 0x124 1", "KEY 0x125 1",
          "KEY 0x126 1", "KEY 0x127 1", "SYN"}},
        {"no button 0, 9 or -1", {{0, true}, {9, true}, {-1, false}}, {false, false, false}, {}},
        {"nothing set: the flush writes nothing", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device and pipe for each case, so no unreported button carries over from the one
        // before.
        auto device = make();
        ASSERT_TRUE(device->open());
        std::vector<bool> results;
        for (const auto& [button, down] : c.buttons) {
            results.push_back(device->setButton(button, down));
        }
        device->flush();
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(written(), c.written);
        device->flush();
        EXPECT_TRUE(written().empty()) << "a second flush reports nothing";
    }
}

TEST_F(UinputShifterDeviceTest, CloseDestroysTheDeviceAndWritesNothing) {
    auto device = make();
    ASSERT_TRUE(device->open());
    device->setButton(3, true);
    device->flush();
    // Also empties the pipe, so that the byte count taken in destroy() covers only what close()
    // itself writes.
    EXPECT_EQ(written(), (std::vector<std::string>{"KEY 0x122 1", "SYN"}));
    const int fd = writeEnd;
    device->close();
    EXPECT_FALSE(device->isOpen());
    // Destroying the device puts its buttons up for every reader: nothing is written for it.
    EXPECT_EQ(log.calls.back(), "UI_DEV_DESTROY");
    EXPECT_EQ(log.bytesWrittenBeforeDestroy, 0);
    EXPECT_TRUE(written().empty());
    // F_GETFD fails on a closed descriptor. The check comes before the device is opened again,
    // since a new pipe could be given the same number.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the uinput descriptor is closed";
    EXPECT_FALSE(device->setButton(3, false)) << "no device";
    // Flush and a second close on a closed device do nothing; the count below shows that the
    // destroy request is not repeated.
    device->flush();
    device->close();
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "UI_DEV_DESTROY"), 1);

    // Opened again: a new device, made the same way.
    log.calls.clear();
    ASSERT_TRUE(device->open());
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(log.calls, kMaking);
    EXPECT_TRUE(device->setButton(5, true));
    device->flush();
    EXPECT_EQ(written(), (std::vector<std::string>{"KEY 0x124 1", "SYN"}));
    const int second = writeEnd;
    device.reset();
    EXPECT_EQ(log.calls.back(), "UI_DEV_DESTROY") << "the destructor destroys an open device";
    EXPECT_EQ(fcntl(second, F_GETFD), -1);
}

// callsMade includes the request that fails. UI_SET_ABSBIT, for example, first comes after one
// event bit, eight keys and a second event bit, so it is the 11th. No destroy request may follow,
// as UI_DEV_CREATE has not succeeded in any of these cases.
TEST_F(UinputShifterDeviceTest, ADeviceThatCannotBeMadeSaysWhyAndSendsNothing) {
    using Kind = DeviceTrouble::Kind;
    const struct {
        const char* name;
        int openError;
        const char* request;
        int requestError;
        DeviceTrouble trouble;
        std::size_t callsMade;
    } cases[] = {
        {"no permission", EACCES, "", 0, {Kind::NoAccess, EACCES, "/dev/uinput"}, 0},
        {"not permitted", EPERM, "", 0, {Kind::NoAccess, EPERM, "/dev/uinput"}, 0},
        {"no module", ENOENT, "", 0, {Kind::NotLoaded, ENOENT, "/dev/uinput"}, 0},
        {"no device behind the node", ENODEV, "", 0, {Kind::NotLoaded, ENODEV, "/dev/uinput"}, 0},
        {"busy", EBUSY, "", 0, {Kind::Failed, EBUSY, "/dev/uinput"}, 0},
        {"UI_SET_EVBIT", 0, "UI_SET_EVBIT", EINVAL, {Kind::Failed, EINVAL, "/dev/uinput"}, 1},
        {"UI_SET_KEYBIT", 0, "UI_SET_KEYBIT", EINVAL, {Kind::Failed, EINVAL, "/dev/uinput"}, 2},
        {"UI_SET_ABSBIT", 0, "UI_SET_ABSBIT", EINVAL, {Kind::Failed, EINVAL, "/dev/uinput"}, 11},
        {"UI_ABS_SETUP", 0, "UI_ABS_SETUP", ENOTTY, {Kind::Failed, ENOTTY, "/dev/uinput"}, 12},
        {"UI_DEV_SETUP", 0, "UI_DEV_SETUP", ENOTTY, {Kind::Failed, ENOTTY, "/dev/uinput"}, 15},
        {"UI_DEV_CREATE", 0, "UI_DEV_CREATE", ENOMEM, {Kind::Failed, ENOMEM, "/dev/uinput"}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole log is replaced, so the failure has to be set after this line.
        log = RequestLog{};
        openError = c.openError;
        log.failing = c.request;
        log.failWith = c.requestError;
        auto device = make();
        // Tells below whether open() got as far as a descriptor: it stays -1 when opening itself
        // failed, and there is then nothing to check for closing.
        writeEnd = -1;
        EXPECT_FALSE(device->open());
        EXPECT_FALSE(device->isOpen());
        EXPECT_EQ(device->trouble(), c.trouble);
        EXPECT_EQ(log.calls.size(), c.callsMade) << "no request after the failed one";
        EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "UI_DEV_DESTROY"), 0);
        if (writeEnd >= 0) {
            EXPECT_EQ(fcntl(writeEnd, F_GETFD), -1) << "the uinput descriptor is closed";
        }
        EXPECT_FALSE(device->setButton(3, true));
        device->flush();
        EXPECT_TRUE(written().empty());

        // Once the system lets it, the device is made and the trouble is gone.
        openError = 0;
        log.failing.clear();
        // The same object is used again: a failed open must leave it able to try afresh, and
        // success must clear the old trouble.
        ASSERT_TRUE(device->open());
        EXPECT_EQ(device->trouble(), DeviceTrouble{});
    }
}

TEST_F(UinputShifterDeviceTest, AFailedWriteFailsTheButtonAndIsTheTrouble) {
    auto device = make();
    ASSERT_TRUE(device->open());
    // With no reader left, a write to the pipe raises SIGPIPE and fails with EPIPE. The signal is
    // ignored below, as its default action would end the test program.
    closeReadEnd();
    auto* previous = std::signal(SIGPIPE, SIG_IGN);
    // A marker value that a pipe write does not produce, so any change to errno shows. It is read
    // back right after setButton(), before other calls can touch it.
    errno = EDOM;
    const bool sent = device->setButton(3, true);
    const int errnoAfter = errno;
    device->flush();
    std::signal(SIGPIPE, previous);
    EXPECT_FALSE(sent);
    EXPECT_EQ(errnoAfter, EDOM) << "errno is left as it was, as a signal handler must";
    EXPECT_EQ(device->trouble(),
              (DeviceTrouble{DeviceTrouble::Kind::Failed, EPIPE, "/dev/uinput"}));
}

// Whether the machine has uinput is open()'s to find out, each time: a machine without it
// still gets this device, which then says what is missing.
TEST_F(UinputShifterDeviceTest, AvailableOnEveryMachineAndOpenSaysWhenUinputIsMissing) {
    openError = ENOENT;
    auto device = make();
    EXPECT_TRUE(device->isAvailable());
    EXPECT_EQ(opens, 0) << "nothing is asked of the system before open()";
    EXPECT_FALSE(device->open());
    EXPECT_EQ(device->trouble().kind, DeviceTrouble::Kind::NotLoaded);
    EXPECT_TRUE(device->isAvailable());
}

// Crash handlers put the buttons up from inside a signal handler.
UinputShifterDevice* g_handlerDevice = nullptr;
void releaseButton3(int) {
    g_handlerDevice->setButton(3, false);
    g_handlerDevice->flush();
}

TEST_F(UinputShifterDeviceTest, ASignalHandlerPutsAButtonUp) {
    auto device = make();
    ASSERT_TRUE(device->open());
    device->setButton(3, true);
    device->flush();
    g_handlerDevice = device.get();
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = releaseButton3;
    sigaction(SIGUSR1, &action, &previous);
    // raise() returns only after the handler has run, so the release is already in the pipe when
    // written() reads it.
    raise(SIGUSR1);
    // The former handler is put back before the pointer is cleared, so that the handler cannot run
    // with a null device.
    sigaction(SIGUSR1, &previous, nullptr);
    g_handlerDevice = nullptr;
    EXPECT_EQ(written(), (std::vector<std::string>{"KEY 0x122 1", "SYN", "KEY 0x122 0", "SYN"}));
}

} // namespace
} // namespace trelvane
