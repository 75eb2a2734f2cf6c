#pragma once

#include "files/FileAccess.h"

#include <string>
#include <string_view>

namespace trelvane {

// Files on disk through the wide-character Win32 functions: UTF-8 paths become UTF-16, so any
// name works whatever the system's ANSI code page. The files' bytes are never converted.
class WinFileAccess final : public FileAccess {
public:
    // False only when the name, or the end of its links, is not there.
    bool exists(const std::string& path) const override;
    // Regular files of at most kMaxReadBytes; no device, console or pipe.
    std::optional<std::string> readAll(const std::string& path, std::string& error) const override;
    // Writes a new file beside the target (beside the file that a link names, which stays a
    // link), flushes it to the disk and moves it over the target. A read-only target, a folder
    // and a device are refused.
    bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) override;
    // The size of the file a link names.
    std::optional<std::uint64_t> fileSize(const std::string& path) const override;
    // Joined with a backslash.
    std::string join(const std::string& folder, const std::string& name) const override;
};

// The path in the form that lifts the MAX_PATH limit from the file functions: made absolute
// against the working folder, with backslashes and no "." or ".." parts, after the prefix
// \\?\ (\\?\UNC for a share). A path that already starts \\?\ or \\.\ stays as it is.
std::wstring longPathForm(std::wstring_view path);

} // namespace trelvane
