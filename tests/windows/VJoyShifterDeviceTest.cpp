// The shifter device on the stand-in vJoy driver: the library found by the registry's full
// path, the device it takes, the buttons it sets and puts up, and each trouble as its kind.
#include "platform/windows/VJoyShifterDevice.h"
#include "tests/windows/VJoyRig.h"

#include <string>
#include <vector>

namespace trelvane {
namespace {

using namespace vjoytest;

std::wstring standInLibrary() {
    return standInFolder() + L"\\" + VJoyShifterDevice::kLibraryName;
}

// Looks the module up by its full path, so a library of the same name loaded from another folder
// does not count. GetModuleHandleW adds no reference, so asking does not keep the library loaded.
bool standInLoaded() {
    return GetModuleHandleW(standInLibrary().c_str()) != nullptr;
}

// Keeps one entry per call, in order and with repeats, so comparing the result with a one-element
// list checks both which device was called and that it was called just once.
std::vector<LONG> devicesOf(const std::vector<CallRecord>& calls) {
    std::vector<LONG> devices;
    for (const CallRecord& c : calls) {
        devices.push_back(c.device);
    }
    return devices;
}

TEST(VJoyShifterDevice, TakesTheFirstFreeDeviceWithEightButtonsAndGivesItBackWithAllUp) {
    struct Case {
        const char* name;
        std::vector<DeviceSetup> devices;
        REGSAM view;
        int taken;
        bool ownedBefore; // by this program, with buttons down: taken without acquiring
    };
    // In the first case device 1 has only 4 buttons, 2 is busy and 3 stays Missing from Driver's
    // constructor, so 4 is taken; 5 would do as well but comes later.
    const Case cases[] = {
        {"too few buttons, another program's, missing, then one of twelve",
         {{1, Free, 4}, {2, Busy, 8}, {4, Free, 12}, {5, Free, 8}},
         KEY_WOW64_64KEY,
         4,
         false},
        {"the last id", {{16, Free, 8}}, KEY_WOW64_64KEY, 16, false},
        {"installed by a 32-bit installer", {{1, Free, 8}}, KEY_WOW64_32KEY, 1, false},
        {"already this program's", {{3, Free, 8}}, KEY_WOW64_64KEY, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, which empties the block, so owners and calls of the case before
        // do not count. Declared before the device, it is destroyed after it, and the block
        // outlives the device's last calls.
        Driver driver;
        ASSERT_TRUE(driver.ready());
        driver.setUp(c.devices);
        // Starting from 0xFF makes the later check for 0 show that open() put the buttons up; in
        // the other cases they are 0 from the start.
        if (c.ownedBefore) {
            driver.state().owner[c.taken] = GetCurrentProcessId();
            driver.state().buttons[c.taken] = 0xFF;
        }
        // Has to stand before open(), which finds the library through this value. The other
        // registry view is emptied, so the 32-bit case cannot pass by way of the 64-bit one.
        const InstalledFolder installed(standInFolder(), c.view);
        VJoyShifterDevice device;
        EXPECT_TRUE(device.isAvailable());
        ASSERT_TRUE(device.open()) << testing::PrintToString(device.trouble());
        EXPECT_TRUE(device.isOpen());
        EXPECT_EQ(device.deviceId(), static_cast<unsigned>(c.taken));
        EXPECT_EQ(device.trouble(), DeviceTrouble{});
        EXPECT_TRUE(standInLoaded());
        // Devices passed over must be left without an owner too, not just the right one taken.
        for (int id = 1; id <= kDevices; ++id) {
            EXPECT_EQ(driver.owner(id), id == c.taken ? GetCurrentProcessId() : 0) << id;
        }
        EXPECT_EQ(devicesOf(driver.calls(Call::Acquire)),
                  c.ownedBefore ? std::vector<LONG>{} : std::vector<LONG>{c.taken});
        EXPECT_EQ(devicesOf(driver.calls(Call::ResetButtons)), std::vector<LONG>{c.taken});
        EXPECT_EQ(driver.buttons(c.taken), 0);

        // Button n is bit n - 1 of the mask: 3 gives 0b100, and 8 adds 0b1000'0000. Letting 3 go
        // must leave 8 down.
        EXPECT_TRUE(device.setButton(3, true));
        EXPECT_EQ(driver.buttons(c.taken), 0b100);
        EXPECT_TRUE(device.setButton(kShifterButtons, true));
        EXPECT_EQ(driver.buttons(c.taken), 0b1000'0100);
        EXPECT_TRUE(device.setButton(3, false));
        EXPECT_EQ(driver.buttons(c.taken), 0b1000'0000);
        // Buttons the shifter does not have reach no driver.
        const std::size_t callsBefore = driver.calls().size();
        // These are the numbers just outside 1 to 8. In the first case the device has twelve
        // buttons, so 9 exists there and is still refused.
        EXPECT_FALSE(device.setButton(0, true));
        EXPECT_FALSE(device.setButton(kShifterButtons + 1, true));
        EXPECT_EQ(driver.calls().size(), callsBefore);

        device.close();
        EXPECT_FALSE(device.isOpen());
        EXPECT_EQ(driver.buttons(c.taken), 0);
        EXPECT_EQ(driver.owner(c.taken), 0u);
        // A copy taken after close(), which also serves below to show that later calls add
        // nothing.
        const std::vector<CallRecord> calls = driver.calls();
        // Without two calls, the unsigned size() - 2 below would wrap around and index far outside
        // the vector.
        ASSERT_GE(calls.size(), 2u);
        // The order matters: the buttons go up while the device is still this program's, and only
        // then is it given back.
        EXPECT_EQ(calls[calls.size() - 2].call, Call::ResetButtons);
        EXPECT_EQ(calls.back().call, Call::Relinquish);
        EXPECT_EQ(calls.back().device, c.taken);
        EXPECT_FALSE(standInLoaded());
        // Closed, it sets nothing.
        EXPECT_FALSE(device.setButton(3, true));
        EXPECT_EQ(driver.calls().size(), calls.size());
    }
}

// Destroyed while open (the program's end), the device puts its buttons up and gives the
// device back.
TEST(VJoyShifterDevice, GoingAwayOpenPutsTheButtonsUpAndGivesTheDeviceBack) {
    Driver driver;
    ASSERT_TRUE(driver.ready());
    driver.setUp({{1, Free, 8}});
    const InstalledFolder installed(standInFolder());
    {
        // The inner block ends the device's life before the checks, while the driver's block and
        // the registry value are still there.
        VJoyShifterDevice device;
        ASSERT_TRUE(device.open());
        EXPECT_TRUE(device.setButton(6, true));
        EXPECT_EQ(driver.buttons(1), 0b10'0000);
    }
    EXPECT_EQ(driver.buttons(1), 0);
    EXPECT_EQ(driver.owner(1), 0u);
    EXPECT_FALSE(standInLoaded());
}

// A button the driver refuses (the device taken away under the program) is a trouble until
// a button goes out again.
TEST(VJoyShifterDevice, AButtonTheDriverRefusesIsATrouble) {
    Driver driver;
    ASSERT_TRUE(driver.ready());
    driver.setUp({{2, Free, 8}});
    const InstalledFolder installed(standInFolder());
    VJoyShifterDevice device;
    ASSERT_TRUE(device.open());
    // Any id but this process's own makes the device look taken by another program, while the
    // VJoyShifterDevice still counts as open.
    driver.state().owner[2] = GetCurrentProcessId() + 4;
    EXPECT_FALSE(device.setButton(1, true));
    EXPECT_EQ(device.trouble().kind, DeviceTrouble::Kind::Failed);
    EXPECT_EQ(device.trouble().detail, "vJoy device 2");
    // Ownership comes back without a new open(): the next button that goes out is enough to clear
    // the trouble.
    driver.state().owner[2] = GetCurrentProcessId();
    EXPECT_TRUE(device.setButton(1, true));
    EXPECT_EQ(device.trouble(), DeviceTrouble{});
}

TEST(VJoyShifterDevice, EachTroubleIsReportedAsItsKindAndNothingIsLeftTaken) {
    const std::wstring standIn = standInFolder();
    // This folder exists but holds no library, so the load itself fails and gives
    // ERROR_MOD_NOT_FOUND.
    wintest::TempFolder empty;
    const std::wstring emptyFolder = empty.path().wstring();
    struct Case {
        const char* name;
        std::optional<std::wstring> installedFolder; // none: vJoy's key is not there
        bool enabled;
        std::vector<DeviceSetup> devices;
        LONG acquireError;
        DeviceTrouble expected;
    };
    // Each case spoils one condition and leaves the earlier ones good, so the expected kind can
    // come from that step alone. The system error is 0 where no system or driver error is behind
    // the trouble, and the detail narrows from "vJoy" to a path or a device.
    const Case cases[] = {
        {"no vJoy in the registry",
         std::nullopt,
         true,
         {{1, Free, 8}},
         0,
         {DeviceTrouble::Kind::NotInstalled, 0, "vJoy"}},
        {"no library in the folder the registry names",
         emptyFolder,
         true,
         {{1, Free, 8}},
         0,
         {DeviceTrouble::Kind::NotInstalled, ERROR_MOD_NOT_FOUND,
          toUtf8(emptyFolder + L"\\vJoyInterface.dll")}},
        {"the driver not enabled",
         standIn,
         false,
         {{1, Free, 8}},
         0,
         {DeviceTrouble::Kind::NotInstalled, 0, "vJoy"}},
        {"no device", standIn, true, {}, 0, {DeviceTrouble::Kind::NoDevice, 0, "vJoy"}},
        {"only devices of fewer than eight buttons",
         standIn,
         true,
         {{1, Free, 7}, {2, Free, 4}},
         0,
         {DeviceTrouble::Kind::NoDevice, 0, "vJoy"}},
        {"the one of eight buttons busy with another program",
         standIn,
         true,
         {{1, Busy, 8}, {2, Free, 4}},
         0,
         {DeviceTrouble::Kind::NoDevice, 0, "vJoy"}},
        {"the driver refuses the device",
         standIn,
         true,
         {{1, Free, 8}},
         ERROR_ACCESS_DENIED,
         {DeviceTrouble::Kind::Failed, ERROR_ACCESS_DENIED, "vJoy device 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver driver;
        ASSERT_TRUE(driver.ready());
        driver.setUp(c.devices);
        // Comes after setUp(), which always enables the driver and would undo the case's setting.
        driver.state().enabled = c.enabled ? 1 : 0;
        driver.state().acquireError = c.acquireError;
        const InstalledFolder installed(c.installedFolder);
        VJoyShifterDevice device;
        EXPECT_FALSE(device.open());
        EXPECT_FALSE(device.isOpen());
        EXPECT_EQ(device.trouble(), c.expected);
        EXPECT_FALSE(device.setButton(1, true));
        // Holds for the busy device as well, since setUp() sets its status but no owner.
        for (int id = 1; id <= kDevices; ++id) {
            EXPECT_EQ(driver.owner(id), 0u) << id;
        }
        EXPECT_FALSE(standInLoaded());
    }
}

// A folder the registry names relatively is never looked for along the search order, the
// working folder first, even where the library lies there.
TEST(VJoyShifterDevice, ARelativeFolderInTheRegistryIsNotLookedFor) {
    Driver driver;
    ASSERT_TRUE(driver.ready());
    driver.setUp({{1, Free, 8}});
    const std::wstring folder = standInFolder();
    // Splits the folder into parent and last name: C:\\a\\b would give C:\\a and b.
    const std::size_t cut = folder.find_last_of(L'\\');
    ASSERT_NE(cut, std::wstring::npos);
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    // Both names really lead to the library from the working folder set below: "." from inside the
    // folder, its last name from the parent. A lookup relative to the working folder would
    // therefore succeed and fail the test.
    for (const std::wstring& relative : {std::wstring(L"."), folder.substr(cut + 1)}) {
        SCOPED_TRACE(toUtf8(relative));
        ASSERT_TRUE(
            SetCurrentDirectoryW((relative == L"." ? folder : folder.substr(0, cut)).c_str()));
        const InstalledFolder installed(relative);
        VJoyShifterDevice device;
        EXPECT_FALSE(device.open());
        EXPECT_EQ(device.trouble(), (DeviceTrouble{DeviceTrouble::Kind::NotInstalled, 0, "vJoy"}));
        // No call at all means the path was turned down before the driver was asked anything.
        EXPECT_TRUE(driver.calls().empty());
        EXPECT_FALSE(standInLoaded());
        SetCurrentDirectoryW(before);
    }
}

} // namespace
} // namespace trelvane
