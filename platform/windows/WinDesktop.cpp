#include "platform/windows/WinDesktop.h"

#include "text/WideText.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <optional>
#include <utility>

namespace trelvane {

namespace {

bool runShellExecute(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters) {
    // The shell may hand the verb to extensions that need COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, verb, file, parameters, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return result > 32;
}

// A path the shell can be given: valid UTF-8 without NUL, which would cut it short.
std::optional<std::wstring> shellPath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return toWide(path);
}

// Notepad of the system folder, by its full path: the shell would look in the program's
// folder first, where any notepad.exe would do.
std::wstring notepadPath() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length == 0) {
            return L"notepad.exe";
        }
        if (length < folder.size()) {
            folder.resize(length);
            return folder + L"\\notepad.exe";
        }
        folder.resize(length);
    }
}

} // namespace

WinDesktop::WinDesktop() : m_shellRun(&runShellExecute) {}

WinDesktop::WinDesktop(ShellRun shellRun) : m_shellRun(std::move(shellRun)) {}

bool WinDesktop::openFolder(const std::string& path) {
    const std::optional<std::wstring> folder = shellPath(path);
    return folder && m_shellRun(L"explore", folder->c_str(), nullptr);
}

bool WinDesktop::openInEditor(const std::string& path) {
    const std::optional<std::wstring> file = shellPath(path);
    if (!file) {
        return false;
    }
    const std::wstring parameters = quoteArgument(*file);
    return m_shellRun(L"open", notepadPath().c_str(), parameters.c_str());
}

bool WinDesktop::openDocument(const std::string& path) {
    const std::optional<std::wstring> document = shellPath(path);
    return document && m_shellRun(L"open", document->c_str(), nullptr);
}

std::wstring quoteArgument(std::wstring_view argument) {
    // Backslashes are literal except before a quote: there, and before the closing quote,
    // each one is doubled, and the quote itself gets one more.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

} // namespace trelvane
