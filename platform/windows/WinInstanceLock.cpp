#include "platform/windows/WinInstanceLock.h"

#include <string>

namespace trelvane {

WinInstanceLock::WinInstanceLock(const wchar_t* name) {
    const std::wstring full = std::wstring(L"Local\\") + name;
    m_mutex = CreateMutexW(nullptr, FALSE, full.c_str());
    const DWORD error = GetLastError();
    // A mutex of that name that this user may not open was made by another copy too.
    m_heldByAnother =
        error == ERROR_ALREADY_EXISTS || (m_mutex == nullptr && error == ERROR_ACCESS_DENIED);
}

WinInstanceLock::~WinInstanceLock() {
    if (m_mutex != nullptr) {
        CloseHandle(m_mutex);
    }
}

} // namespace trelvane
