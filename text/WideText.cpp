/*
 * Converts text between UTF-8 and UTF-16 through the Windows conversion calls. Each function
 * converts twice: the first call has no output buffer and only returns the length, the second
 * fills a string of exactly that length. The input length is passed explicitly, so the text needs
 * no terminating null and none is counted in the result. On failure toWide returns nothing, while
 * the other two return an empty string, which looks the same as empty input.
 */
#include "text/WideText.h"

#include <windows.h>

#include <climits>

namespace trelvane {

std::optional<std::wstring> toWide(std::string_view utf8) {
    // Windows fails a conversion of length 0, so without this an empty text would be reported as
    // invalid.
    if (utf8.empty()) {
        return std::wstring();
    }
    // The calls take the length as an int; a larger size would not survive the cast below.
    if (utf8.size() > INT_MAX) {
        return std::nullopt;
    }
    const int inLength = static_cast<int>(utf8.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, out.data(), length);
    return out;
}

std::wstring toWideShown(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) {
        return std::wstring();
    }
    const int inLength = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, out.data(), length);
    return out;
}

std::string toUtf8(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > INT_MAX) {
        return std::string();
    }
    const int inLength = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), inLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), inLength, out.data(), length, nullptr, nullptr);
    return out;
}

} // namespace trelvane
