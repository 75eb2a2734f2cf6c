// The shifter device on a real kernel: the uinput joystick "Trelvane shifter" as evdev, udev and
// SDL see it, its buttons read back, and what is left after it is closed or its process is
// killed. The KernelStickShifter tests read it through SDL, with udev and without (they run
// with the stick checks). Runs as root inside the virtual machine.
#include "engine/v9module.h"
#include "platform/linux/SdlStickReader.h"
#include "platform/linux/UinputShifterDevice.h"
#include "tests/vm/InputDevices.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uinput.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace trelvane {
namespace {

using vm::EvdevReader;
using vm::KeyEvent;
using vm::Milliseconds;

constexpr const char* kShifter = UinputShifterDevice::kDeviceName;
constexpr Milliseconds kDeviceTimeout{20000};
// Long enough for udev to announce a device in the emulated machine.
constexpr Milliseconds kArrival{30000};
// Has the form in which EvdevReader gives a SYN_REPORT, so an expected list of events can be
// compared whole with what read() returns.
const KeyEvent kSync{EvdevReader::kSync, 0};

// Buttons count from 1 while key codes are offsets from kFirstButton: button 1 gives kFirstButton
// itself and button 3 the code two above it. This holds because the eight joystick codes from
// BTN_TRIGGER to BTN_BASE2 follow one another without a gap.
std::uint16_t codeOf(int button) {
    return static_cast<std::uint16_t>(UinputShifterDevice::kFirstButton + button - 1);
}

// The output of a shell command.
std::string run(const std::string& command) {
    std::string out;
    // When popen fails the result stays empty, just as for a command that prints nothing, and the
    // exit status is dropped as well. The pipe carries standard output alone, so a caller that
    // wants the error text in a failure message adds 2>&1 to the command.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
            // fread puts no terminator after the data, so the count has to be passed along.
            out.append(buf, n);
        }
        pclose(p);
    }
    return out;
}

// udev's properties of a device node, NAME=value.
std::map<std::string, std::string> udevProperties(const std::string& node) {
    std::map<std::string, std::string> properties;
    std::istringstream lines(run("udevadm info --query=property --name=" + node + " 2>&1"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        // Lines without an equals sign, such as an error message of udevadm, are passed over. The
        // split is at the first one, so "A=b=c" gives the name A and the value "b=c".
        if (eq != std::string::npos) {
            properties[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return properties;
}

// The shifter device made as the program makes it, and a reader of its event node.
class ShifterOnKernel {
public:
    void make() {
        // A device left by an earlier run would carry the same name, and the wait below, which
        // needs exactly one match, could then take the wrong node or run out of time. The ASSERT
        // macros leave only make() itself, so the fixtures call it through
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(vm::eventDevicesNamed(kShifter).empty()) << "a shifter device is left over";
        device = std::make_unique<UinputShifterDevice>();
        ASSERT_TRUE(device->isAvailable()) << "no /dev/uinput";
        ASSERT_TRUE(device->open()) << "errno " << device->trouble().systemError;
        // A successful open() does not mean that the event node can be found yet, so the node is
        // waited for by name before the reader opens it.
        node = vm::waitForEventDevice(kShifter, kDeviceTimeout);
        ASSERT_FALSE(node.empty()) << "no input device named \"" << kShifter << '"';
        reader = std::make_unique<EvdevReader>(node);
        ASSERT_TRUE(reader->isOpen()) << node;
    }
    void take() {
        // Works after a make() that stopped half way too, since resetting an empty pointer does
        // nothing. The wait comes after the device object is gone, because its destruction is what
        // has to remove the node.
        reader.reset();
        device.reset();
        EXPECT_TRUE(vm::waitUntilNoEventDevice(kShifter, kDeviceTimeout))
            << "the shifter device outlived its object";
    }
    // Sets the button and flushes at once, so that one call gives one key event and one sync. The
    // tests that read exactly two events after a press depend on this.
    void press(int button, bool down) {
        ASSERT_TRUE(device->setButton(button, down));
        device->flush();
    }

    // Members are destroyed in reverse order, so even without take() the reader closes its node
    // before the device goes.
    std::unique_ptr<UinputShifterDevice> device;
    std::string node;
    std::unique_ptr<EvdevReader> reader;
};

class KernelShifterTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, which uses the device and the
    // reader without checking for null. TearDown still runs.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(shifter.make()); }
    void TearDown() override { shifter.take(); }
    ShifterOnKernel shifter;
};

TEST_F(KernelShifterTest, ItIsAnEventNodeOfItsNameIdsEightButtonsAndTwoCentredAxes) {
    EXPECT_TRUE(std::regex_match(shifter.node, std::regex("/dev/input/event[0-9]+")))
        << shifter.node;
    const EvdevReader& r = *shifter.reader;
    EXPECT_EQ(r.name(), kShifter);
    const input_id id = r.id();
    EXPECT_EQ(id.bustype, BUS_VIRTUAL);
    EXPECT_EQ(id.vendor, UinputShifterDevice::kVendor);
    EXPECT_EQ(id.product, UinputShifterDevice::kProduct);
    // The lists are compared whole and in order, so a capability too many fails just as a missing
    // one does.
    EXPECT_EQ(r.keyCapabilities(),
              (std::vector<std::uint16_t>{BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2,
                                          BTN_PINKIE, BTN_BASE, BTN_BASE2}));
    EXPECT_EQ(r.absCapabilities(), (std::vector<std::uint16_t>{ABS_X, ABS_Y}));
    // The range has no exact middle in whole numbers (it lies at -0.5), so 0 is taken as the
    // centre. The value is read before anything has moved the axes, and so shows what the device
    // starts with.
    for (const std::uint16_t axis : {std::uint16_t{ABS_X}, std::uint16_t{ABS_Y}}) {
        const input_absinfo info = r.absInfo(axis);
        EXPECT_EQ(info.minimum, -32768) << "axis " << axis;
        EXPECT_EQ(info.maximum, 32767) << "axis " << axis;
        EXPECT_EQ(info.value, 0) << "axis " << axis << " off its centre";
    }
    EXPECT_TRUE(r.keysDownNow().empty()) << "buttons down on a new device";
}

TEST_F(KernelShifterTest, UdevMarksItAJoystickForTheUserAtTheComputer) {
    // The event node can exist before udev has run its rules on it. Without this wait the
    // properties read next could still be incomplete.
    vm::settleUdev();
    auto properties = udevProperties(shifter.node);
    // The text for the failure messages is put together before the lookups below, because
    // operator[] adds an empty entry for a name that is missing. Such an entry then fails its
    // comparison instead of throwing.
    std::ostringstream all;
    for (const auto& [name, value] : properties) {
        all << name << '=' << value << '\n';
    }
    EXPECT_EQ(properties["ID_INPUT_JOYSTICK"], "1") << all.str();
    for (const char* other : {"ID_INPUT_KEY", "ID_INPUT_KEYBOARD", "ID_INPUT_MOUSE",
                              "ID_INPUT_TOUCHPAD", "ID_INPUT_TABLET", "ID_INPUT_ACCELEROMETER"}) {
        // Asks with count() since operator[] would insert the very name whose absence is being
        // checked.
        EXPECT_EQ(properties.count(other), 0u) << other << " on the shifter device\n" << all.str();
    }
    // systemd's 70-uaccess.rules gives every joystick the tag, so that logind lets the user at
    // the computer (and the game) read it.
    EXPECT_NE(properties["TAGS"].find(":uaccess:"), std::string::npos)
        << all.str() << "the rules that name uaccess here:\n"
        << run("grep -l uaccess /usr/lib/udev/rules.d/* /lib/udev/rules.d/* /etc/udev/rules.d/* "
               "2>&1");
}

TEST_F(KernelShifterTest, EachButtonComesOutAsItsCodeDownAndUpWithASync) {
    // Button 3 is checked first against a code written out by name. The loop further down takes
    // its codes from codeOf(), which would otherwise be checked only against itself.
    ASSERT_NO_FATAL_FAILURE(shifter.press(3, true));
    EXPECT_EQ(shifter.reader->read(2, Milliseconds(5000)),
              (std::vector<KeyEvent>{{BTN_THUMB2, 1}, kSync}))
        << "button 3 is BTN_THUMB2";
    EXPECT_EQ(shifter.reader->keysDownNow(), std::vector<std::uint16_t>{BTN_THUMB2});
    ASSERT_NO_FATAL_FAILURE(shifter.press(3, false));
    EXPECT_EQ(shifter.reader->read(2, Milliseconds(5000)),
              (std::vector<KeyEvent>{{BTN_THUMB2, 0}, kSync}));

    // Each button is released before the next is pressed, so the kernel's list must hold exactly
    // one code at a time, and a button that stuck or pressed a neighbour as well would show.
    for (int button = 1; button <= kShifterButtons; ++button) {
        SCOPED_TRACE("button " + std::to_string(button));
        ASSERT_NO_FATAL_FAILURE(shifter.press(button, true));
        EXPECT_EQ(shifter.reader->read(2, Milliseconds(5000)),
                  (std::vector<KeyEvent>{{codeOf(button), 1}, kSync}));
        // After the read: asking for the state drops the key events still queued for the
        // reader.
        EXPECT_EQ(shifter.reader->keysDownNow(), std::vector<std::uint16_t>{codeOf(button)});
        ASSERT_NO_FATAL_FAILURE(shifter.press(button, false));
        EXPECT_EQ(shifter.reader->read(2, Milliseconds(5000)),
                  (std::vector<KeyEvent>{{codeOf(button), 0}, kSync}));
    }
    EXPECT_TRUE(shifter.reader->keysDownNow().empty());
}

TEST_F(KernelShifterTest, CloseTakesTheDeviceAwayAndOpenMakesItAgain) {
    ASSERT_NO_FATAL_FAILURE(shifter.press(3, true));
    // Makes sure that the press has reached the kernel before close(), so that the device really
    // goes with a button down and the check on the new device means something.
    ASSERT_TRUE(shifter.reader->waitFor({BTN_THUMB2, 1}, Milliseconds(5000)));
    shifter.device->close();
    EXPECT_FALSE(shifter.device->isOpen());
    // The reader watches the old device through its open descriptor, and the next wait looks for
    // the name among the devices. Both come before open(), or the search for the new node could
    // find the old one.
    EXPECT_TRUE(shifter.reader->waitUntilGone(kDeviceTimeout)) << "the device outlived close()";
    EXPECT_TRUE(vm::waitUntilNoEventDevice(kShifter, kDeviceTimeout));

    ASSERT_TRUE(shifter.device->open());
    shifter.node = vm::waitForEventDevice(kShifter, kDeviceTimeout);
    ASSERT_FALSE(shifter.node.empty());
    // The old reader stays bound to the device that went, so the new node needs a reader of its
    // own.
    shifter.reader = std::make_unique<EvdevReader>(shifter.node);
    EXPECT_TRUE(shifter.reader->keysDownNow().empty()) << "buttons down on the new device";
}

// Uses no fixture, because the device must belong to the child process: a copy held by the test
// itself would keep it alive after the kill.
TEST(KernelShifterKillTest, SigkillOfItsProcessTakesTheDeviceAway) {
    ASSERT_TRUE(vm::eventDevicesNamed(kShifter).empty()) << "a shifter device is left over";
    // The child sends one byte through this pipe when its device is made and button 3 is down, or
    // when that has failed, so the parent starts looking only after that.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        UinputShifterDevice device;
        const bool made = device.open() && device.setButton(3, true);
        device.flush();
        const char byte = made ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        // The child must not return from here, or it would go on with the rest of the test program
        // as a second copy. It also means that the destructor of the device does not run, so the
        // kernel alone has to clean up after SIGKILL.
        for (;;) {
            pause();
        }
    }
    // With the parent's copy of the writing end closed, a child that dies early makes the read
    // below return 0 and fail the test. With it open, the read would block for good.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(byte, 'y');
    const std::string node = vm::waitForEventDevice(kShifter, kDeviceTimeout);
    ASSERT_FALSE(node.empty());
    EvdevReader reader(node);
    ASSERT_TRUE(reader.isOpen());
    // The reader was opened after the press, so that event is not in its queue. The kernel's key
    // state still shows the button.
    EXPECT_EQ(reader.keysDownNow(), std::vector<std::uint16_t>{BTN_THUMB2});

    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Collects the child so that no zombie is left. The status then shows that it ended by a
    // signal and not by an exit of its own.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(reader.waitUntilGone(kDeviceTimeout)) << "the device outlived its process";
    EXPECT_TRUE(vm::waitUntilNoEventDevice(kShifter, kDeviceTimeout))
        << "a shifter device is left behind";
}

// --- Through SDL, with udev and (SDL_JOYSTICK_DISABLE_UDEV=1) without -----------------------

const char* how() {
    const char* v = std::getenv("SDL_JOYSTICK_DISABLE_UDEV");
    // Just the first character counts: "1" gives "without udev", while an unset or empty variable
    // or "0" gives "with udev".
    return v != nullptr && *v == '1' ? "without udev" : "with udev";
}

std::string sdlList() {
    std::ostringstream os;
    os << "SDL's list:";
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        const char* name = SDL_JoystickNameForIndex(i);
        os << " [" << i << ": " << (name ? name : "?") << ']';
    }
    return os.str();
}

// SDL's list index of the joystick of this name, once SDL has found it; -1 when it has not.
int waitForSdlJoystick(const char* name) {
    int index = -1;
    vm::waitFor(
        [&] {
            // SDL finds new devices during this call, so without it the list would stay the same
            // however long the wait lasts.
            SDL_JoystickUpdate();
            for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                const char* n = SDL_JoystickNameForIndex(i);
                if (n != nullptr && std::strcmp(n, name) == 0) {
                    index = i;
                    return true;
                }
            }
            return false;
        },
        kArrival);
    return index;
}

// A uinput device of the test with these buttons and absolute axes (-32768 to 32767).
class UinputDevice {
public:
    UinputDevice(const char* name, std::vector<int> keys, std::vector<int> axes) {
        m_fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
        // Event types, keys and axes must be set before UI_DEV_CREATE, as the kernel refuses them
        // afterwards. Once a step has failed, the short-circuit on ok skips the requests that
        // remain and ok() gives false.
        bool ok = m_fd >= 0 && ioctl(m_fd, UI_SET_EVBIT, EV_KEY) == 0 &&
                  ioctl(m_fd, UI_SET_EVBIT, EV_ABS) == 0;
        for (int key : keys) {
            ok = ok && ioctl(m_fd, UI_SET_KEYBIT, key) == 0;
        }
        for (int axis : axes) {
            uinput_abs_setup abs{};
            abs.code = static_cast<std::uint16_t>(axis);
            abs.absinfo.minimum = -32768;
            abs.absinfo.maximum = 32767;
            // UI_ABS_SETUP also marks the axis as present, so no separate UI_SET_ABSBIT is needed.
            ok = ok && ioctl(m_fd, UI_ABS_SETUP, &abs) == 0;
        }
        uinput_setup setup{};
        setup.id.bustype = BUS_VIRTUAL;
        setup.id.vendor = 0x1209;
        setup.id.product = 0x7e58;
        // The structure starts zeroed and the last byte is never written, so a name that is too
        // long is cut but still ends in a zero.
        std::strncpy(setup.name, name, UINPUT_MAX_NAME_SIZE - 1);
        m_ok = ok && ioctl(m_fd, UI_DEV_SETUP, &setup) == 0 && ioctl(m_fd, UI_DEV_CREATE) == 0;
    }
    ~UinputDevice() {
        if (m_fd >= 0) {
            // Closing the descriptor makes the kernel destroy the device, so no UI_DEV_DESTROY is
            // sent.
            close(m_fd);
        }
    }
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

class KernelStickShifterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(shifter.make());
        vm::settleUdev();
    }
    void TearDown() override { shifter.take(); }
    ShifterOnKernel shifter;
};

TEST_F(KernelStickShifterTest, SdlSeesAJoystickWithEightButtonsThatIsNoGameController) {
    SCOPED_TRACE(how());
    // Has to be set before SDL starts, as SDL would otherwise install its own handlers for SIGINT
    // and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // Shuts SDL down on the early returns of the ASSERT macros too, and before TearDown takes the
    // shifter away.
    struct Quit {
        ~Quit() { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }
    } quit;
    const int index = waitForSdlJoystick(kShifter);
    ASSERT_GE(index, 0) << "SDL does not list the shifter device; " << sdlList();
    EXPECT_EQ(SDL_JoystickGetDeviceVendor(index), UinputShifterDevice::kVendor);
    EXPECT_EQ(SDL_JoystickGetDeviceProduct(index), UinputShifterDevice::kProduct);
    EXPECT_FALSE(SDL_IsGameController(index)) << "SDL takes the shifter device for a gamepad";
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    EXPECT_EQ(SDL_JoystickNumButtons(stick), kShifterButtons);
    EXPECT_EQ(SDL_JoystickNumAxes(stick), 2);
    EXPECT_EQ(SDL_JoystickNumHats(stick), 0);

    // Gives SDL's button numbers, which count from 0: the shifter's button 3 is 2 here. Comparing
    // the whole list with {2} also shows that no other button is down.
    auto buttonsDown = [stick] {
        std::vector<int> down;
        for (int b = 0; b < SDL_JoystickNumButtons(stick); ++b) {
            if (SDL_JoystickGetButton(stick, b) != 0) {
                down.push_back(b);
            }
        }
        return down;
    };
    shifter.press(3, true);
    EXPECT_TRUE(vm::waitFor(
        [&] {
            SDL_JoystickUpdate();
            return buttonsDown() == std::vector<int>{2};
        },
        kArrival))
        << "button 3 is not SDL's button 2 alone";
    shifter.press(3, false);
    EXPECT_TRUE(vm::waitFor(
        [&] {
            SDL_JoystickUpdate();
            return buttonsDown().empty();
        },
        kArrival))
        << "button 3 stayed down at SDL";
    EXPECT_EQ(SDL_JoystickGetAxis(stick, 0), 0);
    EXPECT_EQ(SDL_JoystickGetAxis(stick, 1), 0);
    SDL_JoystickClose(stick);

    // The check can tell: a device with the buttons of a gamepad is one to SDL.
    UinputDevice gamepad("Trelvane test gamepad",
                         {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT,
                          BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR},
                         {ABS_X, ABS_Y, ABS_RX, ABS_RY, ABS_Z, ABS_RZ});
    ASSERT_TRUE(gamepad.ok()) << std::strerror(errno);
    // The gamepad is plugged while SDL is already running and the shifter is still listed, so it
    // is found by its own name and not by a fixed index.
    const int pad = waitForSdlJoystick("Trelvane test gamepad");
    ASSERT_GE(pad, 0) << sdlList();
    EXPECT_TRUE(SDL_IsGameController(pad)) << "a gamepad is no game controller to SDL";
}

// Plugged in before the stick, the shifter would take device id 0; the program's own reader
// leaves it out of its list and reads the stick at 0, whichever id is typed.
TEST_F(KernelStickShifterTest, TheProgramsStickReaderNeitherListsNorReadsIt) {
    SCOPED_TRACE(how());
    // The shifter holds button 1 down: a read of it would have button bit 1.
    shifter.press(1, true);
    vm::UinputStick stick("Trelvane test stick", -32768, 32767);
    ASSERT_TRUE(stick.plugged()) << stick.error();
    stick.move(32767, 0);
    vm::settleUdev();
    // The stick stays plugged between the rounds, but each round starts a new reader. The second
    // unplugs the stick and plugs it in again under that reader, with the shifter there all the
    // time.
    for (const bool readerFirst : {false, true}) {
        SCOPED_TRACE(readerFirst ? "the stick plugged in again while reading"
                                 : "both there before the reader started");
        SdlStickReader reader;
        ASSERT_TRUE(reader.isAvailable()) << reader.failure();
        if (readerFirst) {
            StickSample s;
            ASSERT_TRUE(vm::waitFor([&] { return reader.read(0, s); }, kArrival)) << sdlList();
            stick.unplug();
            // Until the read fails, the reader may not have noticed that the stick went. It also
            // shows that the shifter does not move into the free place.
            ASSERT_TRUE(vm::waitFor([&] { return !reader.read(0, s); }, kArrival));
            ASSERT_TRUE(stick.plug()) << stick.error();
            stick.move(32767, 0);
        }
        StickSample s;
        // The stick's X of 32767 is 65535 on the sample's scale, whereas the centred shifter would
        // read near 32768, so the shifter cannot meet this condition.
        ASSERT_TRUE(vm::waitFor([&] { return reader.read(0, s) && s.X == 65535; }, kArrival))
            << "device id 0 is not the stick; " << sdlList();
        EXPECT_EQ(s.Buttons, 0u) << "device id 0 reads the shifter's button";
        EXPECT_EQ(reader.connectedSticks(), (std::vector<StickInfo>{{0, "Trelvane test stick"}}))
            << sdlList();
        for (int id = 1; id < SdlStickReader::kPlaces; ++id) {
            EXPECT_FALSE(reader.read(static_cast<std::int16_t>(id), s)) << "device id " << id;
            EXPECT_EQ(reader.nodePath(static_cast<std::int16_t>(id)), nullptr);
        }
        const char* watched = reader.nodePath(0);
        // Must stop the test on null, since the comparison below reads the text behind the
        // pointer.
        ASSERT_NE(watched, nullptr);
        EXPECT_NE(watched, shifter.node) << "the window would wake on the shifter's reports";
    }
}

} // namespace
} // namespace trelvane
