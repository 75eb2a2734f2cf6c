#include "platform/linux/UinputKeyInjector.h"

#include "platform/linux/KeyCodes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace trelvane {
namespace {

// What the device set-up was asked, in order.
struct SetupLog {
    std::vector<std::string> calls;
    std::vector<int> keyBits;
    uinput_setup setup{};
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
    int setKeyBit(int, int key) override {
        m_log.keyBits.push_back(key);
        return fails("UI_SET_KEYBIT");
    }
    int setup(int, const uinput_setup& setup) override {
        m_log.setup = setup;
        return note("UI_DEV_SETUP", "UI_DEV_SETUP");
    }
    int create(int) override { return note("UI_DEV_CREATE", "UI_DEV_CREATE"); }
    int destroy(int) override {
        int pending = 0;
        ioctl(m_log.readEnd, FIONREAD, &pending);
        m_log.bytesWrittenBeforeDestroy = pending;
        return note("UI_DEV_DESTROY", "UI_DEV_DESTROY");
    }

private:
    int note(const std::string& call, const char* request) {
        m_log.calls.push_back(call);
        return fails(request);
    }
    int fails(const char* request) const { return m_log.failing == request ? m_log.failWith : 0; }
    SetupLog& m_log;
};

struct KeyChange {
    std::uint16_t key;
    int value;
    friend bool operator==(const KeyChange&, const KeyChange&) = default;
};

std::ostream& operator<<(std::ostream& os, const KeyChange& k) {
    return os << "key " << k.key << (k.value ? " down" : " up");
}

// One call of the injector, as the engine makes it.
struct Call {
    bool keybd = false;
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    std::uint32_t flags = 0;
};
Call scanDown(std::uint16_t s) {
    return {false, 0, s, 8};
}
Call scanUp(std::uint16_t s) {
    return {false, 0, s, 10};
}
Call vkDown(std::uint16_t v) {
    return {false, v, 0, 1};
}
Call vkUp(std::uint16_t v) {
    return {false, v, 0, 2};
}
Call input(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
    return {false, vk, scan, flags};
}
Call keybd(std::uint8_t vk, std::uint32_t flags) {
    return {true, vk, 0, flags};
}

class UinputKeyInjectorTest : public ::testing::Test {
protected:
    void TearDown() override { closePipe(); }

    // A pipe stands in for the device: the injector takes its write end.
    void openPipe() {
        closePipe();
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        m_read = fds[0];
        m_write = fds[1];
        fcntl(m_read, F_SETFL, O_NONBLOCK);
        log = SetupLog{};
        log.readEnd = m_read;
        reports.clear();
    }
    void closePipe() {
        if (m_read >= 0) {
            close(m_read);
            m_read = -1;
        }
    }

    std::unique_ptr<UinputKeyInjector> make() {
        openPipe();
        return std::make_unique<UinputKeyInjector>(
            m_write, std::make_unique<RecordingControl>(log),
            [this](const std::string& text) { reports.push_back(text); });
    }

    static void run(KeyInjector& keys, const std::vector<Call>& calls) {
        for (const Call& c : calls) {
            if (c.keybd) {
                keys.keybdEvent(static_cast<std::uint8_t>(c.vk), 0, c.flags, 0);
            } else {
                KeyboardInput in;
                in.wVk = c.vk;
                in.wScan = c.scan;
                in.dwFlags = c.flags;
                keys.sendInput(in);
            }
        }
    }

    // The events written since the last call; each key change must be one EV_KEY
    // followed by one EV_SYN, with the time left to the kernel.
    std::vector<KeyChange> written() {
        std::vector<KeyChange> changes;
        input_event pair[2];
        ssize_t n;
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
    int m_read = -1;
    int m_write = -1;
};

TEST_F(UinputKeyInjectorTest, MakesOneKeyboardWithTheKeysOfTheTablesAndDestroysIt) {
    auto keys = make();
    EXPECT_TRUE(keys->isAvailable());
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"UI_SET_EVBIT 1", "UI_DEV_SETUP", "UI_DEV_CREATE"}));
    const auto table = linuxKeysOfTables();
    EXPECT_EQ(log.keyBits, std::vector<int>(table.begin(), table.end()));
    EXPECT_STREQ(log.setup.name, "Trelvane virtual keyboard");
    EXPECT_EQ(log.setup.id.bustype, BUS_VIRTUAL);
    EXPECT_EQ(log.setup.ff_effects_max, 0u);
    EXPECT_TRUE(written().empty());

    run(*keys, {scanDown(0x2E), vkDown('A')});
    EXPECT_EQ(written(), (std::vector<KeyChange>{{KEY_C, 1}, {KEY_A, 1}}));
    keys.reset();
    // The keys came up before the device went.
    EXPECT_EQ(log.calls.back(), "UI_DEV_DESTROY");
    EXPECT_EQ(log.bytesWrittenBeforeDestroy, static_cast<int>(4 * sizeof(input_event)));
    EXPECT_EQ(written(), (std::vector<KeyChange>{{KEY_A, 0}, {KEY_C, 0}}));
    EXPECT_EQ(fcntl(m_write, F_GETFD), -1) << "the device descriptor is closed";
    EXPECT_TRUE(reports.empty());
}

TEST_F(UinputKeyInjectorTest, EventStreams) {
    const std::vector<Call> gearUps = {scanUp(0x0A), scanUp(0x09), scanUp(0x2E), scanUp(0x07),
                                       scanUp(0x06), scanUp(0x05), scanUp(0x04)};
    auto then = [](std::vector<Call> a, const std::vector<Call>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const char* name;
        std::vector<Call> calls;
        std::vector<KeyChange> whileRunning;
        std::vector<KeyChange> atTheEnd;
        std::size_t reports;
    } cases[] = {
        {"a scan code down and up",
         {scanDown(0x2E), scanUp(0x2E)},
         {{KEY_C, 1}, {KEY_C, 0}},
         {},
         0},
        {"key-ups of keys not held reach nothing", gearUps, {}, {}, 0},
        {"neutral key, gear 3 through the gap, back to neutral",
         then(then(then({scanDown(0x0B)}, gearUps), {scanDown(0x2E), scanDown(0x0B)}), gearUps),
         {{KEY_0, 1}, {KEY_C, 1}, {KEY_C, 0}},
         {{KEY_0, 0}},
         0},
        {"virtual keys as sent for LFS",
         {vkDown('3'), vkUp('1'), vkUp('2'), vkUp('3'), vkUp('3')},
         {{KEY_3, 1}, {KEY_3, 0}},
         {},
         0},
        {"the Tab keystroke", {keybd(9, 1), keybd(9, 3)}, {{KEY_TAB, 1}, {KEY_TAB, 0}}, {}, 0},
        {"E0 codes and the extended-key flag",
         {scanDown(0xE01D), input(0, 0x1D, 9), scanUp(0x1D), input(0, 0x1D, 11), scanDown(0xE048)},
         {{KEY_RIGHTCTRL, 1}, {KEY_RIGHTCTRL, 0}, {KEY_UP, 1}},
         {{KEY_UP, 0}},
         0},
        {"the extended-key flag does not change a virtual key",
         {input(0x11, 0, 1), input(0x11, 0, 2)},
         {{KEY_LEFTCTRL, 1}, {KEY_LEFTCTRL, 0}},
         {},
         0},
        {"down by scan code, up by virtual-key code",
         {scanDown(0x1E), vkUp('A')},
         {{KEY_A, 1}, {KEY_A, 0}},
         {},
         0},
        {"a second key-down of a held key changes nothing",
         {scanDown(0x2E), scanDown(0x2E)},
         {{KEY_C, 1}},
         {{KEY_C, 0}},
         0},
        {"codes without a key are dropped and reported once each",
         {scanDown(0xE001), scanUp(0xE001), input(0, 0x01, 9), vkDown(0xFF), vkUp(0xFF),
          scanDown(0), vkDown(0), scanUp(0)},
         {},
         {},
         2},
        {"held keys come up at the end, lowest key code first",
         {scanDown(0x2E), scanDown(0x02), vkDown(0x87)},
         {{KEY_C, 1}, {KEY_1, 1}, {KEY_F24, 1}},
         {{KEY_1, 0}, {KEY_C, 0}, {KEY_F24, 0}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keys = make();
        run(*keys, c.calls);
        keys->flush();
        EXPECT_EQ(written(), c.whileRunning);
        keys.reset();
        EXPECT_EQ(written(), c.atTheEnd);
        EXPECT_EQ(reports.size(), c.reports);
    }
}

TEST_F(UinputKeyInjectorTest, ReportsNameTheCodeInBothLanguages) {
    auto keys = make();
    run(*keys, {scanDown(0xE001), vkDown(0xFF), input(0, 0x02, 9)});
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], "Scan code &HE001 names no key here; it is not sent.\n"
                          "扫描码&HE001在此没有对应的按键，不会发送。");
    EXPECT_EQ(reports[1], "Virtual-key code &HFF names no key here; it is not sent.\n"
                          "虚拟键码&HFF在此没有对应的按键，不会发送。");
    EXPECT_NE(reports[2].find("&HE002"), std::string::npos) << "the flag written as the prefix";
}

TEST_F(UinputKeyInjectorTest, ReleaseAllThenTheDestructorHasNothingLeft) {
    auto keys = make();
    run(*keys, {scanDown(0x2E), vkDown('3')});
    written();
    keys->releaseAll();
    EXPECT_EQ(written(), (std::vector<KeyChange>{{KEY_3, 0}, {KEY_C, 0}}));
    EXPECT_FALSE(keys->holdsAny());
    run(*keys, {scanUp(0x2E), scanDown(0x2E)});
    EXPECT_EQ(written(), (std::vector<KeyChange>{{KEY_C, 1}}));
    keys.reset();
    EXPECT_EQ(written(), (std::vector<KeyChange>{{KEY_C, 0}}));
}

TEST_F(UinputKeyInjectorTest, AFailedSetUpLeavesNoDeviceAndSendsNothing) {
    const struct {
        const char* request;
        int error;
        std::vector<std::string> callsMade;
    } cases[] = {
        {"UI_SET_EVBIT", EACCES, {"UI_SET_EVBIT 1"}},
        {"UI_SET_KEYBIT", EINVAL, {"UI_SET_EVBIT 1"}},
        {"UI_DEV_SETUP", ENOTTY, {"UI_SET_EVBIT 1", "UI_DEV_SETUP"}},
        {"UI_DEV_CREATE", ENOMEM, {"UI_SET_EVBIT 1", "UI_DEV_SETUP", "UI_DEV_CREATE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        openPipe();
        const int fd = m_write;
        log.failing = c.request;
        log.failWith = c.error;
        auto keys = std::make_unique<UinputKeyInjector>(
            fd, std::make_unique<RecordingControl>(log),
            [this](const std::string& text) { reports.push_back(text); });
        EXPECT_FALSE(keys->isAvailable());
        EXPECT_EQ(keys->setupError(), c.error);
        EXPECT_EQ(keys->failedRequest(), c.request);
        run(*keys, {scanDown(0x2E), scanUp(0x2E)});
        keys->releaseAll();
        keys.reset();
        EXPECT_EQ(log.calls, c.callsMade) << "no request after the failed one, no destroy";
        EXPECT_TRUE(written().empty());
        EXPECT_EQ(fcntl(fd, F_GETFD), -1);
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(UinputKeyInjectorTest, AFailedWriteIsReportedOnceAndTheKeyIsNotHeld) {
    auto keys = make();
    close(m_read);
    m_read = open("/dev/null", O_RDONLY);
    auto* previous = std::signal(SIGPIPE, SIG_IGN);
    run(*keys, {scanDown(0x2E), scanUp(0x2E), scanDown(0x2E), scanDown(0x30)});
    std::signal(SIGPIPE, previous);
    EXPECT_FALSE(keys->holdsAny());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Writing a key event to the virtual keyboard failed (", 0), 0u)
        << reports[0];
    EXPECT_NE(reports[0].find("\n向虚拟键盘写入按键事件失败"), std::string::npos);
}

TEST_F(UinputKeyInjectorTest, ExitReleasesTheKeysOfLiveInjectors) {
    GTEST_FLAG_SET(death_test_style, "fast");
    openPipe();
    EXPECT_EXIT(
        {
            auto* keys = new UinputKeyInjector(m_write, std::make_unique<RecordingControl>(log),
                                               [](const std::string&) {});
            run(*keys, {scanDown(0x2E), vkDown('9')});
            std::exit(3); // the injector is never destroyed
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(written(), (std::vector<KeyChange>{{KEY_C, 1}, {KEY_9, 1}, {KEY_9, 0}, {KEY_C, 0}}));
    close(m_write);
}

} // namespace
} // namespace trelvane
