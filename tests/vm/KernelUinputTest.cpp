// The uinput key output on a real kernel: the virtual keyboard the program makes, its key
// capabilities, every key of both tables read back through evdev, and what is left after
// the injector goes or its process is killed. Runs as root inside the virtual machine.
#include "engine/Module_sendInput.h"
#include "platform/linux/KeyCodes.h"
#include "platform/linux/KeyOutputFactory.h"
#include "platform/linux/UinputKeyInjector.h"
#include "platform/null/NullBackends.h"
#include "tests/vm/InputDevices.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

namespace trelvane {
namespace {

using vm::EvdevReader;
using vm::KeyEvent;
using vm::Milliseconds;

constexpr const char* kKeyboard = UinputKeyInjector::kDeviceName;
constexpr Milliseconds kDeviceTimeout{20000};

// Keys that the system itself acts on (logind: power, reboot, suspend, hibernate; the
// kernel's rfkill handler: the radio keys; the desktop: the Windows keys): a game never
// needs them, and a key file must not be able to switch the computer off.
const std::set<std::uint16_t> kSystemKeys = {
    KEY_POWER, KEY_POWER2,    KEY_SLEEP, KEY_SUSPEND, KEY_WAKEUP,   KEY_RESTART,   KEY_RFKILL,
    KEY_WLAN,  KEY_BLUETOOTH, KEY_UWB,   KEY_WWAN,    KEY_LEFTMETA, KEY_RIGHTMETA,
};

std::string keyList(const std::vector<std::uint16_t>& keys) {
    std::ostringstream os;
    for (std::uint16_t key : keys) {
        os << key << ' ';
    }
    return os.str();
}

// The injector as the program makes it: through the factory, on the real /dev/uinput.
std::unique_ptr<KeyInjector> makeUinputInjector() {
    LinuxKeyOutput out = makeLinuxKeyInjector();
    EXPECT_EQ(out.kind, LinuxKeyOutput::Kind::Uinput)
        << std::strerror(out.trouble.systemError) << " " << out.trouble.detail;
    return std::move(out.injector);
}

void send(KeyInjector& keys, std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
    KeyboardInput in;
    in.wVk = vk;
    in.wScan = scan;
    in.dwFlags = flags;
    keys.sendInput(in);
}

// One entry of a key table: how the engine names the key, and the Linux key it gives.
struct TableEntry {
    std::string name;
    std::uint16_t vk;
    std::uint16_t scan;
    std::uint32_t flags;
    std::uint16_t key;
};

std::vector<TableEntry> entriesOfBothTables() {
    std::vector<TableEntry> entries;
    auto hex = [](unsigned code) {
        std::ostringstream os;
        os << std::hex << std::uppercase << code;
        return os.str();
    };
    for (unsigned code = 1; code <= 0xFF; ++code) {
        const auto scan = static_cast<std::uint16_t>(code);
        if (const std::uint16_t key = linuxKeyForScanCode(scan, false)) {
            entries.push_back({"scan code &H" + hex(code), 0, scan, keyevent::ScanCode, key});
        }
        const auto extended = static_cast<std::uint16_t>(0xE000 | code);
        if (const std::uint16_t key = linuxKeyForScanCode(extended, false)) {
            entries.push_back(
                {"scan code &H" + hex(extended), 0, extended, keyevent::ScanCode, key});
        }
        if (const std::uint16_t key = linuxKeyForVirtualKey(scan)) {
            entries.push_back({"virtual key &H" + hex(code), scan, 0, 0, key});
        }
    }
    entries.push_back({"Pause, &HE11D", 0, 0xE11D, keyevent::ScanCode, KEY_PAUSE});
    return entries;
}

class KernelUinputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vm::eventDevicesNamed(kKeyboard).empty()) << "a virtual keyboard is left over";
        injector = makeUinputInjector();
        ASSERT_TRUE(injector && injector->isAvailable());
        node = vm::waitForEventDevice(kKeyboard, kDeviceTimeout);
        ASSERT_FALSE(node.empty()) << "no input device named \"" << kKeyboard << '"';
        reader = std::make_unique<EvdevReader>(node);
        ASSERT_TRUE(reader->isOpen()) << node;
    }
    void TearDown() override {
        injector.reset();
        EXPECT_TRUE(vm::waitUntilNoEventDevice(kKeyboard, kDeviceTimeout));
    }

    std::unique_ptr<KeyInjector> injector;
    std::string node;
    std::unique_ptr<EvdevReader> reader;
};

TEST_F(KernelUinputTest, TheVirtualKeyboardIsAnEventDeviceOfItsName) {
    EXPECT_TRUE(std::regex_match(node, std::regex("/dev/input/event[0-9]+"))) << node;
    EXPECT_EQ(reader->name(), kKeyboard);
    EXPECT_TRUE(reader->keysDownNow().empty()) << "keys down on a new keyboard";
}

TEST_F(KernelUinputTest, ItsKeysAreTheKeysOfTheTables) {
    std::vector<std::uint16_t> expected;
    for (std::uint16_t key : linuxKeysOfTables()) {
        if (!kSystemKeys.contains(key)) {
            expected.push_back(key);
        }
    }
    std::vector<std::uint16_t> offered;
    for (std::uint16_t key : reader->keyCapabilities()) {
        if (!kSystemKeys.contains(key)) {
            offered.push_back(key);
        }
    }
    EXPECT_EQ(offered, expected) << "offered: " << keyList(offered);
}

TEST_F(KernelUinputTest, ItOffersNoSystemKey) {
    std::vector<std::uint16_t> system;
    for (std::uint16_t key : reader->keyCapabilities()) {
        if (kSystemKeys.contains(key)) {
            system.push_back(key);
        }
    }
    EXPECT_TRUE(system.empty()) << "system keys on the virtual keyboard: " << keyList(system);
}

TEST_F(KernelUinputTest, EveryKeyOfBothTablesComesOutDownAndUpOnceWithASync) {
    const KeyEvent sync{EvdevReader::kSync, 0};
    std::vector<std::string> wrong;
    std::size_t sent = 0;
    for (const TableEntry& e : entriesOfBothTables()) {
        if (kSystemKeys.contains(e.key)) {
            continue;
        }
        send(*injector, e.vk, e.scan, e.flags);
        send(*injector, e.vk, e.scan, e.flags | keyevent::KeyUp);
        injector->flush();
        ++sent;
        const std::vector<KeyEvent> expected = {{e.key, 1}, sync, {e.key, 0}, sync};
        auto got = reader->read(expected.size(), Milliseconds(5000));
        // Anything more that is already there.
        for (const KeyEvent& more : reader->read(1000, Milliseconds(0))) {
            got.push_back(more);
        }
        if (got != expected) {
            std::ostringstream os;
            os << e.name << " (Linux key " << e.key << "):";
            for (const KeyEvent& k : got) {
                os << " [" << k << ']';
            }
            wrong.push_back(os.str());
        }
    }
    EXPECT_GT(sent, 200u);
    std::ostringstream all;
    for (const std::string& w : wrong) {
        all << w << '\n';
    }
    EXPECT_TRUE(wrong.empty()) << all.str();
    EXPECT_TRUE(reader->keysDownNow().empty());
}

// The real requests, with a look at the device just before it is destroyed: after that an
// evdev reader gets ENODEV instead of the events still queued for it.
class LookBeforeDestroy final : public UinputControl {
public:
    explicit LookBeforeDestroy(std::function<void()> look) : m_look(std::move(look)) {}
    int setEventBit(int fd, int type) override { return m_real.setEventBit(fd, type); }
    int setKeyBit(int fd, int key) override { return m_real.setKeyBit(fd, key); }
    int setAbsBit(int fd, int axis) override { return m_real.setAbsBit(fd, axis); }
    int setupAxis(int fd, const uinput_abs_setup& axis) override {
        return m_real.setupAxis(fd, axis);
    }
    int setup(int fd, const uinput_setup& setup) override { return m_real.setup(fd, setup); }
    int create(int fd) override { return m_real.create(fd); }
    int destroy(int fd) override {
        m_look();
        return m_real.destroy(fd);
    }

private:
    std::function<void()> m_look;
    IoctlUinputControl m_real;
};

// As the program ends: the key output, the one record of the keys down, releases them, then
// the injector and its device go.
TEST(KernelUinputDestroyTest, EndingTheKeyOutputWithKeysDownLeavesNoneDown) {
    ASSERT_TRUE(vm::eventDevicesNamed(kKeyboard).empty()) << "a virtual keyboard is left over";
    std::unique_ptr<EvdevReader> reader;
    bool looked = false;
    std::vector<std::uint16_t> downAtTheEnd;
    KeyOutputSystem system;
    system.makeUinputControl = [&] {
        return std::make_unique<LookBeforeDestroy>([&] {
            looked = true;
            reader->read(1000, Milliseconds(500));
            downAtTheEnd = reader->keysDownNow();
        });
    };
    LinuxKeyOutput out = makeLinuxKeyInjector({}, system);
    ASSERT_EQ(out.kind, LinuxKeyOutput::Kind::Uinput)
        << std::strerror(out.trouble.systemError) << " " << out.trouble.detail;
    const std::string node = vm::waitForEventDevice(kKeyboard, kDeviceTimeout);
    ASSERT_FALSE(node.empty());
    reader = std::make_unique<EvdevReader>(node);
    ASSERT_TRUE(reader->isOpen());

    ShifterSettings settings;
    NullWaiter waiter;
    auto output = std::make_unique<KeyOutput>(settings, *out.injector, waiter);
    output->pressScanKey(0x08);                              // gear 3's key 7
    output->pressVirtualKey(0xA0);                           // left Shift by virtual key
    output->pressScanKey(static_cast<std::int16_t>(0xE01D)); // right Ctrl, extended
    ASSERT_TRUE(reader->waitFor({KEY_RIGHTCTRL, 1}, Milliseconds(5000)));
    EXPECT_EQ(reader->keysDownNow(),
              (std::vector<std::uint16_t>{KEY_7, KEY_LEFTSHIFT, KEY_RIGHTCTRL}));

    output->releaseHeldKeys(); // as closing the window does
    output.reset();
    out.injector.reset();
    ASSERT_TRUE(looked) << "the device was not destroyed";
    EXPECT_TRUE(downAtTheEnd.empty()) << "down when the device went: " << keyList(downAtTheEnd);
    EXPECT_TRUE(reader->downAsRead().empty())
        << "went down and never up for a reader: " << keyList(reader->downAsRead());
    EXPECT_TRUE(reader->waitUntilGone(kDeviceTimeout));
    EXPECT_TRUE(vm::waitUntilNoEventDevice(kKeyboard, kDeviceTimeout));
}

// A process that holds key 7 down on its own virtual keyboard until it is killed.
[[noreturn]] void holdKey7(int ready) {
    auto keys = makeUinputInjector();
    send(*keys, 0, 0x08, keyevent::ScanCode);
    keys->flush();
    const char byte = keys->isAvailable() ? 'y' : 'n';
    (void)!write(ready, &byte, 1);
    for (;;) {
        pause();
    }
}

TEST(KernelUinputKillTest, AProcessKilledInGearLeavesNoVirtualKeyboard) {
    ASSERT_TRUE(vm::eventDevicesNamed(kKeyboard).empty()) << "a virtual keyboard is left over";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        holdKey7(ready[1]);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(byte, 'y');
    const std::string node = vm::waitForEventDevice(kKeyboard, kDeviceTimeout);
    ASSERT_FALSE(node.empty());
    EvdevReader reader(node);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.keysDownNow(), std::vector<std::uint16_t>{KEY_7});

    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(reader.waitUntilGone(kDeviceTimeout)) << "the device outlived its process";
    EXPECT_TRUE(vm::waitUntilNoEventDevice(kKeyboard, kDeviceTimeout))
        << "a virtual keyboard is left behind";
}

} // namespace
} // namespace trelvane
