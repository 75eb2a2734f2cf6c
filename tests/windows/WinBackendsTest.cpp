/*
 * Checks which concrete class sits behind each interface pointer that chooseWindowsBackends()
 * returns, and that the choice recorded beside the pointers agrees with it. The stick is the one
 * service whose expected result depends on the machine, so the test first asks a reader of its own
 * and then takes the matching branch.
 */
#include "platform/windows/WinBackends.h"
#include "platform/null/NullBackends.h"
#include "platform/null/NullDesktop.h"
#include "platform/windows/VJoyShifterDevice.h"
#include "platform/windows/WinDesktop.h"
#include "platform/windows/WinFileAccess.h"
#include "platform/windows/WinKeyInjector.h"
#include "platform/windows/WinStickReader.h"

#include <gtest/gtest.h>

namespace trelvane {
namespace {

// The pointer form of dynamic_cast gives null both for another type and for an empty pointer, so a
// backend that was not created counts as false here.
template <typename Want, typename Interface> bool is(const std::unique_ptr<Interface>& backend) {
    return dynamic_cast<const Want*>(backend.get()) != nullptr;
}

TEST(WinBackends, EachServiceGetsItsWindowsBackendWhereItIsAvailable) {
    const ChosenBackends b = chooseWindowsBackends();
    // Wine, like Windows, offers joystick slots even with no joystick attached.
    if (WinStickReader().isAvailable()) {
        EXPECT_TRUE(is<WinStickReader>(b.stick));
        EXPECT_EQ(b.choice.stick, BackendChoice::Stick::Winmm);
    } else {
        EXPECT_TRUE(is<NullStickReader>(b.stick));
        EXPECT_EQ(b.choice.stick, BackendChoice::Stick::Null);
    }
    EXPECT_EQ(b.wake, nullptr) << "the window's timer alone makes it tick";
    EXPECT_EQ(b.choice.keys, BackendChoice::Keys::SendInput);
    EXPECT_EQ(b.choice.keysTrouble, DeviceTrouble{});
    EXPECT_EQ(b.choice.shifter, BackendChoice::Shifter::VJoy);
    EXPECT_TRUE(is<WinKeyInjector>(b.keys));
    // Whether vJoy is installed is the device's to find out each time it is opened.
    EXPECT_TRUE(is<VJoyShifterDevice>(b.shifter));
    EXPECT_TRUE(is<WinSleepWaiter>(b.waiter));
    EXPECT_TRUE(is<WinDesktop>(b.desktop));
    EXPECT_TRUE(is<WinFileAccess>(b.files));
    EXPECT_TRUE(b.keys->isAvailable());
    EXPECT_TRUE(b.desktop->isAvailable());
}

} // namespace
} // namespace trelvane
