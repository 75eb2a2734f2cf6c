// The Win32 window and the keys of the program's own output under wine: the real SendInput,
// the window focused. No control acts on a key Trelvane sent, in the window's own loop or in
// a box's; the key still goes out to the system.
#include "platform/windows/WinKeyInjector.h"
#include "tests/windows/Win32Rig.h"
#include "tests/windows/WinTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace trelvane::win32 {
namespace {

using wintest::KeyboardHook;
using wintest::SeenKey;

class Win32OwnKeys : public Win32Window {};

// The stick into gear 3 and held there for as many ticks as the samples last.
void scriptGear3(ScriptedStickReader& stick, int heldTicks) {
    stick.push(32767, 32767);
    stick.push(32767, 20000);
    for (int i = 0; i < heldTicks; ++i) {
        stick.push(30000, 2000);
    }
}

// The key-downs that the window's thread takes from its queue, whatever it does with them
// afterwards: a hook on the thread's message retrieval.
class ThreadKeyDowns {
public:
    ThreadKeyDowns() {
        s_seen.clear();
        m_hook = SetWindowsHookExW(WH_GETMESSAGE, &hookProc, nullptr, GetCurrentThreadId());
    }
    ThreadKeyDowns(const ThreadKeyDowns&) = delete;
    ThreadKeyDowns& operator=(const ThreadKeyDowns&) = delete;
    ~ThreadKeyDowns() { UnhookWindowsHookEx(m_hook); }
    bool installed() const { return m_hook != nullptr; }
    // Key-downs by virtual key, or by scan code where `vk` is 0.
    bool saw(UINT vk, UINT scan) const {
        for (const MSG& m : s_seen) {
            const auto mScan = static_cast<UINT>((m.lParam >> 16) & 0xFF);
            if (vk != 0 ? m.wParam == vk : mScan == scan) {
                return true;
            }
        }
        return false;
    }

private:
    static LRESULT CALLBACK hookProc(int code, WPARAM wParam, LPARAM lParam) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_KEYDOWN) {
            s_seen.push_back(*msg);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline std::vector<MSG> s_seen;
    HHOOK m_hook = nullptr;
};

// The device-id field has the focus and the window is in front; the stick shifts into
// gear 3 through the real message loop. The gear key goes out (the hook sees it, with the
// program's tag) and reaches the window's thread, yet the field keeps its text and the
// device id stays.
TEST_F(Win32OwnKeys, AShiftLeavesTheFocusedFieldAsItWas) {
    struct Case {
        const char* name;
        bool lfs;
    };
    const Case cases[] = {
        {"DirectX: scan codes", false},
        {"LFS: virtual-key codes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WinKeyInjector keys;
        Rig rig(true, &keys);
        rig.start();
        if (c.lfs) {
            rig.click(ControlId::Check2);
        }
        const std::int16_t deviceId = rig.form->shifter().settings().DeviceId;
        HWND edit = rig.control(ControlId::Text1);
        const std::wstring text = textOf(edit);
        SetForegroundWindow(rig.hwnd());
        SetFocus(edit);
        ASSERT_EQ(GetForegroundWindow(), rig.hwnd());
        ASSERT_EQ(GetFocus(), edit);

        const KeyTables& tables = rig.form->shifter().keys;
        const auto scan = static_cast<UINT>(tables.ScanKeyTable[3]);
        const UINT vk = c.lfs ? static_cast<UINT>(tables.VirtualKeyTable[3]) : 0;
        KeyboardHook hook(KeyboardHook::Injected::PassOn);
        ASSERT_TRUE(hook.installed());
        const ThreadKeyDowns thread;
        ASSERT_TRUE(thread.installed());
        scriptGear3(rig.stick, 100000);
        rig.window->run(std::chrono::milliseconds(600));
        ASSERT_TRUE(rig.form->keyOutput().anyKeyHeld());

        const std::vector<SeenKey> seen = hook.waitFor(1);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].message, static_cast<WPARAM>(WM_KEYDOWN));
        if (c.lfs) {
            EXPECT_EQ(seen[0].vkCode, vk);
        } else {
            EXPECT_EQ(seen[0].scanCode, scan);
        }
        EXPECT_EQ(seen[0].extraInfo, WinKeyInjector::kInjectedTag);
        EXPECT_TRUE(thread.saw(vk, scan)) << "the key went to another window";
        EXPECT_EQ(textOf(edit), text);
        EXPECT_EQ(rig.form->shifter().settings().DeviceId, deviceId);
        EXPECT_EQ(GetFocus(), edit);

        // Up, and down again at the next tick as the stick still holds gear 3: both go out,
        // and still nothing reaches the field.
        rig.form->releaseHeldKeys();
        rig.window->run(std::chrono::milliseconds(100));
        const std::vector<SeenKey> again = hook.waitFor(3);
        ASSERT_EQ(again.size(), 3u);
        EXPECT_EQ(again[1].message, static_cast<WPARAM>(WM_KEYUP));
        EXPECT_EQ(again[2].message, static_cast<WPARAM>(WM_KEYDOWN));
        EXPECT_EQ(textOf(edit), text);
    }
}

// SendInput as a stand-in: it keeps every record and passes it on to the system unless
// `refuseSends` is set.
std::atomic<bool> refuseSends = false;
std::vector<INPUT> sendAttempts;
UINT WINAPI refusingSendInput(UINT count, LPINPUT inputs, int size) {
    sendAttempts.insert(sendAttempts.end(), inputs, inputs + count);
    return refuseSends ? 0 : SendInput(count, inputs, size);
}

std::size_t keyUpAttempts(WORD scan) {
    return static_cast<std::size_t>(
        std::count_if(sendAttempts.begin(), sendAttempts.end(), [scan](const INPUT& i) {
            return i.ki.wScan == scan && (i.ki.dwFlags & KEYEVENTF_KEYUP) != 0;
        }));
}

// The system refuses the key-up of gear 3 (an elevated program came to the front): the key
// stays recorded as down, each tick tries it again, the window says once that keys cannot be
// sent; when the system takes it, it goes out once and the line goes.
TEST_F(Win32OwnKeys, AKeyUpThatDidNotGoOutIsTriedAgainAndTheWindowSaysSoOnce) {
    refuseSends = false;
    sendAttempts.clear();
    WinKeyInjector keys(&refusingSendInput);
    Rig rig(true, &keys);
    rig.start();
    const auto gear3 = static_cast<WORD>(rig.form->shifter().keys.ScanKeyTable[3]);
    const std::wstring blocked = L"Keys cannot be sent — details / 无法发送按键 — 详情";
    const auto blockedLines = [&] {
        int count = 0;
        for (std::size_t i = 0;; ++i) {
            HWND w = GetDlgItem(rig.hwnd(), MainWindow::statusLineIdOf(i));
            if (w == nullptr) {
                return count;
            }
            count += textOf(w) == blocked ? 1 : 0;
        }
    };
    KeyboardHook hook;
    ASSERT_TRUE(hook.installed());
    rig.tickIntoGear3();
    ASSERT_TRUE(rig.form->keyOutput().isScanKeyHeld(gear3));
    ASSERT_EQ(hook.waitFor(1).size(), 1u);

    refuseSends = true;
    std::size_t attempts = 0;
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        rig.tick(32767, 32767);
        EXPECT_GT(keyUpAttempts(gear3), attempts);
        attempts = keyUpAttempts(gear3);
        EXPECT_TRUE(rig.form->keyOutput().isScanKeyHeld(gear3));
        EXPECT_EQ(blockedLines(), 1);
    }

    refuseSends = false;
    rig.tick(32767, 32767);
    EXPECT_GT(keyUpAttempts(gear3), attempts);
    attempts = keyUpAttempts(gear3);
    EXPECT_FALSE(rig.form->keyOutput().anyKeyHeld());
    EXPECT_EQ(blockedLines(), 0);
    rig.tick(32767, 32767);
    EXPECT_EQ(keyUpAttempts(gear3), attempts);
    const std::vector<SeenKey> seen = hook.waitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].message, static_cast<WPARAM>(WM_KEYUP));
    EXPECT_EQ(seen[1].scanCode, gear3);
}

// A message box runs the system's loop, not the window's: a key of ours that is still on
// its way when the box opens does not answer it; the user's key does.
TEST_F(Win32OwnKeys, AMessageBoxTakesNoKeyOfOurs) {
    Rig rig;
    rig.start();
    const DWORD thread = GetCurrentThreadId();
    std::atomic<bool> timedOut = false;
    std::thread presser([&] {
        HWND box = nullptr;
        for (int i = 0; i < 200 && box == nullptr; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            EnumThreadWindows(
                thread,
                [](HWND w, LPARAM found) {
                    if (classOf(w) == L"#32770" && IsWindowVisible(w)) {
                        *reinterpret_cast<HWND*>(found) = w;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&box));
        }
        if (box == nullptr) {
            return;
        }
        // Enter from the program's own output, then Escape from the user.
        WinKeyInjector keys;
        KeyboardInput enter;
        enter.wVk = VK_RETURN;
        keys.sendInput(enter);
        enter.dwFlags = keyevent::KeyUp;
        keys.sendInput(enter);
        INPUT escape[2]{};
        escape[0].type = INPUT_KEYBOARD;
        escape[0].ki.wVk = VK_ESCAPE;
        escape[1] = escape[0];
        escape[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, escape, sizeof(INPUT));
        for (int i = 0; i < 200 && IsWindow(box); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (IsWindow(box)) {
            timedOut = true;
            PostMessageW(box, WM_COMMAND, IDABORT, 0);
        }
    });
    const int answer =
        MessageBoxW(rig.hwnd(), L"Enter or Escape?", L"Trelvane", MB_OKCANCEL | MB_DEFBUTTON1);
    presser.join();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(answer, IDCANCEL);
}

} // namespace
} // namespace trelvane::win32
