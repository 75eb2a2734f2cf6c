#pragma once

#include "platform/windows/WinFileAccess.h"
#include "platform/windows/WinText.h"
#include "text/WideText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace trelvane::wintest {

namespace fs = std::filesystem;

// A path from UTF-8, as the program holds them.
inline fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Removes the folder and everything below it, read-only files and folders deeper than
// MAX_PATH included (`path` in its long form).
inline void removeTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring child = path + L"\\" + name;
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            if (folder) {
                removeTree(child);
            } else if (!DeleteFileW(child.c_str())) {
                RemoveDirectoryW(child.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// A fresh folder of its own under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        static unsigned counter = 0;
        m_path = fs::path(base) /
                 (L"trelvane-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter));
        fs::create_directories(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() { removeTree(longPathForm(m_path.wstring())); }

    const fs::path& path() const { return m_path; }
    std::string utf8() const { return utf8Of(m_path); }
    // `name` inside the folder, in UTF-8.
    std::string operator/(const std::string& name) const { return utf8Of(m_path / pathOf(name)); }

    // Everything below the folder, as UTF-8 paths relative to it with forward slashes.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_path)) {
            names.insert(utf8Of(fs::relative(entry.path(), m_path).generic_u8string()));
        }
        return names;
    }

private:
    fs::path m_path;
};

// One key event as a low-level keyboard hook saw it.
struct SeenKey {
    WPARAM message = 0;
    DWORD vkCode = 0;
    DWORD scanCode = 0;
    DWORD flags = 0;
    ULONG_PTR extraInfo = 0;
};

// A low-level keyboard hook on a thread of its own, which pumps its messages as the hook
// needs. It keeps the injected key events it sees and, unless told to pass them on, lets
// none of them through, so that a run on a real desktop types into no window.
class KeyboardHook {
public:
    enum class Injected { Swallow, PassOn };

    explicit KeyboardHook(Injected injected = Injected::Swallow)
        : m_passOn(injected == Injected::PassOn) {
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_state != State::Starting; });
    }
    KeyboardHook(const KeyboardHook&) = delete;
    KeyboardHook& operator=(const KeyboardHook&) = delete;
    ~KeyboardHook() {
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }

    bool installed() const { return m_state == State::Running; }

    // The events seen once `count` have arrived, or after a generous time without them.
    std::vector<SeenKey> waitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_seen.size() >= count; });
        return m_seen;
    }

private:
    enum class State { Starting, Running, Failed };

    static LRESULT CALLBACK hookProc(int code, WPARAM message, LPARAM data) {
        if (code == HC_ACTION && s_current != nullptr) {
            const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
            if ((key->flags & LLKHF_INJECTED) != 0) {
                s_current->record(
                    SeenKey{message, key->vkCode, key->scanCode, key->flags, key->dwExtraInfo});
                if (!s_current->m_passOn) {
                    return 1;
                }
            }
        }
        return CallNextHookEx(nullptr, code, message, data);
    }

    void record(const SeenKey& key) {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(key);
        m_changed.notify_all();
    }

    void run() {
        MSG msg;
        // The thread's message queue exists before anyone posts to it.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        m_threadId = GetCurrentThreadId();
        s_current = this;
        HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &hookProc, GetModuleHandleW(nullptr), 0);
        {
            std::lock_guard lock(m_mutex);
            m_state = hook != nullptr ? State::Running : State::Failed;
            m_changed.notify_all();
        }
        while (hook != nullptr && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageW(&msg);
        }
        if (hook != nullptr) {
            UnhookWindowsHookEx(hook);
        }
        s_current = nullptr;
    }

    static inline KeyboardHook* s_current = nullptr;
    bool m_passOn = false;
    std::thread m_thread;
    DWORD m_threadId = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Starting;
    std::vector<SeenKey> m_seen;
};

} // namespace trelvane::wintest
