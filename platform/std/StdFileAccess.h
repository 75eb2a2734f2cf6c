#pragma once

#include "files/FileAccess.h"

namespace trelvane {

// Files on disk through the C++ standard library alone. Paths are UTF-8 and joined with the
// platform's separator.
class StdFileAccess final : public FileAccess {
public:
    // A regular file or anything else that is not a folder: a folder of that name is no
    // settings file.
    bool exists(const std::string& path) const override;
    std::optional<std::string> readAll(const std::string& path, std::string& error) const override;
    // Writes a temporary file in the target's folder and renames it over the target. A target
    // marked read-only is refused, as it would be on Windows.
    bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) override;
    std::optional<std::uint64_t> fileSize(const std::string& path) const override;
    std::string join(const std::string& folder, const std::string& name) const override;
};

} // namespace trelvane
