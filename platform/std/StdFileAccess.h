#pragma once

#include "files/FileAccess.h"

namespace trelvane {

// Files on disk through the standard library and the POSIX file calls. Paths are UTF-8 and
// joined with the platform's separator; a path holding a NUL byte names no file.
class StdFileAccess final : public FileAccess {
public:
    // False only when the name, or the end of its links, is not there (ENOENT, ENOTDIR).
    bool exists(const std::string& path) const override;
    // Never waits on a FIFO or a device: they are refused like a file over the limit.
    std::optional<std::string> readAll(const std::string& path, std::string& error) const override;
    // Writes a temporary file in the folder of the link's final target (or the target's own),
    // syncs it, renames it over the target and syncs the folder. A target marked read-only is
    // refused, as it would be on Windows.
    bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) override;
    std::optional<std::uint64_t> fileSize(const std::string& path) const override;
    std::string join(const std::string& folder, const std::string& name) const override;
};

} // namespace trelvane
