#pragma once

#include "engine/Interfaces.h"

#include <windows.h>

#include <string>

namespace trelvane {

// The shifter device on Windows: a device of the vJoy driver, where the user installed it.
// Its interface library is loaded at run time by the full path that vJoy's installer left in
// the registry, and the first device with at least kShifterButtons buttons that no other
// program owns is taken.
class VJoyShifterDevice final : public ShifterDevice {
public:
    // Where vJoy's installer keeps the folder of the 64-bit interface library.
    static constexpr const wchar_t* kUninstallKey =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
        L"{8E31F76F-74C3-47F1-9550-E041EEDC5FBB}_is1";
    static constexpr const wchar_t* kFolderValue = L"DllX64Location";
    static constexpr const wchar_t* kLibraryName = L"vJoyInterface.dll";
    // The device ids the driver has.
    static constexpr unsigned kFirstDevice = 1;
    static constexpr unsigned kLastDevice = 16;

    VJoyShifterDevice() = default;
    VJoyShifterDevice(const VJoyShifterDevice&) = delete;
    VJoyShifterDevice& operator=(const VJoyShifterDevice&) = delete;
    ~VJoyShifterDevice() override;

    // Windows can always have it; whether vJoy is there is open()'s to find out, each time.
    bool isAvailable() const override { return true; }
    // Loads the library, takes a device and puts its buttons up. NotInstalled: no library in
    // the registry's folder, or the driver is not enabled; NoDevice: none with enough buttons
    // is free; Failed: the driver refused the device.
    bool open() override;
    // Puts the buttons up, gives the device back and unloads the library.
    void close() override;
    bool isOpen() const override { return m_device != 0; }
    // One SetBtn; it allocates nothing, so that a crash handler may call it.
    bool setButton(int button, bool down) override;
    DeviceTrouble trouble() const override;

    // The vJoy device taken, 0 while none is.
    unsigned deviceId() const { return m_device; }

private:
    using Enabled = BOOL(WINAPI*)();
    using Status = int(WINAPI*)(UINT id);
    using Acquire = BOOL(WINAPI*)(UINT id);
    using Relinquish = void(WINAPI*)(UINT id);
    using ButtonCount = int(WINAPI*)(UINT id);
    using SetButton = BOOL(WINAPI*)(BOOL down, UINT id, UCHAR button);
    using ResetButtons = BOOL(WINAPI*)(UINT id);

    bool fail(DeviceTrouble::Kind kind, unsigned long systemError, std::string detail);
    bool loadLibrary();
    void unloadLibrary();

    HMODULE m_library = nullptr;
    Enabled m_enabled = nullptr;
    Status m_status = nullptr;
    Acquire m_acquire = nullptr;
    Relinquish m_relinquish = nullptr;
    ButtonCount m_buttonCount = nullptr;
    SetButton m_setButton = nullptr;
    ResetButtons m_resetButtons = nullptr;

    unsigned m_device = 0;
    DeviceTrouble::Kind m_troubleKind = DeviceTrouble::Kind::None;
    unsigned long m_systemError = 0;
    std::string m_detail;
};

} // namespace trelvane
