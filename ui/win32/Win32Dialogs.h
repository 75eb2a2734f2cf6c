#pragma once

#include "files/Dialogs.h"

#include <windows.h>

#include <commdlg.h>

#include <functional>
#include <string>
#include <string_view>

namespace trelvane::win32 {

// The window's dialogs as Windows draws them: MessageBoxW, GetOpenFileNameW and
// GetSaveFileNameW, each owned by the window once it is shown.
class Win32Dialogs final : public Dialogs {
public:
    // The system calls, or stand-ins that record what they were given.
    struct SystemCalls {
        std::function<int(HWND owner, const wchar_t* text, const wchar_t* title, UINT flags)>
            messageBox;
        std::function<bool(OPENFILENAMEW& dialog)> openFileName;
        std::function<bool(OPENFILENAMEW& dialog)> saveFileName;
    };

    Win32Dialogs();
    explicit Win32Dialogs(SystemCalls calls);

    // The window the dialogs belong to; none (the default) gives them their own place on
    // the task bar, as during start-up before the window is shown.
    void setOwner(HWND owner) { m_owner = owner; }

    // No icon, the title "Trelvane", OK or Yes and No with the given default button; CR and
    // CR LF break the line.
    MessageAnswer messageBox(const std::string& text, MessageButtons buttons,
                             MessageAnswer defaultButton) override;
    void setOpenDialogFolder(const std::string& folder) override;
    // Only an existing file can be picked.
    std::string openFile(const std::string& filter) override;
    // Windows adds the extension to a bare name before it asks about replacing the file.
    std::string saveFile(const std::string& filter, const std::string& defaultExtension) override;

private:
    std::string fileDialog(const std::string& filter, bool save,
                           const std::string& defaultExtension = {});

    SystemCalls m_calls;
    HWND m_owner = nullptr;
    std::wstring m_openFolder;
};

// MessageBoxW's flags for a box of the window.
UINT messageBoxFlags(MessageButtons buttons, MessageAnswer defaultButton);

// A filter written as "name|patterns|name|patterns" as the file dialogs take it: each part
// ended by NUL, and one more NUL at the end. A name without patterns is left out.
std::wstring fileDialogFilter(std::string_view filter);

} // namespace trelvane::win32
