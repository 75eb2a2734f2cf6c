// The Linux program's choice of backends, as main() makes it, on a machine the test makes up:
// what it picks, what it says it picked, and what the window then says.
#include "platform/linux/LinuxBackends.h"

#include "platform/linux/SdlStickReader.h"
#include "platform/linux/StickWakeUp.h"
#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "platform/std/SleepWaiter.h"
#include "platform/std/StdFileAccess.h"
#include "ui/Form2.h"
#include "ui/KeyOutputTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace trelvane {
namespace {

// A machine whose /dev/uinput fails to open with `error` and that has no X server.
LinuxBackendSystem withoutUinput(int error) {
    LinuxBackendSystem system;
    const auto failing = [error] {
        errno = error;
        return -1;
    };
    system.keys.openUinput = failing;
    system.keys.display = ":9999";
    system.keys.xtestWatchdog = XTestKeyInjector::Watchdog::None;
    system.shifter.openUinput = failing;
    return system;
}

template <typename Want, typename Interface> bool is(const std::unique_ptr<Interface>& backend) {
    return dynamic_cast<const Want*>(backend.get()) != nullptr;
}

TEST(LinuxBackends, EachServiceGetsItsLinuxBackendAndTheChoiceSaysWhich) {
    const ChosenBackends b = chooseLinuxBackends({}, withoutUinput(ENOENT));
    ASSERT_TRUE(is<SdlStickReader>(b.stick)) << b.choice.stickFailure;
    EXPECT_TRUE(is<StickWakeUp>(b.wake));
    EXPECT_FALSE(b.keys->isAvailable()) << "neither uinput nor an X server";
    EXPECT_TRUE(is<UinputShifterDevice>(b.shifter));
    EXPECT_TRUE(is<SleepWaiter>(b.waiter));
    EXPECT_EQ(b.desktop, nullptr) << "the window's toolkit opens folders and files";
    EXPECT_TRUE(is<StdFileAccess>(b.files));
    EXPECT_EQ(b.choice.keysTrouble, (DeviceTrouble{DeviceTrouble::Kind::NotLoaded, ENOENT, {}}));
    EXPECT_EQ(
        chosenBackendLines(b.choice),
        (std::vector<std::string>{"joystick: SDL2 / 摇杆：SDL2", "key output / 按键输出: none / 无",
                                  "shifter device: uinput / 换挡器设备：uinput"}));
}

// Without /dev/uinput the program still gets the uinput shifter device: the window's status
// line then names uinput, and its details say how to load it, not that this system has no
// shifter device.
TEST(LinuxBackends, WithoutUinputTheShifterStatusSaysHowToLoadIt) {
    using Kind = DeviceTrouble::Kind;
    const struct {
        const char* name;
        int error;
        Kind kind;
        std::string line;
        std::vector<std::string> detailsHold;
    } rows[] = {
        {"no /dev/uinput",
         ENOENT,
         Kind::NotLoaded,
         "Shifter: uinput not loaded — details / 换挡器：未加载 uinput — 详情",
         {"The shifter device \"Trelvane shifter\" cannot be made: /dev/uinput does not exist "
          "(the uinput module is not loaded). To fix it: run sudo modprobe uinput",
          "\n无法创建换挡器设备“Trelvane shifter”：/dev/uinput不存在（uinput模块未加载）。"
          "解决方法：运行 sudo modprobe uinput"}},
        {"no access to /dev/uinput",
         EACCES,
         Kind::NoAccess,
         "Shifter: cannot be made — details / 换挡器：无法创建 — 详情",
         {"no permission to open /dev/uinput", "udev rule", "没有打开/dev/uinput的权限"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChosenBackends b = chooseLinuxBackends({}, withoutUinput(row.error));
        EXPECT_EQ(b.choice.shifter, BackendChoice::Shifter::Uinput);
        ScriptedDialogs dialogs;
        MemoryFileAccess files;
        NullDesktop desktop;
        files.files["/app/default.cfg"] = "//profile\r\n";
        files.files["/app/key.cfg"] = "//keys\r\n";
        Form2Services services{*b.stick, *b.keys, *b.waiter, dialogs, files, desktop, "/app"};
        services.shifterDevice = b.shifter.get();
        Form2 form(services);
        form.load();
        form.menu(CommandId::MenuOutputButtons);
        EXPECT_EQ(b.shifter->trouble().kind, row.kind);
        const std::vector<StatusLine> lines = form.statusLines();
        const auto shifterLine = std::find_if(lines.begin(), lines.end(), [](const StatusLine& l) {
            return l.text.rfind("Shifter: ", 0) == 0;
        });
        ASSERT_NE(shifterLine, lines.end());
        EXPECT_EQ(shifterLine->text, row.line);
        for (const std::string& part : row.detailsHold) {
            EXPECT_NE(shifterLine->details.find(part), std::string::npos)
                << part << " in " << shifterLine->details;
        }
        form.close();
    }
}

} // namespace
} // namespace trelvane
