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

// No lock could be had that keeps a second copy from starting (`problem` says why): the
// program does not start.
inline std::string noInstanceLockMessage(const std::string& problem) {
    return "Trelvane cannot make sure that it runs only once (" + problem +
           "), so it does not start: two copies would read the same joystick and send every key "
           "twice.\r"
           "Trelvane 无法确保只运行一个副本（" +
           problem + "），因此不启动：两个副本会读取同一个摇杆，每个按键都会发送两次。";
}

// The save dialog's question when the name chosen, with its extension, is taken.
inline std::string replaceFileQuestion(const std::string& name) {
    return name + " already exists.\rDo you want to replace it?\r\r" + name +
           " 已存在。\r要替换它吗？";
}

} // namespace trelvane
