#pragma once

#include <windows.h>

namespace trelvane {

// One copy of a program per session: a named mutex in the session's namespace ("Local\"),
// which Windows closes when the process ends, however it ends.
class WinInstanceLock {
public:
    // Creates or opens the mutex `name` (without the "Local\" prefix).
    explicit WinInstanceLock(const wchar_t* name);
    WinInstanceLock(const WinInstanceLock&) = delete;
    WinInstanceLock& operator=(const WinInstanceLock&) = delete;
    ~WinInstanceLock();

    // Another process of the session made the mutex first, and has it still.
    bool heldByAnother() const { return m_heldByAnother; }

private:
    HANDLE m_mutex = nullptr;
    bool m_heldByAnother = false;
};

} // namespace trelvane
