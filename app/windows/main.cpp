// trelvane.exe [--folder DIR]: the shifter with its window, on Windows. The program is
// portable: its folder, where default.cfg and key.cfg live, is the folder of trelvane.exe.
#include "files/Dialogs.h"
#include "platform/windows/WinBackends.h"
#include "platform/windows/WinCrashGuard.h"
#include "platform/windows/WinFileAccess.h"
#include "platform/windows/WinForegroundRights.h"
#include "platform/windows/WinInstanceLock.h"
#include "platform/windows/WinKeyInjector.h"
#include "platform/windows/WinKeyWatchdog.h"
#include "platform/windows/WinProcess.h"
#include "ui/Form2.h"
#include "ui/ProgramTexts.h"
#include "ui/ShellText.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32Dialogs.h"

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef TRELVANE_VERSION
#define TRELVANE_VERSION "0"
#endif

namespace {

// Shown in a message box, whose font is proportional: plain sentences, no columns lined up
// with spaces.
const char* const kUsage =
    "Usage: trelvane.exe [--folder DIR]\n\n"
    "--folder DIR: the program's folder, which holds default.cfg and key.cfg (by default the "
    "folder of trelvane.exe).\n"
    "--help: shows this text.\n"
    "--version: shows the program's version.\n\n"
    "用法：trelvane.exe [--folder 目录]\n\n"
    "--folder 目录：程序目录，存放 default.cfg 和 key.cfg（默认为 trelvane.exe 所在目录）。\n"
    "--help：显示本说明。\n"
    "--version：显示程序版本。";

// A program of the GUI subsystem has no console to write to.
int tell(const std::string& text, UINT icon, int status) {
    MessageBoxW(nullptr, trelvane::win32::wide(trelvane::displayText(text)).c_str(),
                trelvane::win32::wide(trelvane::kMessageBoxTitle).c_str(), MB_OK | icon);
    return status;
}

bool isFolder(const std::string& utf8) {
    const DWORD attributes =
        GetFileAttributesW(trelvane::longPathForm(trelvane::win32::wide(utf8)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    using namespace trelvane;
    const std::vector<std::string> args = commandLineArguments();
    // Started by a copy of the program as the watchdog of its keys: no window, no lock.
    if (args.size() > 1 && args[1] == WinKeyWatchdog::kOption) {
        WinKeyInjector keys;
        return runKeyWatchdog(std::vector<std::string>(args.begin() + 2, args.end()), keys);
    }
    std::string folder;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--folder" && i + 1 < args.size()) {
            folder = args[++i];
        } else if (arg == "--help" || arg == "-h" || arg == "/?") {
            return tell(kUsage, 0, 0);
        } else if (arg == "--version") {
            return tell(std::string("trelvane " TRELVANE_VERSION " (") + Form2::kDisplayName + ")",
                        0, 0);
        } else {
            return tell("Unknown option or missing value: " + arg + "\n未知选项或缺少参数：" + arg +
                            "\n\n" + kUsage,
                        MB_ICONERROR, 2);
        }
    }
    if (folder.empty()) {
        folder = programFolder();
    } else if (!isFolder(folder)) {
        return tell(folder + " is not a folder.\n" + folder + " 不是目录。", MB_ICONERROR, 2);
    } else {
        // The open dialog starts there, whatever the working folder is then.
        std::error_code ec;
        const std::filesystem::path absolute =
            std::filesystem::absolute(std::filesystem::path(win32::wide(folder)), ec);
        if (!ec) {
            folder = win32::utf8(absolute.lexically_normal().wstring());
        }
    }

    // The version 6 controls of the manifest.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);

    WinCrashGuard::install();
    // One copy per session: a second one would read the same stick and send every key twice.
    const WinInstanceLock instance(L"Trelvane.Window");
    if (instance.heldByAnother()) {
        // The user asked for the window: the one open comes out of the task bar now, behind
        // the box, and to the front once the box is answered (brought there first, it would
        // hide the box).
        const HWND running = win32::MainWindow::otherCopysWindow();
        if (running != nullptr && IsIconic(running)) {
            ShowWindow(running, SW_SHOWNOACTIVATE);
        }
        tell(kAlreadyRunningMessage, MB_ICONINFORMATION, 1);
        if (running != nullptr) {
            SetForegroundWindow(running);
        }
        return 1;
    }
    win32::Win32Dialogs dialogs;

    // Before the first key: it releases them when this process is ended outright.
    WinKeyWatchdog watchdog;
    ChosenBackends backends = chooseWindowsBackends(&watchdog);
    Form2Services services{*backends.stick, *backends.keys,  *backends.waiter,
                           dialogs,         *backends.files, *backends.desktop,
                           folder};
    services.shifterDevice = backends.shifter.get();
    Form2 form(services);
    // A crash from here on first releases the keys held down.
    const ReleaseOnCrash releaseOnCrash(form);
    win32::MainWindow window(form);
    if (window.hwnd() == nullptr) {
        return tell("The window cannot be created.\n无法创建窗口。", MB_ICONERROR, 1);
    }
    // The start-up sequence, its message boxes included, runs before the window is shown.
    form.load();
    if (form.isClosed()) {
        return 0;
    }
    dialogs.setOwner(window.hwnd());
    const ForegroundRights foregroundRights;
    window.setKeyTargetCheck([&] { return foregroundRights.foregroundOutranksUs(); });
    window.syncView();
    window.show(showCommand);
    return window.run();
}
