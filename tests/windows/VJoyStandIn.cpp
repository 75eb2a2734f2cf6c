// For the tests only: a vJoyInterface.dll that acts as the driver's library, with the
// functions the shifter device calls. The devices, their buttons and who owns them live in
// the block of VJoyStandIn.h, which the tests set up and read; every call is logged there.
#include "tests/windows/VJoyStandIn.h"

using namespace trelvane::vjoytest;

namespace {

// Filled by openShared together with the view, and kept so that DllMain can close both.
HANDLE s_mapping = nullptr;
Shared* s_shared = nullptr;

// Maps the block at the first logged call instead of while the library loads; later calls reuse
// the same view.
Shared* shared() {
    if (s_shared == nullptr) {
        s_shared = openShared(&s_mapping);
    }
    return s_shared;
}

// The count is read and raised in separate steps, which relies on one program writing at a time.
// Once 4096 records are in, further calls are dropped and the count stays there.
void log(Call call, UINT device, LONG button = 0, LONG value = 0) {
    Shared* s = shared();
    const LONG n = s->callCount;
    if (n < kMaxCalls) {
        s->calls[n] =
            CallRecord{call, static_cast<LONG>(device), button, value, GetCurrentProcessId()};
        // The record is whole before a reader counts it.
        InterlockedExchange(&s->callCount, n + 1);
    }
}

bool known(UINT device) {
    // The range is tested first, so 0 or 17 never indexes the status array.
    return device >= 1 && device <= kDevices && shared()->status[device] != Missing;
}

// An owner outranks the status a test set: a Free device reads as Own to the process holding it
// and as Busy to the others. With no owner, the set status is the answer.
LONG statusOf(UINT device) {
    if (!known(device)) {
        return Missing;
    }
    const DWORD owner = shared()->owner[device];
    if (owner == 0) {
        return shared()->status[device];
    }
    return owner == GetCurrentProcessId() ? Own : Busy;
}

bool ours(UINT device) {
    return known(device) && shared()->owner[device] == GetCurrentProcessId();
}

} // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI vJoyEnabled() {
    log(Call::Enabled, 0);
    return shared()->enabled != 0;
}

__declspec(dllexport) int WINAPI GetVJDStatus(UINT device) {
    log(Call::Status, device);
    return statusOf(device);
}

__declspec(dllexport) BOOL WINAPI AcquireVJD(UINT device) {
    log(Call::Acquire, device);
    // Checked before the device, so a set error also fails a process that already holds it.
    if (shared()->acquireError != 0) {
        SetLastError(static_cast<DWORD>(shared()->acquireError));
        return FALSE;
    }
    const LONG status = statusOf(device);
    if (status == Free) {
        shared()->owner[device] = GetCurrentProcessId();
        return TRUE;
    }
    // Acquiring a device twice succeeds; Busy and Missing fail.
    return status == Own;
}

__declspec(dllexport) void WINAPI RelinquishVJD(UINT device) {
    log(Call::Relinquish, device);
    // Only the holder can let go. The buttons keep their state, so a test can see what was left
    // down.
    if (ours(device)) {
        shared()->owner[device] = 0;
    }
}

__declspec(dllexport) int WINAPI GetVJDButtonNumber(UINT device) {
    log(Call::ButtonNumber, device);
    return known(device) ? shared()->buttonCount[device] : 0;
}

__declspec(dllexport) BOOL WINAPI SetBtn(BOOL value, UINT device, UCHAR button) {
    log(Call::SetButton, device, button, value);
    // The mask has 32 bits, so button 33 is refused even where buttonCount is 40.
    if (!ours(device) || button < 1 || button > shared()->buttonCount[device] || button > 32) {
        return FALSE;
    }
    // Button 3 gives 1 << 2, the value 4.
    const LONG bit = static_cast<LONG>(1u << (button - 1));
    if (value) {
        InterlockedOr(&shared()->buttons[device], bit);
    } else {
        InterlockedAnd(&shared()->buttons[device], ~bit);
    }
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI ResetButtons(UINT device) {
    log(Call::ResetButtons, device);
    if (!ours(device)) {
        return FALSE;
    }
    InterlockedExchange(&shared()->buttons[device], 0);
    return TRUE;
}

} // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // The view and the handle exist only if a call was logged. The named block itself lasts while
    // another process has it open.
    if (reason == DLL_PROCESS_DETACH && s_shared != nullptr) {
        UnmapViewOfFile(s_shared);
        CloseHandle(s_mapping);
        s_shared = nullptr;
    }
    return TRUE;
}
