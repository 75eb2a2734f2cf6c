#include "platform/linux/UinputKeyInjector.h"

#include "engine/Module_sendInput.h"
#include "platform/linux/KeyCodes.h"
#include "platform/null/NullBackends.h"
#include "ui/KeyOutputTexts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace trelvane {
namespace {

// What the device set-up was asked, in order.
struct SetupLog {
    std::vector<std::string> calls;
    std::vector<int> keyBits;
    uinput_setup setup{};
    // Stays -1 until destroy() runs, so a 0 here proves both that the device was destroyed and
    // that nothing was waiting in the pipe at that moment.
    int bytesWrittenBeforeDestroy = -1;
    int readEnd = -1;
    // A request of this name fails with this errno.
    std::string failing;
    int failWith = 0;
};

class RecordingControl final : public UinputControl {
public:
    explicit RecordingControl(SetupLog& log) : m_log(log) {}
    int setEventBit(int, int type) override {
        return note("UI_SET_EVBIT " + std::to_string(type), "UI_SET_EVBIT");
    }
    // Key bits go to their own list and not to calls, so the expected call lists stay short; a
    // failing UI_SET_KEYBIT therefore leaves no entry in calls.
    int setKeyBit(int, int key) override {
        m_log.keyBits.push_back(key);
        return fails("UI_SET_KEYBIT");
    }
    int setAbsBit(int, int axis) override {
        return note("UI_SET_ABSBIT " + std::to_string(axis), "UI_SET_ABSBIT");
    }
    int setupAxis(int, const uinput_abs_setup& axis) override {
        return note("UI_ABS_SETUP " + std::to_string(axis.code), "UI_ABS_SETUP");
    }
    int setup(int, const uinput_setup& setup) override {
        m_log.setup = setup;
        return note("UI_DEV_SETUP", "UI_DEV_SETUP");
    }
    int create(int) override { return note("UI_DEV_CREATE", "UI_DEV_CREATE"); }
    int destroy(int) override {
        int pending = 0;
        // FIONREAD counts the bytes still unread in the pipe, so events a test has not yet drained
        // with written() would be counted too.
        ioctl(m_log.readEnd, FIONREAD, &pending);
        m_log.bytesWrittenBeforeDestroy = pending;
        return note("UI_DEV_DESTROY", "UI_DEV_DESTROY");
    }

private:
    int note(const std::string& call, const char* request) {
        // Logged before the result is decided, so a request that fails is still the last entry in
        // calls.
        m_log.calls.push_back(call);
        return fails(request);
    }
    // The errno itself is the return value, and 0 means success; the global errno is not set.
    int fails(const char* request) const { return m_log.failing == request ? m_log.failWith : 0; }
    SetupLog& m_log;
};

struct KeyChange {
    std::uint16_t key;
    int value;
    friend bool operator==(const KeyChange&, const KeyChange&) = default;
};

// Lets gtest print readable differences. Any value other than 0 prints as down, including an
// autorepeat value of 2.
std::ostream& operator<<(std::ostream& os, const KeyChange& k) {
    return os << "key " << k.key << (k.value ? " down" : " up");
}

// One call of the injector, as the key output makes it.
struct Call {
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    // Windows key event flags: 1 is the extended key, 2 is key-up, 8 says that the scan code
    // counts. So 10 is a scan code going up, and 11 is the same with the extended flag.
    std::uint32_t flags = 0;
};
Call scanDown(std::uint16_t s) {
    return {0, s, 8};
}
Call scanUp(std::uint16_t s) {
    return {0, s, 10};
}
Call vkDown(std::uint16_t v) {
    // The down carries the extended flag and vkUp() does not, so a pair of them also checks that
    // both reach the same key.
    return {v, 0, 1};
}
Call vkUp(std::uint16_t v) {
    return {v, 0, 2};
}
Call input(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
    return {vk, scan, flags};
}

class UinputKeyInjectorTest : public ::testing::Test {
protected:
    // A test's injector is a local and is gone by now, so its destroy request could still query
    // the open read end.
    void TearDown() override { closePipe(); }

    // A pipe stands in for the device: the injector takes its write end.
    void openPipe() {
        closePipe();
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        m_read = fds[0];
        m_write = fds[1];
        // Without this, written() would block on an empty pipe for as long as the injector holds
        // the write end open.
        fcntl(m_read, F_SETFL, O_NONBLOCK);
        // Assigned in place, because a RecordingControl keeps a reference to this object. It also
        // clears any failure set earlier.
        log = SetupLog{};
        log.readEnd = m_read;
        reports.clear();
        lines.clear();
    }
    void closePipe() {
        if (m_read >= 0) {
            close(m_read);
            m_read = -1;
        }
    }

    std::unique_ptr<UinputKeyInjector> make() {
        openPipe();
        return std::make_unique<UinputKeyInjector>(m_write, std::make_unique<RecordingControl>(log),
                                                   [this](const KeyOutputTrouble& t) {
                                                       reports.push_back(keyOutputTroubleText(t));
                                                       lines.push_back(keyOutputTroubleLine(t));
                                                   });
    }

    // The results of the calls, in order.
    static std::vector<bool> run(KeyInjector& keys, const std::vector<Call>& calls) {
        std::vector<bool> results;
        for (const Call& c : calls) {
            KeyboardInput in;
            in.wVk = c.vk;
            in.wScan = c.scan;
            in.dwFlags = c.flags;
            results.push_back(keys.sendInput(in));
        }
        return results;
    }

    // The events written since the last call; each key change must be one EV_KEY
    // followed by one EV_SYN, with the time left to the kernel.
    std::vector<KeyChange> written() {
        std::vector<KeyChange> changes;
        input_event pair[2];
        ssize_t n;
        // Ends with -1 when the pipe is empty, or with 0 once the injector has closed the write
        // end.
        while ((n = read(m_read, pair, sizeof pair)) > 0) {
            EXPECT_EQ(n, static_cast<ssize_t>(sizeof pair)) << "one write per key change";
            EXPECT_EQ(pair[0].type, EV_KEY);
            EXPECT_EQ(pair[1].type, EV_SYN);
            EXPECT_EQ(pair[1].code, SYN_REPORT);
            EXPECT_EQ(pair[1].value, 0);
            for (const input_event& e : pair) {
                EXPECT_EQ(e.input_event_sec, 0);
                EXPECT_EQ(e.input_event_usec, 0);
            }
            changes.push_back({pair[0].code, pair[0].value});
        }
        return changes;
    }

    SetupLog log;
    std::vector<std::string> reports;
    std::vector<std::string> lines;
    int m_read = -1;
    // Only the number is kept, to check later that the injector closed it; closing it here as well
    // could hit an unrelated descriptor that reused the number.
    int m_write = -1;
};

TEST_F(UinputKeyInjectorTest, MakesOneKeyboardWithTheKeysOfTheTablesButNoSystemKey) {
    auto keys = make();
    EXPECT_TRUE(keys->isAvailable());
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"UI_SET_EVBIT 1", "UI_DEV_SETUP", "UI_DEV_CREATE"}));
    std::vector<int> expected;
    for (std::uint16_t key : linuxKeysOfTables()) {
        if (key != KEY_POWER && key != KEY_SLEEP && key != KEY_WAKEUP && key != KEY_LEFTMETA &&
            key != KEY_RIGHTMETA) {
            expected.push_back(key);
        }
    }
    EXPECT_EQ(log.keyBits, expected);
    // The loop above skips only these five, so a difference of exactly five shows that none of
    // them is missing from the tables and the exclusion really tests something.
    EXPECT_EQ(expected.size() + 5, linuxKeysOfTables().size()) << "the tables have all five";
    EXPECT_STREQ(log.setup.name, "Trelvane virtual keyboard");
    EXPECT_EQ(log.setup.id.bustype, BUS_VIRTUAL);
    EXPECT_EQ(log.setup.ff_effects_max, 0u);
    EXPECT_TRUE(written().empty());

    // Both keys are left down on purpose, so that the reset below happens with keys held.
    run(*keys, {scanDown(0x2E), vkDown('A')});
    EXPECT_EQ(written(), (std::vector<KeyChange>{{KEY_C, 1}, {KEY_A, 1}}));
    keys.reset();
    // Destroying the device releases its keys for every reader; the injector writes nothing.
    EXPECT_EQ(log.calls.back(), "UI_DEV_DESTROY");
    EXPECT_EQ(log.bytesWrittenBeforeDestroy, 0);
    EXPECT_TRUE(written().empty());
    // F_GETFD fails on a descriptor that is not open.
    EXPECT_EQ(fcntl(m_write, F_GETFD), -1) << "the device descriptor is closed";
    EXPECT_TRUE(reports.empty());
}

TEST_F(UinputKeyInjectorTest, EachEventIsOneChangeOfItsKey) {
    const struct {
        const char* name;
        std::vector<Call> calls;
        std::vector<KeyChange> written;
        // Troubles expected, one per distinct code. In the case of codes without a key, 0xE001
        // down, its key-up and 0x01 with the extended flag are all the same code &HE001, virtual
        // key 0xFF is the second, and code 0 is dropped without a report: eight calls, two
        // reports.
        std::size_t reports;
    } cases[] = {
        {"a scan code down and up", {scanDown(0x2E), scanUp(0x2E)}, {{KEY_C, 1}, {KEY_C, 0}}, 0},
        {"virtual keys as sent for LFS", {vkDown('3'), vkUp('3')}, {{KEY_3, 1}, {KEY_3, 0}}, 0},
        {"E0 codes and the extended-key flag",
         {scanDown(0xE01D), scanUp(0x1D), input(0, 0x1D, 9), input(0, 0x1D, 11), scanDown(0xE048)},
         {{KEY_RIGHTCTRL, 1},
          {KEY_LEFTCTRL, 0},
          {KEY_RIGHTCTRL, 1},
          {KEY_RIGHTCTRL, 0},
          {KEY_UP, 1}},
         0},
        {"the extended-key flag does not change a virtual key",
         {input(0x11, 0, 1), input(0x11, 0, 2)},
         {{KEY_LEFTCTRL, 1}, {KEY_LEFTCTRL, 0}},
         0},
        {"codes without a key are dropped and reported once each",
         {scanDown(0xE001), scanUp(0xE001), input(0, 0x01, 9), vkDown(0xFF), vkUp(0xFF),
          scanDown(0), vkDown(0), scanUp(0)},
         {},
         2},
        {"system keys are not on the device",
         {scanDown(0xE05E), vkDown(0x5F), scanDown(0xE05B)},
         {},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new injector, an empty pipe and cleared reports for each case, so the counts do not
        // add up across cases.
        auto keys = make();
        const std::vector<bool> results = run(*keys, c.calls);
        EXPECT_EQ(written(), c.written);
        EXPECT_EQ(results, std::vector<bool>(c.calls.size(), true))
            << "nothing failed: a code without a key has nothing to send";
        EXPECT_EQ(reports.size(), c.reports);
    }
}

TEST_F(UinputKeyInjectorTest, ReportsNameTheCodeInBothLanguages) {
    auto keys = make();
    run(*keys, {scanDown(0xE001), vkDown(0xFF), input(0, 0x02, 9)});
    ASSERT_EQ(reports.size(), 3u);
    // The long text puts the two languages on separate lines; the short line below joins them with
    // a slash.
    EXPECT_EQ(reports[0], "Scan code &HE001 names no key here; it is not sent.\n"
                          "扫描码&HE001在此没有对应的按键，不会发送。");
    EXPECT_EQ(reports[1], "Virtual-key code &HFF names no key here; it is not sent.\n"
                          "虚拟键码&HFF在此没有对应的按键，不会发送。");
    EXPECT_NE(reports[2].find("&HE002"), std::string::npos) << "the flag written as the prefix";
    EXPECT_EQ(lines[0], "Not sent: scan code &HE001 names no key — details / 未发送：扫描码&HE001"
                        "没有对应按键 — 详情");
    EXPECT_EQ(lines[1], "Not sent: virtual-key code &HFF names no key — details / 未发送：虚拟键码"
                        "&HFF没有对应按键 — 详情");
}

// The key output in front of the real injector: what reaches the device is one change per
// key, whatever the engine asks.
TEST_F(UinputKeyInjectorTest, BehindTheKeyOutputOnlyChangesReachTheDevice) {
    ShifterSettings settings;
    NullWaiter waiter;
    const struct {
        const char* name;
        std::function<void(KeyOutput&)> run;
        // In the neutral key case, six calls give four changes: 0x0B down, 0x2E down, the second
        // 0x0B down is swallowed, 0x2E up, its repeat is swallowed, and releaseHeldKeys() lifts
        // the 0x0B that is still held.
        std::vector<KeyChange> written;
    } cases[] = {
        {"key-ups of keys not held reach nothing",
         [](KeyOutput& o) {
             for (std::int32_t code = 10; code >= 4; --code) {
                 o.releaseScanKey(code);
             }
         },
         {}},
        {"neutral key, gear 3, neutral again: the second neutral key-down changes nothing",
         [](KeyOutput& o) {
             o.pressScanKey(0x0B);
             o.pressScanKey(0x2E);
             o.pressScanKey(0x0B);
             o.releaseScanKey(0x2E);
             o.releaseScanKey(0x2E);
             o.releaseHeldKeys();
         },
         {{KEY_0, 1}, {KEY_C, 1}, {KEY_C, 0}, {KEY_0, 0}}},
        {"a virtual key is released by its virtual-key code",
         [](KeyOutput& o) {
             o.pressVirtualKey('3');
             o.sendVirtualKeyEvent('1', keyevent::KeyUp);
             o.releaseHeldKeys();
             o.releaseHeldKeys();
         },
         {{KEY_3, 1}, {KEY_3, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keys = make();
        // Declared after the injector, so it is destroyed before the injector it sends to.
        KeyOutput output(settings, *keys, waiter);
        c.run(output);
        EXPECT_EQ(written(), c.written);
        EXPECT_FALSE(output.anyKeyHeld());
    }
}

TEST_F(UinputKeyInjectorTest, AFailedSetUpLeavesNoDeviceAndSendsNothing) {
    const struct {
        const char* request;
        int error;
        // Ends with the failed request itself, except for UI_SET_KEYBIT, which is not recorded in
        // calls.
        std::vector<std::string> callsMade;
    } cases[] = {
        {"UI_SET_EVBIT", EACCES, {"UI_SET_EVBIT 1"}},
        {"UI_SET_KEYBIT", EINVAL, {"UI_SET_EVBIT 1"}},
        {"UI_DEV_SETUP", ENOTTY, {"UI_SET_EVBIT 1", "UI_DEV_SETUP"}},
        {"UI_DEV_CREATE", ENOMEM, {"UI_SET_EVBIT 1", "UI_DEV_SETUP", "UI_DEV_CREATE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // make() cannot be used here: it would reset the log and construct the injector in one go,
        // leaving no moment to set the failure.
        openPipe();
        const int fd = m_write;
        log.failing = c.request;
        log.failWith = c.error;
        auto keys = std::make_unique<UinputKeyInjector>(
            fd, std::make_unique<RecordingControl>(log), [this](const KeyOutputTrouble& t) {
                reports.push_back(keyOutputTroubleText(t));
                lines.push_back(keyOutputTroubleLine(t));
            });
        EXPECT_FALSE(keys->isAvailable());
        EXPECT_EQ(keys->setupError(), c.error);
        EXPECT_EQ(keys->failedRequest(), c.request);
        run(*keys, {scanDown(0x2E), scanUp(0x2E)});
        keys.reset();
        EXPECT_EQ(log.calls, c.callsMade) << "no request after the failed one, no destroy";
        EXPECT_TRUE(written().empty());
        // The injector has taken the descriptor even though its set-up failed, so it must be
        // closed all the same.
        EXPECT_EQ(fcntl(fd, F_GETFD), -1);
        // A failed set-up is told through setupError() and failedRequest(), not through the
        // trouble callback.
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(UinputKeyInjectorTest, AFailedWriteFailsTheEventAndIsReportedOnce) {
    auto keys = make();
    // With no reader left, each write to the pipe fails with EPIPE.
    close(m_read);
    // Gives closePipe() an open descriptor to close at the end, in place of the number just
    // closed.
    m_read = open("/dev/null", O_RDONLY);
    // By default SIGPIPE would end the test process at the first write; ignored, it lets the write
    // return its error. The earlier handling is put back right after the run.
    auto* previous = std::signal(SIGPIPE, SIG_IGN);
    const std::vector<bool> results = run(*keys, {scanDown(0x2E), scanUp(0x2E), scanDown(0x30)});
    std::signal(SIGPIPE, previous);
    // Unlike a code without a key, which counts as success, a failed write makes its event return
    // false. All three fail, but only the first is reported.
    EXPECT_EQ(results, (std::vector<bool>{false, false, false}));
    ASSERT_EQ(reports.size(), 1u);
    // rfind() from position 0 is a prefix test, which leaves the error description in the brackets
    // open.
    EXPECT_EQ(reports[0].rfind("Writing a key event to the virtual keyboard failed (", 0), 0u)
        << reports[0];
    EXPECT_NE(reports[0].find("\n向虚拟键盘写入按键事件失败"), std::string::npos);
    EXPECT_EQ(lines[0],
              "Keys: the virtual keyboard failed — details / 按键：虚拟键盘写入失败 — 详情");
}

} // namespace
} // namespace trelvane
