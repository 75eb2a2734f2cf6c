#include "platform/windows/VJoyShifterDevice.h"

#include "text/WideText.h"

#include <optional>
#include <utility>

namespace trelvane {

namespace {

// The answers of GetVJDStatus.
constexpr int kStatusOwn = 0;  // taken by this program
constexpr int kStatusFree = 1; // there, and nobody's

// The folder vJoy's installer wrote, from the 64-bit view of the registry, else from the
// 32-bit one, where an installer of 32 bits puts it.
std::optional<std::wstring> installedFolder() {
    for (const DWORD view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, VJoyShifterDevice::kUninstallKey, 0,
                          KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
            continue;
        }
        // A path is at most 32767 characters long. A REG_EXPAND_SZ comes expanded.
        std::wstring text(32768, L'\0');
        DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        std::optional<std::wstring> folder;
        if (RegGetValueW(key, nullptr, VJoyShifterDevice::kFolderValue, RRF_RT_REG_SZ, nullptr,
                         text.data(), &bytes) == ERROR_SUCCESS) {
            text.resize(bytes / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') {
                text.pop_back();
            }
            folder = std::move(text);
        }
        RegCloseKey(key);
        if (folder && !folder->empty()) {
            return folder;
        }
    }
    return std::nullopt;
}

// A drive's root or a share: a path the loader takes as it is, never one it would look for
// along the search order (the working folder among it).
bool isFullPath(const std::wstring& path) {
    const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const bool drive =
        path.size() >= 3 &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && slash(path[2]);
    const bool share = path.size() >= 3 && slash(path[0]) && slash(path[1]);
    return drive || share;
}

// A procedure of the library as the function type it was declared with.
template <typename Function> Function procedure(HMODULE library, const char* name) {
    // Through the type that GCC takes as "any function", which it does not warn about.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

} // namespace

VJoyShifterDevice::~VJoyShifterDevice() {
    close();
}

bool VJoyShifterDevice::fail(DeviceTrouble::Kind kind, unsigned long systemError,
                             std::string detail) {
    m_troubleKind = kind;
    m_systemError = systemError;
    m_detail = std::move(detail);
    unloadLibrary();
    return false;
}

bool VJoyShifterDevice::loadLibrary() {
    const std::optional<std::wstring> folder = installedFolder();
    if (!folder || !isFullPath(*folder)) {
        return fail(DeviceTrouble::Kind::NotInstalled, 0, "vJoy");
    }
    std::wstring path = *folder;
    if (path.back() != L'\\' && path.back() != L'/') {
        path += L'\\';
    }
    path += kLibraryName;
    // The library's own imports are looked for in its folder too.
    m_library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (m_library == nullptr) {
        const unsigned long error = GetLastError();
        return fail(DeviceTrouble::Kind::NotInstalled, error, toUtf8(path));
    }
    m_enabled = procedure<Enabled>(m_library, "vJoyEnabled");
    m_status = procedure<Status>(m_library, "GetVJDStatus");
    m_acquire = procedure<Acquire>(m_library, "AcquireVJD");
    m_relinquish = procedure<Relinquish>(m_library, "RelinquishVJD");
    m_buttonCount = procedure<ButtonCount>(m_library, "GetVJDButtonNumber");
    m_setButton = procedure<SetButton>(m_library, "SetBtn");
    m_resetButtons = procedure<ResetButtons>(m_library, "ResetButtons");
    if (m_enabled == nullptr || m_status == nullptr || m_acquire == nullptr ||
        m_relinquish == nullptr || m_buttonCount == nullptr || m_setButton == nullptr ||
        m_resetButtons == nullptr) {
        return fail(DeviceTrouble::Kind::NotInstalled, ERROR_PROC_NOT_FOUND, toUtf8(path));
    }
    return true;
}

void VJoyShifterDevice::unloadLibrary() {
    if (m_library != nullptr) {
        FreeLibrary(m_library);
        m_library = nullptr;
    }
}

bool VJoyShifterDevice::open() {
    if (isOpen()) {
        return true;
    }
    if (!loadLibrary()) {
        return false;
    }
    if (!m_enabled()) {
        return fail(DeviceTrouble::Kind::NotInstalled, 0, "vJoy");
    }
    for (unsigned id = kFirstDevice; id <= kLastDevice; ++id) {
        const int status = m_status(id);
        if ((status != kStatusFree && status != kStatusOwn) ||
            m_buttonCount(id) < kShifterButtons) {
            continue;
        }
        const std::string name = "vJoy device " + std::to_string(id);
        if (status == kStatusFree && !m_acquire(id)) {
            const unsigned long error = GetLastError();
            return fail(DeviceTrouble::Kind::Failed, error, name);
        }
        if (!m_resetButtons(id)) {
            const unsigned long error = GetLastError();
            m_relinquish(id);
            return fail(DeviceTrouble::Kind::Failed, error, name);
        }
        m_device = id;
        m_troubleKind = DeviceTrouble::Kind::None;
        m_systemError = 0;
        m_detail = name;
        return true;
    }
    return fail(DeviceTrouble::Kind::NoDevice, 0, "vJoy");
}

void VJoyShifterDevice::close() {
    if (isOpen()) {
        m_resetButtons(m_device);
        m_relinquish(m_device);
        m_device = 0;
        m_troubleKind = DeviceTrouble::Kind::None;
        m_systemError = 0;
    }
    unloadLibrary();
}

bool VJoyShifterDevice::setButton(int button, bool down) {
    if (!isOpen() || button < 1 || button > kShifterButtons) {
        return false;
    }
    if (!m_setButton(down ? TRUE : FALSE, m_device, static_cast<UCHAR>(button))) {
        m_troubleKind = DeviceTrouble::Kind::Failed;
        m_systemError = GetLastError();
        return false;
    }
    m_troubleKind = DeviceTrouble::Kind::None;
    m_systemError = 0;
    return true;
}

DeviceTrouble VJoyShifterDevice::trouble() const {
    if (m_troubleKind == DeviceTrouble::Kind::None) {
        return {};
    }
    return {m_troubleKind, static_cast<int>(m_systemError), m_detail};
}

} // namespace trelvane
