/*
 * Shows message boxes and file pickers by turning UTF-8 arguments into UTF-16, calling the system
 * through the replaceable functions in m_calls, and turning the outcome back into an answer or a
 * UTF-8 path. Opening and saving share fileDialog(), which differs between them only in flags,
 * default extension and starting folder. The folder set by setOpenDialogFolder() stays in force
 * for later open dialogs.
 */
#include "ui/win32/Win32Dialogs.h"

#include "text/WideText.h"
#include "ui/ShellText.h"

#include <utility>
#include <vector>

namespace trelvane::win32 {

namespace {

// The order must match the members of SystemCalls: the two file calls have the same signature, so
// swapping them would still compile.
Win32Dialogs::SystemCalls systemCalls() {
    return {
        [](HWND owner, const wchar_t* text, const wchar_t* title, UINT flags) {
            return MessageBoxW(owner, text, title, flags);
        },
        [](OPENFILENAMEW& dialog) { return GetOpenFileNameW(&dialog) != 0; },
        [](OPENFILENAMEW& dialog) { return GetSaveFileNameW(&dialog) != 0; },
    };
}

// Room for a long path: the dialog fails rather than cut a longer one.
constexpr DWORD kPathRoom = 32768;

} // namespace

Win32Dialogs::Win32Dialogs() : m_calls(systemCalls()) {}

Win32Dialogs::Win32Dialogs(SystemCalls calls) : m_calls(std::move(calls)) {}

UINT messageBoxFlags(MessageButtons buttons, MessageAnswer defaultButton) {
    if (buttons == MessageButtons::Ok) {
        return MB_OK;
    }
    return MB_YESNO | (defaultButton == MessageAnswer::No ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
}

MessageAnswer Win32Dialogs::messageBox(const std::string& text, MessageButtons buttons,
                                       MessageAnswer defaultButton) {
    const std::wstring shown = toWideShown(displayText(text));
    const std::wstring title = toWideShown(kMessageBoxTitle);
    const int answer = m_calls.messageBox(m_owner, shown.c_str(), title.c_str(),
                                          messageBoxFlags(buttons, defaultButton));
    // An Ok box answers Ok whatever the call returned, even when it failed.
    if (buttons == MessageButtons::Ok) {
        return MessageAnswer::Ok;
    }
    switch (answer) {
    case IDYES:
        return MessageAnswer::Yes;
    case IDNO:
        return MessageAnswer::No;
    default:
        return defaultButton; // the box could not be shown
    }
}

void Win32Dialogs::setOpenDialogFolder(const std::string& folder) {
    m_openFolder = toWideShown(folder);
}

std::string Win32Dialogs::openFile(const std::string& filter) {
    return fileDialog(filter, false);
}

std::string Win32Dialogs::saveFile(const std::string& filter, const std::string& defaultExtension) {
    return fileDialog(filter, true, defaultExtension);
}

std::string Win32Dialogs::fileDialog(const std::string& filter, bool save,
                                     const std::string& defaultExtension) {
    // The dialog structure keeps bare pointers into these strings and the path buffer, so all
    // three must live until the call returns.
    const std::wstring filters = fileDialogFilter(filter);
    const std::wstring extension = toWideShown(defaultExtension);
    std::vector<wchar_t> path(kPathRoom, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_owner;
    dialog.lpstrFilter = filters.empty() ? nullptr : filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = kPathRoom;
    // The working folder stays where it was.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (save) {
        dialog.Flags |= OFN_OVERWRITEPROMPT;
        dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    } else {
        dialog.Flags |= OFN_FILEMUSTEXIST;
        dialog.lpstrInitialDir = m_openFolder.empty() ? nullptr : m_openFolder.c_str();
    }
    const bool picked = save ? m_calls.saveFileName(dialog) : m_calls.openFileName(dialog);
    // Cancelling and failing look alike to the caller: both give an empty path.
    if (!picked) {
        return std::string();
    }
    // The view below is measured up to the first null, so the last place is forced to one to keep
    // that scan inside the buffer.
    path.back() = L'\0';
    return toUtf8(std::wstring_view(path.data()));
}

// Splits at each bar and joins the label and pattern pairs with nulls: "Text|*.txt|All|*.*"
// becomes Text, *.txt, All and *.*, each ended by a null, plus one more null closing the list. A
// pair with an empty pattern is dropped, as is a last label without a partner. When no pair is
// left the result is empty, and fileDialog() then passes no filter.
std::wstring fileDialogFilter(std::string_view filter) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t bar = filter.find('|');
        parts.push_back(filter.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        filter.remove_prefix(bar + 1);
    }
    std::wstring out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i + 1].empty()) {
            continue;
        }
        out += toWideShown(parts[i]);
        out.push_back(L'\0');
        out += toWideShown(parts[i + 1]);
        out.push_back(L'\0');
    }
    if (!out.empty()) {
        out.push_back(L'\0');
    }
    return out;
}

} // namespace trelvane::win32
