/*
 * Checks which key output makeLinuxKeyInjector picks on a machine made up through KeyOutputSystem,
 * and the English and Chinese texts that follow from the choice. The system's hooks play the
 * machine: openUinput yields a descriptor or fails with an errno, makeUinputControl answers the
 * set-up requests, and display names an X server that cannot be reached. Where opening succeeds,
 * the write end of a pipe takes the place of the device, so a test can read what the injector
 * writes. The returned kind and trouble then go to keyOutputNotice, whose texts are compared.
 */
#include "platform/linux/KeyOutputFactory.h"

#include "ui/KeyOutputTexts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace trelvane {
namespace {

// Answers every set-up request, failing the one named.
class FakeControl final : public UinputControl {
public:
    // With no arguments nothing fails: m_error is 0, so answer() returns 0 whichever way its
    // comparison goes.
    explicit FakeControl(std::string failing = {}, int error = 0)
        : m_failing(std::move(failing)), m_error(error) {}
    int setEventBit(int, int) override { return answer("UI_SET_EVBIT"); }
    int setKeyBit(int, int) override { return answer("UI_SET_KEYBIT"); }
    int setAbsBit(int, int) override { return answer("UI_SET_ABSBIT"); }
    int setupAxis(int, const uinput_abs_setup&) override { return answer("UI_ABS_SETUP"); }
    int setup(int, const uinput_setup&) override { return answer("UI_DEV_SETUP"); }
    int create(int) override { return answer("UI_DEV_CREATE"); }
    int destroy(int) override { return 0; }

private:
    // A failure is the error number itself, not -1 with errno set: for ("UI_DEV_CREATE", EINVAL),
    // create() returns EINVAL and the other requests 0.
    int answer(const char* request) const { return m_failing == request ? m_error : 0; }
    std::string m_failing;
    int m_error;
};

// The display of no X server.
constexpr const char* kNoXServer = ":9999";

bool isAscii(const std::string& s) {
    for (const char ch : s) {
        // Where char is signed, the bytes of a Chinese character in UTF-8 are negative and would
        // never compare as 0x80 or more without the cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// English, one line feed, Chinese.
void expectBilingual(const std::string& text, const char* separator) {
    const auto at = text.find(separator);
    // This leaves the helper before substr, which would throw for npos; the calling test goes on.
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_TRUE(isAscii(text.substr(0, at))) << text;
    EXPECT_FALSE(isAscii(text.substr(at))) << text;
}

KeyOutputSystem failingOpen(int error) {
    KeyOutputSystem system;
    // The error is captured by value because the lambda runs after this function has returned. It
    // sets errno just before failing, as open() does.
    system.openUinput = [error] {
        errno = error;
        return -1;
    };
    system.display = kNoXServer;
    return system;
}

TEST(KeyOutputFactoryTest, UinputFirst) {
    int fds[2];
    // Non-blocking, so that a missing event makes the read below fail at once instead of hanging
    // the test.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    KeyOutputSystem system;
    // The output takes over the write end; the test itself closes only the read end.
    system.openUinput = [&] { return fds[1]; };
    system.makeUinputControl = [] { return std::make_unique<FakeControl>(); };
    system.display = kNoXServer;
    LinuxKeyOutput out = makeLinuxKeyInjector({}, system);
    EXPECT_EQ(out.kind, LinuxKeyOutput::Kind::Uinput);
    ASSERT_NE(out.injector, nullptr);
    EXPECT_TRUE(out.injector->isAvailable());
    EXPECT_EQ(out.trouble, DeviceTrouble{});
    const KeyOutputNotice notice = keyOutputNotice(out.kind, out.trouble);
    EXPECT_EQ(notice.status, "");
    EXPECT_EQ(notice.statusLine, "");
    EXPECT_EQ(notice.message, "");
    KeyboardInput down;
    // Scan code 0x2E is 46, the same number as Linux KEY_C, which the first event must carry.
    down.wScan = 0x2E;
    down.dwFlags = 8;
    out.injector->sendInput(down);
    input_event events[2];
    // One key press must fill both records; fewer bytes, or an empty pipe, fail the comparison.
    EXPECT_EQ(read(fds[0], events, sizeof events), static_cast<ssize_t>(sizeof events));
    EXPECT_EQ(events[0].code, KEY_C);
    // The injector goes before the read end closes: a write to a pipe without a reader raises
    // SIGPIPE.
    out.injector.reset();
    close(fds[0]);
}

TEST(KeyOutputFactoryTest, WithoutUinputAndWithoutXNoKeyIsSent) {
    using Kind = DeviceTrouble::Kind;
    // The errno of the failed open decides the kind: ENOENT gives NotLoaded, EACCES and EPERM both
    // give NoAccess, and EBUSY gives Failed, with the system's own wording of the error in the
    // text.
    const struct {
        const char* name;
        KeyOutputSystem system;
        Kind kind;
        std::vector<const char*> statusHolds;
    } cases[] = {
        {"no device",
         failingOpen(ENOENT),
         Kind::NotLoaded,
         {"/dev/uinput does not exist (the uinput module is not loaded)", "sudo modprobe uinput",
          "/dev/uinput不存在"}},
        {"no permission",
         failingOpen(EACCES),
         Kind::NoAccess,
         {"no permission to open /dev/uinput", "udev rule", "join the group that owns /dev/uinput",
          "log out and in again", "没有打开/dev/uinput的权限"}},
        {"not permitted",
         failingOpen(EPERM),
         Kind::NoAccess,
         {"no permission to open /dev/uinput"}},
        {"another error",
         failingOpen(EBUSY),
         Kind::Failed,
         {"/dev/uinput cannot be opened (Device or resource busy)", "sudo modprobe uinput",
          "udev rule", "无法打开/dev/uinput（Device or resource busy）"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinuxKeyOutput out = makeLinuxKeyInjector({}, c.system);
        EXPECT_EQ(out.kind, LinuxKeyOutput::Kind::Null);
        const KeyOutputNotice notice = keyOutputNotice(out.kind, out.trouble);
        ASSERT_NE(out.injector, nullptr);
        EXPECT_FALSE(out.injector->isAvailable());
        KeyboardInput down;
        down.wScan = 0x2E;
        down.dwFlags = 8;
        // The null output must accept a key and a flush without a crash, since callers get a
        // non-null injector even when nothing can be sent.
        out.injector->sendInput(down);
        out.injector->flush();
        EXPECT_EQ(out.trouble.kind, c.kind);
        for (const char* part : c.statusHolds) {
            EXPECT_NE(notice.status.find(part), std::string::npos)
                << part << " in " << notice.status;
        }
        EXPECT_NE(
            notice.status.find("no X server with XTEST can be used either, so no key is sent"),
            std::string::npos);
        expectBilingual(notice.status, "\n");
        // Compared whole, because the dash in its English half is not ASCII and expectBilingual
        // would reject it.
        EXPECT_EQ(notice.statusLine, "Keys: none can be sent — details / 按键：无法发送 — 详情");
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the message begins with this sentence.
        EXPECT_EQ(notice.message.rfind("Trelvane cannot send keys: neither /dev/uinput nor an X "
                                       "server with the XTEST extension can be used.",
                                       0),
                  0u);
        expectBilingual(notice.message, "\n\n");
    }
}

TEST(KeyOutputFactoryTest, TheWholeStatusWhenTheModuleIsMissing) {
    LinuxKeyOutput out = makeLinuxKeyInjector({}, failingOpen(ENOENT));
    const KeyOutputNotice notice = keyOutputNotice(out.kind, out.trouble);
    // The table above looks for fragments; the exact text here also fixes their order, the
    // punctuation and the single line feed between the languages.
    EXPECT_EQ(notice.status,
              "Key output: /dev/uinput does not exist (the uinput module is not loaded); no X "
              "server with XTEST can be used either, so no key is sent. To fix it: run sudo "
              "modprobe uinput (the trelvane package loads the module at every start-up), then "
              "start Trelvane again.\n"
              "按键输出：/dev/uinput不存在（uinput模块未加载），也没有可用的带XTEST扩展的X服务器，"
              "因此不会发送任何按键。解决方法：运行 sudo modprobe uinput（trelvane软件包会在每次"
              "开机时加载该模块），然后重新启动Trelvane。");
    EXPECT_EQ(notice.statusLine, "Keys: none can be sent — details / 按键：无法发送 — 详情");
}

TEST(KeyOutputFactoryTest, AFailedDeviceSetUpNamesTheRequestAndClosesTheDevice) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    KeyOutputSystem system;
    system.openUinput = [&] { return fds[1]; };
    system.makeUinputControl = [] {
        return std::make_unique<FakeControl>("UI_DEV_CREATE", EINVAL);
    };
    system.display = kNoXServer;
    LinuxKeyOutput out = makeLinuxKeyInjector({}, system);
    EXPECT_EQ(out.kind, LinuxKeyOutput::Kind::Null);
    // The trouble keeps the error number and the name of the request that failed, which the status
    // below shows together.
    EXPECT_EQ(out.trouble, (DeviceTrouble{DeviceTrouble::Kind::Failed, EINVAL, "UI_DEV_CREATE"}));
    const std::string status = keyOutputNotice(out.kind, out.trouble).status;
    EXPECT_NE(status.find("/dev/uinput did not make the virtual keyboard (UI_DEV_CREATE: "
                          "Invalid argument)"),
              std::string::npos)
        << status;
    // F_GETFD fails on a closed descriptor. It is asked while the output is still alive, so the
    // close must have come with the failed set-up and not with the output's destruction.
    EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
    close(fds[0]);
}

} // namespace
} // namespace trelvane
