#pragma once

#include <string>

namespace trelvane {

// Texts the window programs show beside the window's own.

// A second copy of the window program is started for the same user (in the same session on
// Windows): it says so and ends.
inline constexpr const char* kAlreadyRunningMessage =
    "Trelvane is already running: two copies would read the same joystick and send every key "
    "twice. Use the Trelvane window that is open.\r"
    "Trelvane 已在运行：两个副本会读取同一个摇杆，每个按键都会发送两次。请使用已打开的 "
    "Trelvane 窗口。";

// The save dialog's question when the name chosen, with its extension, is taken.
inline std::string replaceFileQuestion(const std::string& name) {
    return name + " already exists.\rDo you want to replace it?\r\r" + name +
           " 已存在。\r要替换它吗？";
}

} // namespace trelvane
