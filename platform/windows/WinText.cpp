/*
 * Turns an error code into one sentence with a full stop: it asks the system in US English, then
 * in its default language, trims the line end, and falls back to the bare number.
 */
#include "platform/windows/WinText.h"

#include "text/WideText.h"

#include <windows.h>

namespace trelvane {

std::string errorText(unsigned long code) {
    constexpr DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t* buffer = nullptr;
    DWORD length = 0;
    // English first, as the rest of the message is; a system without it gives its own.
    for (DWORD language : {static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                           static_cast<DWORD>(0)}) {
        // The system allocates the buffer, so the argument is the address of the pointer, cast to
        // the type the function declares.
        length = FormatMessageW(flags, nullptr, code, language, reinterpret_cast<LPWSTR>(&buffer),
                                0, nullptr);
        if (length != 0) {
            break;
        }
    }
    std::string text;
    if (length != 0 && buffer != nullptr) {
        text = toUtf8(std::wstring_view(buffer, length));
    }
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    // Also keeps back() below from being called on an empty string. Code 5 without a text would
    // give "Windows error 5."
    if (text.empty()) {
        text = "Windows error " + std::to_string(code);
    }
    if (text.back() != '.') {
        text += '.';
    }
    return text;
}

} // namespace trelvane
