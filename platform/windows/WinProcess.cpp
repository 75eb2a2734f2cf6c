/*
 * Three independent helpers for start-up: where the executable lies, what its arguments are, and
 * standard streams without text translation. A failed system call gives an empty string or an
 * empty list.
 */
#include "platform/windows/WinProcess.h"

#include "text/WideText.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

namespace trelvane {

std::string programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::string();
        }
        // A length equal to the buffer size means a path cut off, so the loop tries again with
        // twice the room.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return std::string();
    }
    // Keep the backslash of a root such as C:\ so that the result stays a folder.
    const bool root = slash == 0 || path[slash - 1] == L':';
    // C:\app.exe has its last slash at 2, after a colon, and keeps 3 characters; D:\a\app.exe has
    // it at 4 and keeps D:\a.
    return toUtf8(std::wstring_view(path).substr(0, root ? slash + 1 : slash));
}

std::vector<std::string> commandLineArguments() {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return out;
    }
    for (int i = 0; i < count; ++i) {
        out.push_back(toUtf8(arguments[i]));
    }
    // The array and its strings are one block, freed once the strings have been copied.
    LocalFree(arguments);
    return out;
}

void useBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

} // namespace trelvane
