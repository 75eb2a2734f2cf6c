// The texts of the key output's troubles: no virtual keyboard, a code without a key, a
// failed write.
#include "ui/KeyOutputTexts.h"

#include <cstdio>

namespace trelvane {

namespace {

struct Bilingual {
    std::string english;
    std::string chinese;
};

Bilingual reasonText(const KeyOutputProblem& p) {
    using Cause = KeyOutputProblem::Cause;
    const std::string why = (p.request.empty() ? "" : p.request + ": ") + p.error;
    if (p.request.empty() && p.cause == Cause::Missing) {
        return {"/dev/uinput does not exist (the uinput module is not loaded)",
                "/dev/uinput不存在（uinput模块未加载）"};
    }
    if (p.request.empty() && p.cause == Cause::Permission) {
        return {"no permission to open /dev/uinput", "没有打开/dev/uinput的权限"};
    }
    if (!p.request.empty()) {
        return {"/dev/uinput did not make the virtual keyboard (" + why + ")",
                "/dev/uinput未能创建虚拟键盘（" + why + "）"};
    }
    return {"/dev/uinput cannot be opened (" + why + ")", "无法打开/dev/uinput（" + why + "）"};
}

Bilingual remedyText(const KeyOutputProblem& p) {
    using Cause = KeyOutputProblem::Cause;
    const Cause cause = p.request.empty() ? p.cause : Cause::Other;
    if (cause == Cause::Missing) {
        return {"To fix it: run sudo modprobe uinput (the trelvane package loads the module at "
                "every start-up), then start Trelvane again.",
                "解决方法：运行 sudo modprobe uinput（trelvane软件包会在每次开机时加载该模块），"
                "然后重新启动Trelvane。"};
    }
    if (cause == Cause::Permission) {
        return {"To fix it: install the trelvane package, whose udev rule lets the user at the "
                "computer use /dev/uinput, or join the group that owns /dev/uinput; then log "
                "out and in again.",
                "解决方法：安装trelvane软件包（其udev规则允许坐在电脑前的用户使用/dev/uinput），"
                "或加入拥有/dev/uinput的用户组；然后注销并重新登录。"};
    }
    return {"To fix it: run sudo modprobe uinput and make sure you may write to /dev/uinput "
            "(the trelvane package's udev rule lets the user at the computer), then start "
            "Trelvane again.",
            "解决方法：运行 sudo modprobe uinput，并确认你有写入/dev/uinput的权限"
            "（trelvane软件包的udev规则允许坐在电脑前的用户写入），然后重新启动Trelvane。"};
}

} // namespace

std::string keyOutputStatus(const KeyOutputProblem& problem, KeyOutputFallback fallback) {
    const Bilingual reason = reasonText(problem);
    const Bilingual remedy = remedyText(problem);
    if (fallback == KeyOutputFallback::XServer) {
        return "Key output: " + reason.english +
               "; keys go out through the X server (XTest) instead and reach X11 programs "
               "only. " +
               remedy.english + "\n按键输出：" + reason.chinese +
               "，按键改经X服务器（XTest）发送，只有X11程序能收到。" + remedy.chinese;
    }
    return "Key output: " + reason.english +
           "; no X server with XTEST can be used either, so no key is sent. " + remedy.english +
           "\n按键输出：" + reason.chinese +
           "，也没有可用的带XTEST扩展的X服务器，因此不会发送任何按键。" + remedy.chinese;
}

std::string noKeyOutputMessage(const KeyOutputProblem& problem) {
    const Bilingual remedy = remedyText(problem);
    return "Trelvane cannot send keys: neither /dev/uinput nor an X server with the XTEST "
           "extension can be used. The stick is read and shown, but no gear key reaches a "
           "game.\n" +
           remedy.english +
           "\n\nTrelvane无法发送按键：/dev/uinput和带XTEST扩展的X服务器都无法使用。"
           "摇杆照常读取和显示，但档位键不会发送到游戏。\n" +
           remedy.chinese;
}

std::string noKeyForCodeText(bool byScanCode, std::uint16_t code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "&H%02X", static_cast<unsigned>(code));
    if (byScanCode) {
        return std::string("Scan code ") + hex + " names no key here; it is not sent.\n扫描码" +
               hex + "在此没有对应的按键，不会发送。";
    }
    return std::string("Virtual-key code ") + hex +
           " names no key here; it is not sent.\n虚拟键码" + hex + "在此没有对应的按键，不会发送。";
}

std::string keyWriteFailedText(const std::string& error) {
    return "Writing a key event to the virtual keyboard failed (" + error +
           "); keys may not reach the game.\n向虚拟键盘写入按键事件失败（" + error +
           "），按键可能无法到达游戏。";
}

std::string stickCannotBeReadText(std::int16_t deviceId) {
    const std::string id = std::to_string(deviceId);
    return "Joystick " + id + " cannot be read: no gear key is held / 无法读取摇杆 " + id +
           "：不按住任何档位键";
}

std::string systemKeyLeftOutText(const KeyboardInput& input) {
    char code[32];
    const bool byScanCode = (input.dwFlags & keyevent::ScanCode) != 0;
    std::snprintf(code, sizeof code, byScanCode ? "scan code 0x%04X" : "virtual-key code 0x%02X",
                  byScanCode ? input.wScan : input.wVk);
    char chinese[32];
    std::snprintf(chinese, sizeof chinese, byScanCode ? "扫描码 0x%04X" : "虚拟键码 0x%02X",
                  byScanCode ? input.wScan : input.wVk);
    return std::string("Not sent: ") + code +
           " is a system key (power, sleep, wake or Windows key) / 未发送：" + chinese +
           " 是系统按键（电源、睡眠、唤醒或 Windows 键）";
}

std::string keysBlockedText() {
    return "Keys cannot be sent to the program in front (run as administrator, or a secure "
           "screen) / 无法向前台程序发送按键（以管理员身份运行，或处于安全桌面）";
}

} // namespace trelvane
