#pragma once

#include <string>
#include <string_view>

namespace trelvane::win32 {

// The window's texts are UTF-8; Win32 takes UTF-16. Bytes that are not UTF-8 show as U+FFFD.
std::wstring wide(std::string_view utf8);
// UTF-16 from Win32 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8(std::wstring_view utf16);

} // namespace trelvane::win32
