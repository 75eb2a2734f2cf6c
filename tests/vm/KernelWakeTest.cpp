// The window ticks the moment a real stick reports: a uinput joystick read through SDL and
// watched through its evdev node, with Timer1 held still, so that every tick counted is one
// that a report started. Runs as root inside the virtual machine, on the offscreen platform.
#include "engine/v9module.h"
#include "platform/linux/SdlStickReader.h"
#include "platform/linux/StickWakeUp.h"
#include "platform/linux/TimerFdTickSource.h"
#include "platform/null/NullBackends.h"
#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "tests/vm/InputDevices.h"
#include "ui/Form2.h"
#include "ui/qt/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace trelvane {
namespace {

using vm::Milliseconds;
using vm::UinputStick;

constexpr const char* kStickName = "Trelvane wake test stick";
constexpr Milliseconds kArrival{30000};

// Runs the event loop until `until` holds or the time is up.
bool spinUntil(const std::function<bool()>& until, Milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!until()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for a while.
void spin(Milliseconds time) {
    spinUntil([] { return false; }, time);
}

TEST(KernelWake, EachReportOfTheStickRunsOneTickThatSeesIt) {
    UinputStick stick(kStickName, -32768, 32767);
    ASSERT_TRUE(stick.plug()) << stick.error();
    vm::settleUdev();
    SdlStickReader reader;
    ASSERT_TRUE(reader.isAvailable()) << reader.failure();
    StickWakeUp wake(reader);

    // The stick's device id, from the reader's list.
    std::int16_t id = -1;
    ASSERT_TRUE(vm::waitFor(
        [&] {
            for (const StickInfo& s : reader.connectedSticks()) {
                if (s.name == kStickName) {
                    id = s.deviceId;
                }
            }
            return id >= 0;
        },
        kArrival));

    NullKeyInjector keys;
    NullWaiter waiter;
    ScriptedDialogs dialogs;
    MemoryFileAccess files;
    NullDesktop desktop;
    files.files["/vm/default.cfg"] = "DEVID=" + std::to_string(id) + "\r\n";
    files.files["/vm/key.cfg"] = "//keys\r\n";
    Form2 form(Form2Services{reader, keys, waiter, dialogs, files, desktop, "/vm"});
    TimerFdTickSource clock;
    qt::ShellOptions options;
    options.wake = &wake;
    options.ticks = &clock;
    qt::MainWindow window(form, options);
    form.load();
    ASSERT_EQ(form.shifter().settings().DeviceId, id);
    // Timer1 held still: only the stick's reports, and the ticks the test runs, tick.
    ASSERT_TRUE(window.startTicking(std::chrono::hours(1)));
    window.tick(); // as Timer1's first tick: the stick's node is followed from here on

    // Moves the stick (raw units, 0 to 65535) as one report; the ticks it caused.
    const auto report = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint64_t before = window.tickCount();
        stick.move(static_cast<int>(x) - 32768, static_cast<int>(y) - 32768);
        spinUntil([&] { return window.tickCount() > before; }, Milliseconds(10000));
        spin(Milliseconds(300)); // and no more after it
        return window.tickCount() - before;
    };
    const std::uint32_t places[][2] = {{1000, 2000}, {30000, 2000}, {32767, 32767}, {65535, 0}};
    for (const auto& p : places) {
        SCOPED_TRACE(p[0]);
        EXPECT_EQ(report(p[0], p[1]), 1u) << "one report, one tick";
        EXPECT_EQ(form.shifter().sample.X, p[0]) << "the tick saw the new position";
        EXPECT_EQ(form.shifter().sample.Y, p[1]);
    }
    spin(Milliseconds(500));
    const std::uint64_t resting = window.tickCount();
    spin(Milliseconds(500));
    EXPECT_EQ(window.tickCount(), resting) << "a stick at rest reports nothing";

    // Unplugged: its node goes away (which wakes a tick); the ticks of Timer1 then find no
    // stick to read.
    stick.unplug();
    EXPECT_TRUE(vm::waitFor(
        [&] {
            QCoreApplication::processEvents();
            window.tick();
            return form.tickCycle().stickLost();
        },
        kArrival));
    const std::uint64_t gone = window.tickCount();
    spin(Milliseconds(500));
    EXPECT_EQ(window.tickCount(), gone) << "a node that went is no longer watched";

    // Plugged in again: Timer1's next tick finds it in its place and follows its new node.
    ASSERT_TRUE(stick.plug()) << stick.error();
    vm::settleUdev();
    ASSERT_TRUE(vm::waitFor(
        [&] {
            window.tick();
            return !form.tickCycle().stickLost();
        },
        kArrival));
    EXPECT_EQ(report(20000, 40000), 1u);
    EXPECT_EQ(form.shifter().sample.X, 20000u);
    EXPECT_EQ(report(40000, 20000), 1u);
    EXPECT_EQ(form.shifter().sample.X, 40000u);
    window.stopTicking();
    form.close();
}

} // namespace
} // namespace trelvane

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
