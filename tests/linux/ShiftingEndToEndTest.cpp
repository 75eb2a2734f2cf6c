// The window model with the Linux backends in one process: SDL's virtual joystick
// moves, gear keys arrive at a focused X window. Runs under with-xvfb.sh.
#include "platform/linux/EvdevKeyInjector.h"
#include "platform/linux/SdlStickReader.h"
#include "platform/linux/XTestKeyInjector.h"
#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "platform/std/SleepWaiter.h"
#include "ui/Form2.h"

#include "tests/linux/FocusedWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trelvane {
namespace {

constexpr unsigned kC = 54;

class ShiftingEndToEndTest : public ::testing::Test {
protected:
    // Starts the window with the profile given and key.cfg putting gear 3 on C, on a
    // virtual stick resting in neutral.
    void start(const std::string& profile) {
        ASSERT_TRUE(window.ok());
        ASSERT_TRUE(reader.isAvailable()) << reader.failure();
        ASSERT_TRUE(keys.isAvailable()) << keys.failure();
        stickIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
        ASSERT_GE(stickIndex, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(stickIndex);
        move(32767, 32767);
        files.files["/app/default.cfg"] = "DEVID=" + std::to_string(stickIndex) + "\r\n" + profile;
        files.files["/app/key.cfg"] = "DXGG3=&H2E\r\n";
        form = std::make_unique<Form2>(
            Form2Services{reader, keys, waiter, dialogs, files, desktop, "/app"});
        form->load();
        // The device-id field changed at start-up; the focus moves on without a keystroke.
        EXPECT_TRUE(window.keys(1, 200).empty()) << "a key at start-up";
    }
    void TearDown() override {
        if (form) {
            form->close();
        }
        if (stick != nullptr) {
            SDL_JoystickClose(stick);
            SDL_JoystickDetachVirtual(stickIndex);
        }
    }
    // Moves the stick to a place on the 0 to 65535 scale.
    void move(int x, int y) {
        SDL_JoystickSetVirtualAxis(stick, 0, static_cast<Sint16>(x - 32768));
        SDL_JoystickSetVirtualAxis(stick, 1, static_cast<Sint16>(y - 32768));
    }
    // One tick of the window's timer, which sends what it asked for at its end.
    void tick(int x, int y) {
        move(x, y);
        form->timerTick();
    }

    FocusedWindow window;
    SdlStickReader reader;
    XTestKeyInjector keys;
    SleepWaiter waiter;
    ScriptedDialogs dialogs;
    MemoryFileAccess files;
    NullDesktop desktop;
    std::unique_ptr<Form2> form;
    int stickIndex = -1;
    SDL_Joystick* stick = nullptr;
};

TEST_F(ShiftingEndToEndTest, PressAndHoldThroughTheGapIntoGearThree) {
    ASSERT_NO_FATAL_FAILURE(start("PRSHD=1\r\n"));
    for (int i = 0; i < 5; ++i) {
        tick(32767, 32767); // neutral: seven key-ups a tick, none of them for a held key
    }
    tick(32767, 20000); // the gap
    tick(30000, 2000);  // gear 3
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{true, kC}}));
    EXPECT_EQ(form->tickCycle().readout().rfind("X:  30000\rY:  2000", 0), 0u);
    tick(30000, 2000);
    tick(32767, 20000);
    tick(32767, 32767); // back in neutral: C comes up
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{false, kC}}));
    tick(32767, 20000);
    tick(30000, 2000); // gear 3 again
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{true, kC}}));
    // Unplugged in gear: the stick holds no key any more, and sends nothing after that.
    SDL_JoystickClose(stick);
    stick = nullptr;
    SDL_JoystickDetachVirtual(stickIndex);
    form->timerTick();
    EXPECT_EQ(window.keys(1), (std::vector<XKey>{{false, kC}}));
    form->timerTick();
    EXPECT_TRUE(window.keys(1, 200).empty());
}

TEST_F(ShiftingEndToEndTest, PressThenReleaseSendsTheKeyDownBeforeTheWait) {
    ASSERT_NO_FATAL_FAILURE(start("PRSHD=0\r\n"));
    tick(32767, 32767);
    tick(32767, 20000);
    tick(30000, 2000);
    EXPECT_EQ(window.keys(2), (std::vector<XKey>{{true, kC}, {false, kC}}));
    ASSERT_EQ(window.times.size(), 2u);
    const auto down = window.times[window.times.size() - 2];
    const auto up = window.times.back();
    EXPECT_GE(up - down, 40u) << "the key-down went out before the 50 ms wait";
}

} // namespace
} // namespace trelvane
