// The texts of the key output's troubles: no virtual keyboard, a code without a key, a
// failed write.
#include "ui/KeyOutputTexts.h"

#include <cstdio>
#include <system_error>

namespace trelvane {

namespace {

// Turns the backends' reports on key output, joystick and shifter device into finished English and
// Chinese text. Nothing here keeps state or writes anything out: every function hands its text
// back to the caller. Troubles come as a short line for the window's status and a longer text with
// the details, so the two of a pair need to change together. At start-up, keyOutputNotice picks
// the fallback from the chosen key backend and has reasonText and remedyText fill in why the
// virtual keyboard failed and what to do. While keys are going out, keyOutputTroubleLine and
// keyOutputTroubleText choose the wording by the kind of trouble.
struct Bilingual {
    std::string english;
    std::string chinese;
};

// A code as the key file writes it ("&H2E"), and the names of its kind.
struct CodeNames {
    // Owned by the struct, because codeNames formats it in a buffer that ends with the call. The
    // three names beside it point at string literals and need no owner.
    std::string hex;
    const char* english;
    const char* englishFirst; // at the start of a sentence
    const char* chinese;
};

// Pads the code to two hexadecimal digits and lets larger codes grow: 5 gives "&H05", 0x11D gives
// "&H11D". The longest result, "&HFFFF", takes seven bytes with its terminator, so the buffer of
// eight holds any 16-bit code.
CodeNames codeNames(bool byScanCode, std::uint16_t code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "&H%02X", static_cast<unsigned>(code));
    return byScanCode ? CodeNames{hex, "scan code", "Scan code", "扫描码"}
                      : CodeNames{hex, "virtual-key code", "Virtual-key code", "虚拟键码"};
}

// Code 0 means that no system error was recorded. It gives an empty string, since the category's
// own message for 0 would read like a success report in the middle of a failure text. Callers test
// for the empty string to leave out the brackets or to put in other words.
std::string systemErrorText(int code) {
    return code == 0 ? std::string() : std::system_category().message(code);
}

// The virtual keyboard's trouble: its detail, when there is one, names the set-up request that
// failed after the device opened.
Bilingual reasonText(const DeviceTrouble& p) {
    using Kind = DeviceTrouble::Kind;
    // A filled detail means that the device did open, so the texts for a missing module or a
    // missing permission would be wrong whatever the kind says. That is why both tests on the kind
    // below also ask for an empty detail.
    const std::string& request = p.detail;
    // Puts the failed request before the system's message: a detail of "create" with error 22 on
    // Linux gives "create: Invalid argument". Without a detail the message stands alone. The last
    // two results use it; the first two state their cause in words.
    const std::string why =
        (request.empty() ? "" : request + ": ") + systemErrorText(p.systemError);
    if (request.empty() && p.kind == Kind::NotLoaded) {
        return {"/dev/uinput does not exist (the uinput module is not loaded)",
                "/dev/uinput不存在（uinput模块未加载）"};
    }
    if (request.empty() && p.kind == Kind::NoAccess) {
        return {"no permission to open /dev/uinput", "没有打开/dev/uinput的权限"};
    }
    // From here on the kind no longer matters. The detail alone decides whether the text speaks of
    // making the keyboard or of opening the device.
    if (!request.empty()) {
        return {"/dev/uinput did not make the virtual keyboard (" + why + ")",
                "/dev/uinput未能创建虚拟键盘（" + why + "）"};
    }
    return {"/dev/uinput cannot be opened (" + why + ")", "无法打开/dev/uinput（" + why + "）"};
}

Bilingual remedyText(const DeviceTrouble& p) {
    using Kind = DeviceTrouble::Kind;
    // Follows the same rule as reasonText: a failure after the device opened counts as Failed,
    // whatever the kind. Otherwise the user could be told to load a module that is already loaded,
    // next to a reason that says something else.
    const Kind cause = p.detail.empty() ? p.kind : Kind::Failed;
    if (cause == Kind::NotLoaded) {
        return {"To fix it: run sudo modprobe uinput (the trelvane package loads the module at "
                "every start-up), then start Trelvane again.",
                "解决方法：运行 sudo modprobe uinput（trelvane软件包会在每次开机时加载该模块），"
                "然后重新启动Trelvane。"};
    }
    if (cause == Kind::NoAccess) {
        return {"To fix it: install the trelvane package, whose udev rule lets the user at the "
                "computer use /dev/uinput, or join the group that owns /dev/uinput; then log "
                "out and in again.",
                "解决方法：安装trelvane软件包（其udev规则允许坐在电脑前的用户使用/dev/uinput），"
                "或加入拥有/dev/uinput的用户组；然后注销并重新登录。"};
    }
    // The remedy for every remaining cause. The exact reason is not known here, so it joins both
    // of the steps above: load the module and check the right to write.
    return {"To fix it: run sudo modprobe uinput and make sure you may write to /dev/uinput "
            "(the trelvane package's udev rule lets the user at the computer), then start "
            "Trelvane again.",
            "解决方法：运行 sudo modprobe uinput，并确认你有写入/dev/uinput的权限"
            "（trelvane软件包的udev规则允许坐在电脑前的用户写入），然后重新启动Trelvane。"};
}

} // namespace

// Joins reason, consequence and remedy into one English paragraph, a line feed and the same in
// Chinese. The reasons carry no closing full stop, because the text goes on after them with a
// semicolon or a Chinese comma; the remedies are whole sentences and end the paragraph.
std::string keyOutputStatus(const DeviceTrouble& problem, KeyOutputFallback fallback) {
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

std::string keyOutputStatusLine(KeyOutputFallback fallback) {
    if (fallback == KeyOutputFallback::XServer) {
        return "Keys: X11 only (XTest) — details / 按键：仅限 X11（XTest）— 详情";
    }
    return "Keys: none can be sent — details / 按键：无法发送 — 详情";
}

// Carries the remedy but not the reason. The reason is in keyOutputStatus, which keyOutputNotice
// returns beside this message when no key can be sent.
std::string noKeyOutputMessage(const DeviceTrouble& problem) {
    const Bilingual remedy = remedyText(problem);
    return "Trelvane cannot send keys: neither /dev/uinput nor an X server with the XTEST "
           "extension can be used. The stick is read and shown, but no gear key reaches a "
           "game.\n" +
           remedy.english +
           "\n\nTrelvane无法发送按键：/dev/uinput和带XTEST扩展的X服务器都无法使用。"
           "摇杆照常读取和显示，但档位键不会发送到游戏。\n" +
           remedy.chinese;
}

KeyOutputNotice keyOutputNotice(BackendChoice::Keys chosen,
                                const DeviceTrouble& firstChoiceTrouble) {
    // The kind None is the mark of success. All three strings then stay empty, which tells the
    // caller that there is nothing to show.
    if (firstChoiceTrouble.kind == DeviceTrouble::Kind::None) {
        return {};
    }
    // The message stays empty here, as keys still reach X11 programs and a box saying that none
    // can be sent would be false. Status and short line must be given the same fallback, or the
    // line would contradict the details it opens.
    if (chosen == BackendChoice::Keys::XTest) {
        return {keyOutputStatus(firstChoiceTrouble, KeyOutputFallback::XServer),
                keyOutputStatusLine(KeyOutputFallback::XServer),
                {}};
    }
    // Any chosen backend but XTest ends here once a trouble is set, and the user is told that no
    // key goes out. A new backend that serves as a fallback therefore needs its own branch above.
    return {keyOutputStatus(firstChoiceTrouble, KeyOutputFallback::Nothing),
            keyOutputStatusLine(KeyOutputFallback::Nothing),
            noKeyOutputMessage(firstChoiceTrouble)};
}

KeyOutputNotice keyOutputNotice(const BackendChoice& choice) {
    return keyOutputNotice(choice.keys, choice.keysTrouble);
}

// Gives the lines in a fixed order: joystick, key output, shifter device. The backends are looked
// at separately, so a joystick that failed to start does not change the other two lines.
std::vector<std::string> chosenBackendLines(const BackendChoice& choice) {
    std::vector<std::string> lines;
    switch (choice.stick) {
    case BackendChoice::Stick::Sdl:
        lines.push_back("joystick: SDL2 / 摇杆：SDL2");
        break;
    case BackendChoice::Stick::Winmm:
        lines.push_back("joystick: winmm / 摇杆：winmm");
        break;
    case BackendChoice::Stick::Null:
        // An empty stickFailure means that there is no start failure to tell, and the line says
        // just "none". Otherwise the failure's text goes into the English half, and the Chinese
        // half says without details that SDL2 cannot start.
        lines.push_back(choice.stickFailure.empty()
                            ? "joystick: none / 摇杆：无"
                            : "joystick: none, SDL2 cannot start (" + choice.stickFailure +
                                  ") / 摇杆：无，SDL2无法启动");
        break;
    }
    // Starts with the wording for no backend, so the Null case below has nothing to set and the
    // pointer is valid whichever case runs.
    const char* keys = "none / 无";
    switch (choice.keys) {
    case BackendChoice::Keys::Uinput:
        keys = "uinput";
        break;
    case BackendChoice::Keys::XTest:
        keys = "XTest";
        break;
    case BackendChoice::Keys::SendInput:
        keys = "SendInput";
        break;
    case BackendChoice::Keys::Null:
        break;
    }
    lines.push_back(std::string("key output / 按键输出: ") + keys);
    switch (choice.shifter) {
    case BackendChoice::Shifter::Uinput:
        lines.push_back("shifter device: uinput / 换挡器设备：uinput");
        break;
    case BackendChoice::Shifter::VJoy:
        lines.push_back("shifter device: vJoy / 换挡器设备：vJoy");
        break;
    case BackendChoice::Shifter::Null:
        lines.push_back("shifter device: none / 换挡器设备：无");
        break;
    }
    return lines;
}

// For scan code 0x2E the English line reads "Scan code &H2E names no key here; it is not sent." It
// takes the capitalised name because the sentence starts with it; noKeyForCodeLine has the name in
// mid-sentence and takes the other.
std::string noKeyForCodeText(bool byScanCode, std::uint16_t code) {
    const CodeNames n = codeNames(byScanCode, code);
    return std::string(n.englishFirst) + " " + n.hex + " names no key here; it is not sent.\n" +
           n.chinese + n.hex + "在此没有对应的按键，不会发送。";
}

std::string noKeyForCodeLine(bool byScanCode, std::uint16_t code) {
    const CodeNames n = codeNames(byScanCode, code);
    return std::string("Not sent: ") + n.english + " " + n.hex +
           " names no key — details / 未发送：" + n.chinese + n.hex + "没有对应按键 — 详情";
}

std::string keyGuardEndedLine() {
    return "Keys: not safe against a kill — details / 按键：强制结束时不再安全 — 详情";
}

// The guard's name goes into both halves, so that the process can be recognised in either
// language. The text has to keep apart two things: keys still go out, and what is lost is their
// release after a kill.
std::string keyGuardEndedText(const std::string& guardName) {
    return "The key guard " + guardName +
           ", which releases the gear keys should Trelvane be killed (SIGKILL), has ended. Keys "
           "still go out, but if Trelvane is killed now, a gear key it holds stays down. Close "
           "Trelvane and start it again to have the guard back.\n守护进程 " +
           guardName +
           " 已结束（它在 Trelvane 被强制结束（SIGKILL）时松开档位键）。按键仍照常发送，但若 "
           "Trelvane 此后被强制结束，它按住的档位键会一直保持按下。请关闭并重新启动 Trelvane "
           "以恢复保护。";
}

std::string keyWriteFailedLine() {
    return "Keys: the virtual keyboard failed — details / 按键：虚拟键盘写入失败 — 详情";
}

std::string keyWriteFailedText(const std::string& error) {
    return "Writing a key event to the virtual keyboard failed (" + error +
           "); keys may not reach the game.\n向虚拟键盘写入按键事件失败（" + error +
           "），按键可能无法到达游戏。";
}

// Covers the same kinds as keyOutputTroubleText, and a new kind needs a case in both. Without a
// default label, compilers that warn of unhandled enumerators can point out the missing case. A
// value outside the cases gives an empty string.
std::string keyOutputTroubleLine(const KeyOutputTrouble& trouble) {
    switch (trouble.kind) {
    case KeyOutputTrouble::Kind::NoKeyForCode:
        return noKeyForCodeLine(trouble.byScanCode, trouble.code);
    case KeyOutputTrouble::Kind::WriteFailed:
        return keyWriteFailedLine();
    case KeyOutputTrouble::Kind::GuardEnded:
        return keyGuardEndedLine();
    }
    return {};
}

std::string keyOutputTroubleText(const KeyOutputTrouble& trouble) {
    switch (trouble.kind) {
    case KeyOutputTrouble::Kind::NoKeyForCode:
        return noKeyForCodeText(trouble.byScanCode, trouble.code);
    case KeyOutputTrouble::Kind::WriteFailed:
        // A write can fail without a system error, by taking fewer bytes than it was given.
        // systemErrorText would return an empty string for that 0 and leave an empty pair of
        // brackets in the sentence, so the cause is named here.
        return keyWriteFailedText(trouble.systemError == 0 ? "short write"
                                                           : systemErrorText(trouble.systemError));
    case KeyOutputTrouble::Kind::GuardEnded:
        // For this kind the detail holds the guard's name, while for the virtual keyboard's
        // trouble in reasonText a detail is the request that failed. What a detail means depends
        // on the report it comes with.
        return keyGuardEndedText(trouble.detail);
    }
    return {};
}

namespace {

// A stick's name as the short line shows it: at most 24 characters, cut at a character.
std::string shortName(const std::string& name) {
    constexpr std::size_t kMaxCharacters = 24;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // In UTF-8 the bytes after a character's first have the form 10xxxxxx, and those are not
        // counted. The 25th first byte ends the search, and the cut falls just before it, so no
        // character is split. A name of 30 ASCII letters keeps 24 and gets the ellipsis; 24
        // Chinese characters of three bytes each stay whole.
        if ((byte & 0xC0) != 0x80 && ++characters > kMaxCharacters) {
            return name.substr(0, i) + "…";
        }
    }
    return name;
}

// The ScanCode flag decides which field holds the code and how it is written: 0x5B gives "scan
// code 0x005B" with the flag and "virtual-key code 0x5B" without it. Format and argument are
// chosen by the same test and must stay paired, or the text would show the field that is not in
// use.
std::string codeText(const KeyboardInput& input, bool chinese) {
    char code[40];
    const bool byScanCode = (input.dwFlags & keyevent::ScanCode) != 0;
    if (chinese) {
        std::snprintf(code, sizeof code, byScanCode ? "扫描码 0x%04X" : "虚拟键码 0x%02X",
                      byScanCode ? input.wScan : input.wVk);
    } else {
        std::snprintf(code, sizeof code,
                      byScanCode ? "scan code 0x%04X" : "virtual-key code 0x%02X",
                      byScanCode ? input.wScan : input.wVk);
    }
    return code;
}

} // namespace

std::string stickCannotBeReadText(std::int16_t deviceId) {
    const std::string id = std::to_string(deviceId);
    return "Joystick " + id + " cannot be read: no gear key is held / 无法读取摇杆 " + id +
           "：不按住任何档位键";
}

// Shortens the name because this is a one-line status that shows it twice, once in each language.
std::string stickCannotBeReadText(std::int16_t deviceId, const std::string& name) {
    const std::string id = std::to_string(deviceId);
    const std::string n = shortName(name);
    return "Joystick " + id + " (" + n + ") cannot be read: no gear key is held / 无法读取摇杆 " +
           id + "（" + n + "）：不按住任何档位键";
}

std::string stickNameText(std::int16_t deviceId, const std::string& name) {
    const std::string id = std::to_string(deviceId);
    const std::string n = shortName(name);
    return "Joystick " + id + ": " + n + " / 摇杆 " + id + "：" + n;
}

std::string noStickText(std::int16_t deviceId, const std::vector<StickInfo>& sticks) {
    const std::string id = std::to_string(deviceId);
    // Handled first, since the texts below end in "connected:" and would have nothing to follow
    // it.
    if (sticks.empty()) {
        return "No joystick " + id + "; none is connected / 没有摇杆 " + id + "；未连接任何摇杆";
    }
    std::string english = "No joystick " + id + "; connected: ";
    std::string chinese = "没有摇杆 " + id + "；已连接：";
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        // Names are shortened here to keep the line short; stickListText gives them in full.
        const std::string entry =
            std::to_string(sticks[i].deviceId) + " " + shortName(sticks[i].name);
        english += (i > 0 ? ", " : "") + entry;
        chinese += (i > 0 ? "、" : "") + entry;
    }
    // Both lists would not fit one line: the Chinese half names only the number of sticks.
    if (sticks.size() > 1) {
        // With device ID 5 and sticks 0 "A" and 1 "B" the result is "No joystick 5; connected: 0
        // A, 1 B / 没有摇杆 5；已连接 2 个摇杆". With a single stick the Chinese half keeps its number and
        // name.
        chinese = "没有摇杆 " + id + "；已连接 " + std::to_string(sticks.size()) + " 个摇杆";
    }
    return english + " / " + chinese;
}

std::string stickListText(std::int16_t deviceId, const std::vector<StickInfo>& sticks) {
    const std::string id = std::to_string(deviceId);
    std::string english = "Device ID " + id + " chooses the joystick to read. Connected:";
    std::string chinese = "设备 ID " + id + " 选择要读取的摇杆。已连接：";
    if (sticks.empty()) {
        english += " none.";
        chinese += "无。";
    }
    for (const StickInfo& s : sticks) {
        // Each entry brings its own leading carriage return, so the list needs no separator and an
        // empty one leaves no blank line. With device ID 1 the entry for stick 1 "B" becomes "1  B
        // <--". When no stick has the ID, no entry is marked.
        const std::string entry = "\r" + std::to_string(s.deviceId) + "  " + s.name +
                                  (s.deviceId == deviceId ? "  <--" : "");
        english += entry;
        chinese += entry;
    }
    return english + "\r\r" + chinese;
}

std::string systemKeyLeftOutLine(const KeyboardInput& input) {
    return "Not sent: " + codeText(input, false) + " is a system key / 未发送：" +
           codeText(input, true) + " 是系统按键";
}

std::string systemKeyLeftOutText(const KeyboardInput& input) {
    return "A gear's key is " + codeText(input, false) +
           ", a key the system itself acts on (power, sleep, wake or a Windows key). Trelvane "
           "never sends such a key. Choose another code for that gear in key.cfg.\r\r"
           "某档位的按键是" +
           codeText(input, true) +
           "，这是系统自身会响应的按键（电源、睡眠、唤醒或 Windows 键）。Trelvane "
           "从不发送此类按键。"
           "请在 key.cfg 中为该档位另选一个按键码。";
}

std::string keysBlockedLine() {
    return "Keys cannot be sent — details / 无法发送按键 — 详情";
}

// The last sentence of each half describes what the sender does with a key that it could not
// release. It has to be reworded if that retry changes.
std::string keysBlockedText() {
    return "The system refused Trelvane's key events. This happens when the program in front "
           "runs as administrator (start Trelvane as administrator too) or while a secure "
           "screen (sign-in, a permission prompt) is shown. A gear key that could not be "
           "released is tried again on every tick.\r\r"
           "系统拒绝了 Trelvane 的按键事件。前台程序以管理员身份运行时（请也以管理员身份启动 "
           "Trelvane），或显示安全桌面（登录、权限提示）时会出现这种情况。未能松开的档位键会在"
           "每个周期重试。";
}

std::string shifterDeviceTroubleLine(const DeviceTrouble& trouble) {
    using Kind = DeviceTrouble::Kind;
    switch (trouble.kind) {
    case Kind::NotInstalled:
        return "Shifter: vJoy missing — details / 换挡器：缺少 vJoy — 详情";
    case Kind::NoDevice:
        return "Shifter: no free vJoy device — details / 换挡器：无可用 vJoy 设备 — 详情";
    case Kind::NotSupported:
        return "Shifter: not on this system — details / 换挡器：本系统不支持 — 详情";
    case Kind::NotLoaded:
        return "Shifter: uinput not loaded — details / 换挡器：未加载 uinput — 详情";
    // NoAccess and Failed share this line. The difference shows in shifterDeviceTroubleText, which
    // has a text of its own for NoAccess.
    default:
        return "Shifter: cannot be made — details / 换挡器：无法创建 — 详情";
    }
}

std::string shifterDeviceTroubleText(const DeviceTrouble& trouble) {
    using Kind = DeviceTrouble::Kind;
    const std::string error = systemErrorText(trouble.systemError);
    // The leading space and the brackets belong to the insert, so that a trouble without a system
    // error leaves no gap or empty brackets. The Chinese form has full-width brackets and needs no
    // space.
    const std::string because = error.empty() ? "" : " (" + error + ")";
    const std::string becauseChinese = error.empty() ? "" : "（" + error + "）";
    // Begins with a space because it follows a full stop in each English text below. It is added
    // to all of them, so the user learns that a missing shifter device does not stop the keys.
    const char* const keys = " Keys still go out when the output is keys and shifter buttons.";
    const char* const keysChinese = "输出选择“按键和换挡器按钮”时，按键照常发送。";
    switch (trouble.kind) {
    case Kind::NoAccess:
        // The detail is the path that could not be opened. With "/dev/uinput" and error 13 on
        // Linux the sentence reads "no permission to open /dev/uinput (Permission denied)".
        return "The shifter device \"Trelvane shifter\" cannot be made: no permission to open " +
               trouble.detail + because +
               ". To fix it: install the trelvane package, whose udev rule lets the user at the "
               "computer use /dev/uinput, or join the group that owns /dev/uinput; then log out "
               "and in again." +
               keys + "\n无法创建换挡器设备“Trelvane shifter”：没有打开" + trouble.detail +
               "的权限" + becauseChinese +
               "。解决方法：安装trelvane软件包（其udev规则允许坐在电脑前的用户使用/dev/uinput），"
               "或加入拥有/dev/uinput的用户组；然后注销并重新登录。" +
               keysChinese;
    case Kind::NotLoaded:
        return "The shifter device \"Trelvane shifter\" cannot be made: " + trouble.detail +
               " does not exist (the uinput module is not loaded). To fix it: run sudo modprobe "
               "uinput (the trelvane package loads the module at every start-up), then choose the "
               "output again." +
               keys + "\n无法创建换挡器设备“Trelvane shifter”：" + trouble.detail +
               "不存在（uinput模块未加载）。解决方法：运行 sudo modprobe uinput（trelvane软件包会在"
               "每次开机时加载该模块），然后重新选择输出。" +
               keysChinese;
    case Kind::NotInstalled:
        // The detail is optional here: it appears in brackets when there is one, and the sentence
        // closes without it otherwise. The system error is not shown for this kind.
        return "The shifter buttons go to a vJoy device, and vJoy is not installed or not "
               "enabled" +
               (trouble.detail.empty() ? std::string() : " (" + trouble.detail + ")") +
               ". To fix it: install vJoy, enable it, and give device 1 at least 8 buttons in "
               "Configure vJoy; then choose the output again." +
               keys + "\n换挡器按钮经由 vJoy 设备发送，但 vJoy 未安装或未启用" +
               (trouble.detail.empty() ? std::string() : "（" + trouble.detail + "）") +
               "。解决方法：安装并启用 vJoy，在 Configure vJoy 中为设备 1 设置至少 8 个按钮，"
               "然后重新选择输出。" +
               keysChinese;
    case Kind::NoDevice:
        // The constant is wrapped in a std::string because a literal and a plain pointer cannot be
        // added. In the cases above, a string earlier in the sum already makes that conversion.
        return "vJoy has no device with at least 8 buttons that another program does not use. "
               "To fix it: in Configure vJoy give a device at least 8 buttons, close the program "
               "that uses it, then choose the output again." +
               std::string(keys) +
               "\nvJoy 没有至少 8 个按钮且未被其他程序占用的设备。解决方法：在 Configure vJoy "
               "中为一个设备设置至少 8 个按钮，关闭占用它的程序，然后重新选择输出。" +
               keysChinese;
    case Kind::NotSupported:
        return std::string("This system offers no way to make a shifter device.") + keys +
               "\n本系统无法创建换挡器设备。" + keysChinese;
    default:
        // The general text shows whatever the report holds. A detail "D" with error 5 on Linux
        // ends in ": D (Input/output error).", and with neither the sentence stops after "cannot
        // be made".
        return "The shifter device \"Trelvane shifter\" cannot be made" +
               (trouble.detail.empty() ? std::string() : ": " + trouble.detail) + because + "." +
               keys + "\n无法创建换挡器设备“Trelvane shifter”" +
               (trouble.detail.empty() ? std::string() : "：" + trouble.detail) + becauseChinese +
               "。" + keysChinese;
    }
}

std::string gameOutranksUsLine() {
    return "Game runs as administrator: no keys reach it — details / "
           "游戏以管理员身份运行：收不到按键 — 详情";
}

// Parts its two languages with carriage returns, like stickListText and the other texts on blocked
// or left-out keys, whereas the virtual keyboard's texts use line feeds.
std::string gameOutranksUsText() {
    return "The program in front runs with higher rights than Trelvane (as administrator), and "
           "Windows does not let Trelvane's keys reach it: the game does not see the gear keys. "
           "To fix it: close Trelvane and start it as administrator too (right-click "
           "trelvane.exe, \"Run as administrator\").\r\r"
           "前台程序以高于 Trelvane 的权限（以管理员身份）运行，Windows 不让 Trelvane "
           "的按键到达该程序：游戏收不到档位键。解决方法：关闭 Trelvane，然后同样以管理员身份"
           "启动它（右键单击 trelvane.exe，选择“以管理员身份运行”）。";
}

} // namespace trelvane
