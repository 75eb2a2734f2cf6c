// WideText: UTF-8, the program's own texts, and UTF-16, what the W functions of Windows take
// and give.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelvane {

// UTF-8 to UTF-16 for the W functions; nothing when the text is not valid UTF-8.
std::optional<std::wstring> toWide(std::string_view utf8);
// The same for texts only shown: bytes that are not UTF-8 become U+FFFD.
std::wstring toWideShown(std::string_view utf8);
// UTF-16 from the W functions to UTF-8; unpaired surrogates become U+FFFD.
std::string toUtf8(std::wstring_view utf16);

} // namespace trelvane
