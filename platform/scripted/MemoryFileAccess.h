/*
 * Keeps file contents in a map keyed by path, so code that loads and saves files runs without a
 * disk. The public members set up the starting files and the failures, and what a replace stores
 * is what later reads see.
 */
#pragma once

#include "files/FileAccess.h"

#include <map>
#include <set>
#include <string>

namespace trelvane {

// Files held in memory. Paths listed in `unreadable` exist but cannot be read; paths in
// `unwritable` cannot be replaced.
class MemoryFileAccess final : public FileAccess {
public:
    bool exists(const std::string& path) const override { return files.count(path) != 0; }
    std::optional<std::string> readAll(const std::string& path, std::string& error) const override {
        auto it = files.find(path);
        if (it == files.end()) {
            error = "The file does not exist.";
            return std::nullopt;
        }
        // Tested after the lookup, so a path listed here but absent from `files` is reported as
        // not existing.
        if (unreadable.count(path) != 0) {
            error = "Permission denied.";
            return std::nullopt;
        }
        return it->second;
    }
    bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) override {
        // A refusal leaves both the old content and `writes` as they were.
        if (unwritable.count(path) != 0) {
            error = "Permission denied.";
            return false;
        }
        files[path] = std::string(bytes);
        ++writes;
        return true;
    }
    std::optional<std::uint64_t> fileSize(const std::string& path) const override {
        auto it = files.find(path);
        if (it == files.end()) {
            return std::nullopt;
        }
        // The override applies to every file present, while readAll still returns the real bytes:
        // with 2000000 set, a 5-byte file reports 2000000.
        return sizeOverride.value_or(it->second.size());
    }
    std::string join(const std::string& folder, const std::string& name) const override {
        return folder + "/" + name;
    }

    std::map<std::string, std::string> files;
    std::set<std::string> unreadable;
    std::set<std::string> unwritable;
    std::optional<std::uint64_t> sizeOverride;
    int writes = 0;
};

} // namespace trelvane
