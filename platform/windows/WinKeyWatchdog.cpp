/*
 * Keeps a bit for each key that is down in memory shared with a second process, which releases
 * those keys after this one has ended. The constructor makes the mapping and a handle to this
 * process, starts its own executable with both handle numbers on the command line, then maps the
 * record. pressing() and released() set and clear bits in it. In the other process
 * runKeyWatchdog() maps the same record, blocks until the first process ends and sends a key-up
 * for each bit left. If the constructor fails at a step, m_record stays null and both calls do
 * nothing.
 */
#include "platform/windows/WinKeyWatchdog.h"

#include "platform/windows/WinDesktop.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace trelvane {

namespace {

// The two kinds of code have separate arrays, so equal numbers do not collide. Scan code 0x2E is
// 46: it lies in word 46 / 32 = 1, at bit 46 % 32 = 14 from bitOf().
volatile LONG* wordOf(WinKeyWatchdog::Record& record, const KeyboardInput& input) {
    const bool byScanCode = (input.dwFlags & keyevent::ScanCode) != 0;
    const std::uint16_t code = byScanCode ? input.wScan : input.wVk;
    return (byScanCode ? record.scanCodes : record.virtualKeys) + code / 32;
}

// Has to choose the code by the same flag as wordOf(), or the bit would belong to another key.
LONG bitOf(const KeyboardInput& input) {
    const bool byScanCode = (input.dwFlags & keyevent::ScanCode) != 0;
    const std::uint16_t code = byScanCode ? input.wScan : input.wVk;
    return static_cast<LONG>(1u << (code % 32));
}

std::wstring ownFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::wstring();
        }
        // A length equal to the buffer size means that the path was cut off, so the buffer doubles
        // (260, 520, ...) until the path fits with room to spare.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// A handle number as the watchdog's command line gives it.
HANDLE handleOf(const std::string& text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // The whole text has to be a number other than 0: "12x" stops at the x and gives null.
    if (text.empty() || *end != '\0' || value == 0) {
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

// Starts `commandLine` with only `inherited` handed down (the program may hold other handles
// that could be inherited, such as standard handles given to it).
bool startWith(const std::wstring& program, std::wstring commandLine, HANDLE (&inherited)[2],
               PROCESS_INFORMATION& started) {
    SIZE_T size = 0;
    // This first call only reports how many bytes a list of one attribute takes.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<BYTE> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    const bool listed = size != 0 && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherited, sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    // The size tells CreateProcessW which structure it gets, so it has to agree with the creation
    // flag below. Without a list the process still starts, but inherits every inheritable handle.
    startup.StartupInfo.cb = listed ? sizeof startup : sizeof startup.StartupInfo;
    // It shows no window: no busy cursor while the system waits for one.
    startup.StartupInfo.dwFlags = STARTF_FORCEOFFFEEDBACK;
    startup.lpAttributeList = listed ? list : nullptr;
    // CreateProcessW may write into the command line, so it gets this function's own copy.
    // Inheritance has to be TRUE for the listed handles too.
    const bool ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   listed ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                                   &startup.StartupInfo, &started) != 0;
    if (listed) {
        DeleteProcThreadAttributeList(list);
    }
    return ok;
}

} // namespace

WinKeyWatchdog::WinKeyWatchdog() {
    const std::wstring program = ownFile();
    if (program.empty()) {
        return;
    }
    // Inheritable, because the child uses the same handle number in its own process.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0,
                                        sizeof(Record), nullptr);
    if (mapping == nullptr) {
        return;
    }
    HANDLE self = nullptr;
    // GetCurrentProcess() gives a pseudo handle, which in the child would mean the child itself.
    // The duplicate is a real handle that allows nothing but waiting.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE, TRUE, 0)) {
        CloseHandle(mapping);
        return;
    }
    HANDLE inherited[2] = {self, mapping};
    const std::string_view option = kOption;
    const std::wstring commandLine =
        quoteArgument(program) + L" " + std::wstring(option.begin(), option.end()) + L" " +
        std::to_wstring(reinterpret_cast<std::uintptr_t>(self)) + L" " +
        std::to_wstring(reinterpret_cast<std::uintptr_t>(mapping));
    PROCESS_INFORMATION started{};
    const bool ok = startWith(program, commandLine, inherited, started);
    CloseHandle(self);
    // Ours stays open; no later child of the program is to have it.
    SetHandleInformation(mapping, HANDLE_FLAG_INHERIT, 0);
    if (!ok) {
        CloseHandle(mapping);
        return;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    m_mapping = mapping;
    // A new mapping starts zeroed, so no key counts as down.
    m_record = static_cast<Record*>(
        MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Record)));
}

WinKeyWatchdog::~WinKeyWatchdog() {
    if (m_record != nullptr) {
        UnmapViewOfFile(m_record);
    }
    if (m_mapping != nullptr) {
        CloseHandle(m_mapping);
    }
}

void WinKeyWatchdog::pressing(const KeyboardInput& input) {
    if (m_record != nullptr) {
        // One word serves 32 codes, so a plain read and write back could lose a bit that another
        // thread changes at the same moment.
        InterlockedOr(wordOf(*m_record, input), bitOf(input));
    }
}

void WinKeyWatchdog::released(const KeyboardInput& input) {
    if (m_record != nullptr) {
        InterlockedAnd(wordOf(*m_record, input), ~bitOf(input));
    }
}

int runKeyWatchdog(const std::vector<std::string>& arguments, KeyInjector& keys) {
    if (arguments.size() != 2) {
        return 2;
    }
    const HANDLE program = handleOf(arguments[0]);
    const HANDLE mapping = handleOf(arguments[1]);
    if (program == nullptr || mapping == nullptr) {
        return 2;
    }
    const auto* record = static_cast<const WinKeyWatchdog::Record*>(
        MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(WinKeyWatchdog::Record)));
    // Once the process has ended it stores nothing more, so plain reads of the record are enough.
    if (record == nullptr || WaitForSingleObject(program, INFINITE) != WAIT_OBJECT_0) {
        return 2;
    }
    // Each key-up as the program's key output sends it: the code of the kind it went down by.
    for (std::size_t word = 0; word < WinKeyWatchdog::Record::kWords; ++word) {
        for (unsigned bit = 0; bit < 32; ++bit) {
            // The reverse of wordOf() and bitOf(): word 1, bit 14 gives 1 * 32 + 14 = 46.
            const auto code = static_cast<std::uint16_t>(word * 32 + bit);
            if ((record->scanCodes[word] & static_cast<LONG>(1u << bit)) != 0) {
                KeyboardInput up;
                up.wScan = code;
                up.dwFlags = keyevent::ScanCode | keyevent::KeyUp;
                keys.sendInput(up);
            }
            // Not an else: the same number may be down as a scan code and as a virtual key, and
            // each needs its own key-up.
            if ((record->virtualKeys[word] & static_cast<LONG>(1u << bit)) != 0) {
                KeyboardInput up;
                up.wVk = code;
                up.dwFlags = keyevent::KeyUp;
                keys.sendInput(up);
            }
        }
    }
    return 0;
}

} // namespace trelvane
