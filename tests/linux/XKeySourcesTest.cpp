// Runs under Xvfb (with-xvfb.sh): where the key events at a window of the test came from, as
// the X server tells it, the keys faked by the program's XTest key output and by another
// client ("the user") through the same XTEST device.
#include "platform/linux/XKeySources.h"
#include "platform/linux/XTestKeyInjector.h"

#include "tests/linux/FocusedWindow.h"

#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace trelvane {
namespace {

using Source = OwnKeyEvents::Source;

// The key 7 as the program sends it (scan code 8) and as the X server names it.
constexpr unsigned kX7 = 16;
constexpr unsigned kX1 = 10;

KeyboardInput scanKey(std::uint16_t code, bool down) {
    KeyboardInput in;
    in.wScan = code;
    in.dwFlags = keyevent::ScanCode | (down ? 0 : keyevent::KeyUp);
    return in;
}

// The user's keyboard: another client faking keys through the server's XTEST device.
class UserKeys {
public:
    UserKeys() : m_display(XOpenDisplay(nullptr)) {}
    ~UserKeys() {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    UserKeys(const UserKeys&) = delete;
    UserKeys& operator=(const UserKeys&) = delete;
    bool ok() const { return m_display != nullptr; }
    void change(unsigned keycode, bool press) {
        XTestFakeKeyEvent(m_display, keycode, press ? True : False, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

struct Answer {
    bool repeat;
    Source source;
    friend bool operator==(const Answer&, const Answer&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Answer& a) {
        const char* names[] = {"own", "other", "unknown"};
        return os << (a.repeat ? "repeat " : "") << names[static_cast<int>(a.source)];
    }
};

// What the sources say of each key event that came to the window, asked in `order`.
std::vector<Answer> answersFor(XKeySources& sources, FocusedWindow& window,
                               const std::vector<XKey>& keys, const std::vector<int>& order) {
    std::vector<Answer> out(keys.size());
    for (int i : order) {
        const auto o = sources.originOf(
            keys[static_cast<std::size_t>(i)].keycode, keys[static_cast<std::size_t>(i)].press,
            static_cast<std::uint32_t>(window.times[static_cast<std::size_t>(i)]));
        out[static_cast<std::size_t>(i)] = {o.repeat, o.source};
    }
    return out;
}

class XKeySourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with-xvfb.sh";
        ASSERT_TRUE(window.ok());
        ASSERT_TRUE(user.ok());
    }
    FocusedWindow window;
    UserKeys user;
};

// The toolkit asks about a press at its shortcut check, before the release that came
// earlier: the order of asking is not the order of the events.
TEST_F(XKeySourcesTest, TheProgramsXTestKeysAreTheRequestsItMade) {
    XTestKeyInjector keys({}, [](const KeyOutputTrouble&) {});
    ASSERT_TRUE(keys.isAvailable()) << keys.failure();
    XKeySources* sources = keys.startKeySources();
    ASSERT_NE(sources, nullptr);

    // Each change reaches the window before the next is made, so that they come in this
    // order.
    std::vector<XKey> came;
    const auto step = [&](auto change) {
        change();
        const std::vector<XKey> more = window.keys(1);
        came.insert(came.end(), more.begin(), more.end());
    };
    step([&] { user.change(kX1, true); });
    step([&] {
        keys.sendInput(scanKey(8, true));
        keys.flush();
    });
    step([&] { user.change(kX1, false); });
    step([&] { keys.sendInput(scanKey(8, false)); });
    step([&] { user.change(kX7, true); });
    step([&] { user.change(kX7, false); });
    ASSERT_EQ(
        came,
        (std::vector<XKey>{
            {true, kX1}, {true, kX7}, {false, kX1}, {false, kX7}, {true, kX7}, {false, kX7}}));
    const Answer own{false, Source::Own};
    const Answer other{false, Source::Other};
    EXPECT_EQ(answersFor(*sources, window, came, {0, 2, 1, 4, 3, 5}),
              (std::vector<Answer>{other, own, other, own, other, other}));
}

TEST_F(XKeySourcesTest, TheServersAutoRepeatIsNoChange) {
    XTestKeyInjector keys({}, [](const KeyOutputTrouble&) {});
    XKeySources* sources = keys.startKeySources();
    ASSERT_NE(sources, nullptr);
    keys.sendInput(scanKey(8, true));
    keys.flush();
    // The window asked for the repeats as presses alone.
    const std::vector<XKey> came = window.keys(2);
    ASSERT_EQ(came, (std::vector<XKey>{{true, kX7}, {true, kX7}})) << "no repeat";
    EXPECT_EQ(answersFor(*sources, window, came, {0, 1}),
              (std::vector<Answer>{{false, Source::Own}, {true, Source::Unknown}}));
    keys.sendInput(scanKey(8, false));
    EXPECT_TRUE(window.releaseOf(kX7));
}

// By device: the uinput keyboard's keys are its own; here the server's own XTEST keyboard
// stands for it, and its other keyboard (which never types) for a device that is not.
struct DeviceCase {
    const char* name;
    const char* ownDevice;
    Source source;
    friend std::ostream& operator<<(std::ostream& os, const DeviceCase& c) { return os << c.name; }
};

class XKeySourcesByDevice : public XKeySourcesTest,
                            public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(XKeySourcesByDevice, KeysAreTheNamedDevices) {
    XKeySources sources({}, GetParam().ownDevice);
    ASSERT_TRUE(sources.isAvailable());
    user.change(kX7, true);
    user.change(kX7, false);
    const std::vector<XKey> came = window.keys(2);
    ASSERT_EQ(came, (std::vector<XKey>{{true, kX7}, {false, kX7}}));
    const Answer answer{false, GetParam().source};
    EXPECT_EQ(answersFor(sources, window, came, {0, 1}), (std::vector<Answer>{answer, answer}));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, XKeySourcesByDevice,
    ::testing::Values(DeviceCase{"TheOwnDevice", "Virtual core XTEST keyboard", Source::Own},
                      DeviceCase{"AnotherDevice", "Xvfb keyboard", Source::Other},
                      // As under Xwayland, which lists no device of the program.
                      DeviceCase{"AnOwnDeviceTheServerDoesNotList", "Trelvane virtual keyboard",
                                 Source::Unknown}),
    [](const ::testing::TestParamInfo<DeviceCase>& p) { return std::string(p.param.name); });

TEST(XKeySourcesServerTest, NoServerTellsNothing) {
    XKeySources sources(":9999", "Trelvane virtual keyboard");
    EXPECT_FALSE(sources.isAvailable());
    EXPECT_EQ(sources.fd(), -1);
    const XKeySources::Origin origin = sources.originOf(kX7, true, 1);
    EXPECT_FALSE(origin.repeat);
    EXPECT_EQ(origin.source, Source::Unknown);
}

} // namespace
} // namespace trelvane
