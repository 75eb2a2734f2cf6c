#pragma once

#include <string>
#include <system_error>

namespace trelvane {

// Texts the window programs show beside the window's own.

// A second copy of the window program is started for the same user (in the same session on
// Windows): it says so and ends.
inline constexpr const char* kAlreadyRunningMessage =
    "Trelvane is already running: two copies would read the same joystick and send every key "
    "twice. Use the Trelvane window that is open.\r"
    "Trelvane 已在运行：两个副本会读取同一个摇杆，每个按键都会发送两次。请使用已打开的 "
    "Trelvane 窗口。";

// No lock could be had that keeps a second copy from starting, at `path` for the system's
// error `systemError` (0: the folder is not the user's alone): the program does not start.
inline std::string noInstanceLockMessage(const std::string& path, int systemError) {
    const std::string problem =
        systemError != 0
            ? path + ": " + std::error_code(systemError, std::generic_category()).message()
            : path + " is not a folder of this user's alone";
    return "Trelvane cannot make sure that it runs only once (" + problem +
           "), so it does not start: two copies would read the same joystick and send every key "
           "twice.\r"
           "Trelvane 无法确保只运行一个副本（" +
           problem + "），因此不启动：两个副本会读取同一个摇杆，每个按键都会发送两次。";
}

// The three programs, for their answers to the command line.
enum class Program {
    Window,        // trelvane, the Linux window program: answers on the terminal
    WindowsWindow, // trelvane.exe: answers in a message box, having no console
    Cli,           // trelvane-cli: answers on the terminal
};

// A program's usage, as --help shows it. trelvane.exe's goes to a message box, whose font is
// proportional: plain sentences, no columns lined up with spaces.
inline const char* usageText(Program program) {
    switch (program) {
    case Program::Window:
        return "usage: trelvane [--folder DIR]\n"
               "  --folder DIR  the program's folder, holding default.cfg and key.cfg\n"
               "                (default: $XDG_CONFIG_HOME/trelvane, or ~/.config/trelvane)\n"
               "  --help        this text\n"
               "  --version     the program's version\n"
               "用法：trelvane [--folder 目录]（目录：存放 default.cfg 和 key.cfg 的程序目录）\n";
    case Program::WindowsWindow:
        return "Usage: trelvane.exe [--folder DIR]\n\n"
               "--folder DIR: the program's folder, which holds default.cfg and key.cfg (by "
               "default the folder of trelvane.exe).\n"
               "--help: shows this text.\n"
               "--version: shows the program's version.\n\n"
               "用法：trelvane.exe [--folder 目录]\n\n"
               "--folder 目录：程序目录，存放 default.cfg 和 key.cfg（默认为 trelvane.exe "
               "所在目录）。\n"
               "--help：显示本说明。\n"
               "--version：显示程序版本。";
    case Program::Cli:
        return "usage: trelvane-cli [--folder DIR] [SCRIPT]\n"
               "  --folder DIR  the program's folder (default: the working folder)\n"
               "  SCRIPT        a script file; standard input when absent or -\n"
               "  --help        this text\n"
               "  --version     the program's version\n"
               "用法：trelvane-cli [--folder 目录] [脚本]（目录：程序目录，默认为当前目录；"
               "脚本：脚本文件，省略或为 - 时读标准输入）\n";
    }
    return "";
}

// A program's version, as --version shows it; `displayName` is the window's name for it.
inline std::string versionText(Program program, const std::string& version,
                               const std::string& displayName) {
    const std::string name = program == Program::Cli ? "trelvane-cli" : "trelvane";
    const std::string line = name + " " + version + " (" + displayName + ")";
    return program == Program::WindowsWindow ? line : line + "\n";
}

// The command line holds `argument`, which the program does not take (an unknown option, an
// option without its value, an operand too many): what it says, with its usage.
inline std::string wrongArgumentText(Program program, const std::string& argument) {
    switch (program) {
    case Program::Window:
        return "trelvane: unknown option or missing value: " + argument +
               "\ntrelvane：未知选项或缺少参数：" + argument + "\n" + usageText(program);
    case Program::WindowsWindow:
        return "Unknown option or missing value: " + argument + "\n未知选项或缺少参数：" +
               argument + "\n\n" + usageText(program);
    case Program::Cli:
        return usageText(program);
    }
    return "";
}

// The save dialog's question when the name chosen, with its extension, is taken.
inline std::string replaceFileQuestion(const std::string& name) {
    return name + " already exists.\rDo you want to replace it?\r\r" + name +
           " 已存在。\r要替换它吗？";
}

} // namespace trelvane
