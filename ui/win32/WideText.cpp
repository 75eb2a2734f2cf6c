/*
 * Both conversions hand their text straight to toWideShown and toUtf8, adding nothing.
 */
#include "ui/win32/WideText.h"

#include "platform/windows/WinText.h"

namespace trelvane::win32 {

std::wstring wide(std::string_view utf8) {
    return toWideShown(utf8);
}

std::string utf8(std::wstring_view utf16) {
    return toUtf8(utf16);
}

} // namespace trelvane::win32
