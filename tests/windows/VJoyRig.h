#pragma once

// The tests' side of the stand-in vJoy driver: the registry value that names its folder, and
// the block where the driver's devices are set up and the programs' calls are read.
#include "platform/windows/VJoyShifterDevice.h"
#include "tests/windows/VJoyStandIn.h"
#include "tests/windows/WinTestSupport.h"

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace trelvane {

inline void PrintTo(const DeviceTrouble& trouble, std::ostream* out) {
    *out << "{kind " << static_cast<int>(trouble.kind) << ", error " << trouble.systemError
         << ", detail \"" << trouble.detail << "\"}";
}

} // namespace trelvane

namespace trelvane::vjoytest {

// The folder of the stand-in vJoyInterface.dll, as a full Windows path.
inline std::wstring standInFolder() {
    const std::wstring library = wintest::pathOf(TRELVANE_VJOY_STANDIN).wstring();
    wchar_t full[MAX_PATH];
    wchar_t* name = nullptr;
    const DWORD length = GetFullPathNameW(library.c_str(), MAX_PATH, full, &name);
    if (length == 0 || length >= MAX_PATH || name == nullptr) {
        return {};
    }
    return std::wstring(full, name - full - 1);
}

// While it lives, the installer's value in one view of the registry says `folder`, or is not
// there; afterwards the key is as it was before, gone if it was not there.
class RegistryFolder {
public:
    RegistryFolder(REGSAM view, const std::optional<std::wstring>& folder) : m_view(view) {
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, VJoyShifterDevice::kUninstallKey, 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE | view, nullptr, &m_key,
                            &disposition) != ERROR_SUCCESS) {
            ADD_FAILURE() << "the uninstall key cannot be made";
            m_key = nullptr;
            return;
        }
        m_madeKey = disposition == REG_CREATED_NEW_KEY;
        std::wstring old(32768, L'\0');
        DWORD bytes = static_cast<DWORD>(old.size() * sizeof(wchar_t));
        DWORD type = 0;
        if (RegQueryValueExW(m_key, VJoyShifterDevice::kFolderValue, nullptr, &type,
                             reinterpret_cast<BYTE*>(old.data()), &bytes) == ERROR_SUCCESS) {
            old.resize(bytes / sizeof(wchar_t));
            m_old = old;
            m_oldType = type;
        }
        if (folder) {
            set(REG_SZ, *folder + L'\0');
        } else {
            RegDeleteValueW(m_key, VJoyShifterDevice::kFolderValue);
        }
    }
    RegistryFolder(const RegistryFolder&) = delete;
    RegistryFolder& operator=(const RegistryFolder&) = delete;
    ~RegistryFolder() {
        if (m_key == nullptr) {
            return;
        }
        if (m_old) {
            set(m_oldType, *m_old);
        } else {
            RegDeleteValueW(m_key, VJoyShifterDevice::kFolderValue);
        }
        RegCloseKey(m_key);
        if (m_madeKey) {
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, VJoyShifterDevice::kUninstallKey, m_view, 0);
        }
    }

private:
    void set(DWORD type, const std::wstring& data) {
        RegSetValueExW(m_key, VJoyShifterDevice::kFolderValue, 0, type,
                       reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    }

    REGSAM m_view;
    HKEY m_key = nullptr;
    bool m_madeKey = false;
    std::optional<std::wstring> m_old;
    DWORD m_oldType = REG_SZ;
};

// While it lives, vJoy's installer has left `folder` in the registry (in the 64-bit view, or
// the 32-bit one), and nothing in the other view; none: vJoy is not installed.
class InstalledFolder {
public:
    explicit InstalledFolder(const std::optional<std::wstring>& folder,
                             REGSAM view = KEY_WOW64_64KEY)
        : m_64(KEY_WOW64_64KEY, view == KEY_WOW64_64KEY ? folder : std::nullopt),
          m_32(KEY_WOW64_32KEY, view == KEY_WOW64_32KEY ? folder : std::nullopt) {}

private:
    RegistryFolder m_64;
    RegistryFolder m_32;
};

// One device of the stand-in driver as a test sets it up.
struct DeviceSetup {
    int id;
    Status status;
    int buttons;
};

// The stand-in driver's block, emptied: no device, not enabled, no call.
class Driver {
public:
    Driver() {
        m_shared = openShared(&m_mapping);
        if (m_shared == nullptr) {
            ADD_FAILURE() << "the stand-in's block cannot be made";
            return;
        }
        ZeroMemory(m_shared, sizeof(Shared));
        for (int id = 1; id <= kDevices; ++id) {
            m_shared->status[id] = Missing;
        }
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    ~Driver() {
        if (m_shared != nullptr) {
            UnmapViewOfFile(m_shared);
        }
        if (m_mapping != nullptr) {
            CloseHandle(m_mapping);
        }
    }

    bool ready() const { return m_shared != nullptr; }
    Shared& state() { return *m_shared; }

    // Enabled, with these devices.
    void setUp(const std::vector<DeviceSetup>& devices) {
        m_shared->enabled = 1;
        for (const DeviceSetup& d : devices) {
            m_shared->status[d.id] = d.status;
            m_shared->buttonCount[d.id] = d.buttons;
        }
    }

    // The calls made so far, in order; of one kind only, or all.
    std::vector<CallRecord> calls(std::optional<Call> only = std::nullopt) const {
        const LONG count = InterlockedCompareExchange(&m_shared->callCount, 0, 0);
        std::vector<CallRecord> found;
        for (LONG i = 0; i < count; ++i) {
            if (!only || m_shared->calls[i].call == *only) {
                found.push_back(m_shared->calls[i]);
            }
        }
        return found;
    }

    LONG buttons(int device) const {
        return InterlockedCompareExchange(&m_shared->buttons[device], 0, 0);
    }
    DWORD owner(int device) const {
        return static_cast<DWORD>(
            InterlockedCompareExchange(reinterpret_cast<LONG*>(&m_shared->owner[device]), 0, 0));
    }

    // Whether `condition` came true within a generous time (another process changes the block).
    static bool waitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    HANDLE m_mapping = nullptr;
    Shared* m_shared = nullptr;
};

} // namespace trelvane::vjoytest
