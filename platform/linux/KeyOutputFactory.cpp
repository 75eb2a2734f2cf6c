#include "platform/linux/KeyOutputFactory.h"

#include "platform/linux/XTestKeyInjector.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace trelvane {

namespace {

// One text in both languages.
struct Bilingual {
    std::string english;
    std::string chinese;
};

enum class Cause { Missing, Permission, Other };

Cause causeOf(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return Cause::Missing;
    case EACCES:
    case EPERM:
        return Cause::Permission;
    default:
        return Cause::Other;
    }
}

Bilingual reasonText(Cause cause, int error, const std::string& request) {
    const std::string why = (request.empty() ? "" : request + ": ") + std::strerror(error);
    switch (cause) {
    case Cause::Missing:
        return {"/dev/uinput does not exist (the uinput module is not loaded)",
                "/dev/uinput不存在（uinput模块未加载）"};
    case Cause::Permission:
        return {"no permission to open /dev/uinput", "没有打开/dev/uinput的权限"};
    case Cause::Other:
        break;
    }
    if (!request.empty()) {
        return {"/dev/uinput did not make the virtual keyboard (" + why + ")",
                "/dev/uinput未能创建虚拟键盘（" + why + "）"};
    }
    return {"/dev/uinput cannot be opened (" + why + ")", "无法打开/dev/uinput（" + why + "）"};
}

Bilingual remedyText(Cause cause) {
    switch (cause) {
    case Cause::Missing:
        return {"To fix it: run sudo modprobe uinput (the trelvane package loads the module at "
                "every start-up), then start Trelvane again.",
                "解决方法：运行 sudo modprobe uinput（trelvane软件包会在每次开机时加载该模块），"
                "然后重新启动Trelvane。"};
    case Cause::Permission:
        return {"To fix it: install the trelvane package, whose udev rule lets the user at the "
                "computer use /dev/uinput, or join the group that owns /dev/uinput; then log "
                "out and in again.",
                "解决方法：安装trelvane软件包（其udev规则允许坐在电脑前的用户使用/dev/uinput），"
                "或加入拥有/dev/uinput的用户组；然后注销并重新登录。"};
    case Cause::Other:
        break;
    }
    return {"To fix it: run sudo modprobe uinput and make sure you may write to /dev/uinput "
            "(the trelvane package's udev rule lets the user at the computer), then start "
            "Trelvane again.",
            "解决方法：运行 sudo modprobe uinput，并确认你有写入/dev/uinput的权限"
            "（trelvane软件包的udev规则允许坐在电脑前的用户写入），然后重新启动Trelvane。"};
}

} // namespace

int openUinputDevice() {
    int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open("/dev/input/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            errno = ENOENT;
        }
    }
    return fd;
}

LinuxKeyOutput makeLinuxKeyInjector(ReportSink report, const KeyOutputSystem& system) {
    LinuxKeyOutput out;
    int error = 0;
    std::string request;
    const int fd = system.openUinput();
    if (fd < 0) {
        error = errno != 0 ? errno : ENODEV;
    } else {
        auto uinput = std::make_unique<UinputKeyInjector>(fd, system.makeUinputControl(), report);
        if (uinput->isAvailable()) {
            out.kind = LinuxKeyOutput::Kind::Uinput;
            out.injector = std::move(uinput);
            return out;
        }
        error = uinput->setupError();
        request = uinput->failedRequest();
    }

    const Cause cause = request.empty() ? causeOf(error) : Cause::Other;
    const Bilingual reason = reasonText(cause, error, request);
    const Bilingual remedy = remedyText(cause);
    auto xtest = std::make_unique<XTestKeyInjector>(system.display, report);
    if (xtest->isAvailable()) {
        out.kind = LinuxKeyOutput::Kind::XTest;
        out.injector = std::move(xtest);
        out.status = "Key output: " + reason.english +
                     "; keys go out through the X server (XTest) instead and reach X11 "
                     "programs only. " +
                     remedy.english + "\n按键输出：" + reason.chinese +
                     "，按键改经X服务器（XTest）发送，只有X11程序能收到。" + remedy.chinese;
        return out;
    }
    out.kind = LinuxKeyOutput::Kind::Null;
    out.injector = std::make_unique<NullLinuxKeyInjector>();
    out.status = "Key output: " + reason.english +
                 "; no X server with XTEST can be used either, so no key is sent. " +
                 remedy.english + "\n按键输出：" + reason.chinese +
                 "，也没有可用的带XTEST扩展的X服务器，因此不会发送任何按键。" + remedy.chinese;
    out.message = "Trelvane cannot send keys: neither /dev/uinput nor an X server with the "
                  "XTEST extension can be used. The stick is read and shown, but no gear key "
                  "reaches a game.\n" +
                  remedy.english +
                  "\n\nTrelvane无法发送按键：/dev/uinput和带XTEST扩展的X服务器都无法使用。"
                  "摇杆照常读取和显示，但档位键不会发送到游戏。\n" +
                  remedy.chinese;
    return out;
}

} // namespace trelvane
