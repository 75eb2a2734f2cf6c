// trelvane.exe [--folder DIR]: the shifter with its window, on Windows. The program is
// portable: its folder, where default.cfg and key.cfg live, is the folder of trelvane.exe.
#include "app/common/CommandLine.h"
#include "files/Dialogs.h"
#include "platform/windows/WinBackends.h"
#include "platform/windows/WinCrashGuard.h"
#include "platform/windows/WinFileAccess.h"
#include "platform/windows/WinForegroundRights.h"
#include "platform/windows/WinInstanceLock.h"
#include "platform/windows/WinKeyInjector.h"
#include "platform/windows/WinKeyWatchdog.h"
#include "platform/windows/WinProcess.h"
#include "text/WideText.h"
#include "ui/Form2.h"
#include "ui/ProgramTexts.h"
#include "ui/ShellText.h"
#include "ui/win32/MainWindow.h"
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

// A program of the GUI subsystem has no console to write to.
int tell(const std::string& text, UINT icon, int status) {
    MessageBoxW(nullptr, trelvane::toWideShown(trelvane::displayText(text)).c_str(),
                trelvane::toWideShown(trelvane::kMessageBoxTitle).c_str(), MB_OK | icon);
    return status;
}

bool isFolder(const std::string& utf8) {
    const DWORD attributes =
        GetFileAttributesW(trelvane::longPathForm(trelvane::toWideShown(utf8)).c_str());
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
    const CommandLine line = parseCommandLine(Program::WindowsWindow, args);
    if (line.ask != CommandLine::Ask::Run) {
        const CommandLineAnswer answer =
            answerCommandLine(Program::WindowsWindow, line, TRELVANE_VERSION);
        return tell(answer.text, answer.isError ? MB_ICONERROR : 0, answer.status);
    }
    std::string folder = line.folder;
    if (folder.empty()) {
        folder = programFolder();
    } else if (!isFolder(folder)) {
        return tell(folder + " is not a folder.\n" + folder + " 不是目录。", MB_ICONERROR, 2);
    } else {
        // The open dialog starts there, whatever the working folder is then.
        std::error_code ec;
        const std::filesystem::path absolute =
            std::filesystem::absolute(std::filesystem::path(toWideShown(folder)), ec);
        if (!ec) {
            folder = toUtf8(absolute.lexically_normal().wstring());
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
    win32::MainWindow window(form, &WinKeyInjector::isOwnKey);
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
