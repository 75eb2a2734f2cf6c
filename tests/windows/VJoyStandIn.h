#pragma once

// What the stand-in vJoyInterface.dll of the tests and the tests share: a named block of
// memory holding what the driver answers (set by a test) and what the programs that loaded
// the library did with it (a log of every call and the state it left).
#include <windows.h>

#include <cstdint>

namespace trelvane::vjoytest {

constexpr const wchar_t* kMappingName = L"Local\\TrelvaneVJoyStandIn";
constexpr int kDevices = 16;
constexpr int kMaxCalls = 4096;

// The answers of GetVJDStatus.
enum Status : LONG { Own = 0, Free = 1, Busy = 2, Missing = 3, Unknown = 4 };

enum class Call : LONG {
    Enabled = 1,
    Status,
    Acquire,
    Relinquish,
    ButtonNumber,
    SetButton,
    ResetButtons,
};

struct CallRecord {
    Call call;
    LONG device;
    LONG button;
    LONG value;
    DWORD process;
};

struct Shared {
    // The driver, as a test sets it up. Index 0 is unused: devices are numbered from 1.
    LONG enabled;
    LONG status[kDevices + 1]; // Free, Busy (another program's) or Missing
    LONG buttonCount[kDevices + 1];
    LONG acquireError; // not 0: AcquireVJD fails with this error
    // The driver's state, as the programs left it.
    DWORD owner[kDevices + 1];  // the process that holds the device, 0 for none
    LONG buttons[kDevices + 1]; // bit N-1: button N is down
    // Every call, in order; one program writes at a time.
    LONG callCount;
    CallRecord calls[kMaxCalls];
};

// The block, made when it does not exist yet; null when it cannot be had.
inline Shared* openShared(HANDLE* mapping) {
    *mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared),
                                  kMappingName);
    if (*mapping == nullptr) {
        return nullptr;
    }
    return static_cast<Shared*>(MapViewOfFile(*mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
}

} // namespace trelvane::vjoytest
