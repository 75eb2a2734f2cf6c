#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelvane {

// The largest file readAll reads; settings files are a few kilobytes.
inline constexpr std::uint64_t kMaxReadBytes = 1024 * 1024;

// Reasons the file layers give in their own words; the messages add them in Chinese.
inline constexpr const char* kFolderReason = "It is a folder, not a file.";
inline constexpr const char* kLinkLoopReason = "Too many levels of symbolic links.";
inline constexpr const char* kNotRegularReason = "It is not a regular file.";

// Files on disk. Paths are UTF-8.
class FileAccess {
public:
    virtual ~FileAccess() = default;
    // Whether anything stands at the path, links followed: false only when nothing does (no
    // such name, or a link that leads nowhere). What stands there may still be no file that
    // can be read (a folder, a loop of links): readAll says why.
    virtual bool exists(const std::string& path) const = 0;
    // The whole file as bytes; nothing and a reason in `error` when it cannot be read. Only
    // a regular file of at most kMaxReadBytes is read.
    virtual std::optional<std::string> readAll(const std::string& path,
                                               std::string& error) const = 0;
    // Replaces the file's content in one step (a new file in the same folder renamed over
    // the old one, flushed to disk first): the path holds the old bytes or all the new ones,
    // never a mix. A link is replaced at its target. Only a regular file is replaced. On
    // failure returns false with a reason, and leaves the old file and no other behind.
    virtual bool replaceFile(const std::string& path, std::string_view bytes,
                             std::string& error) = 0;
    virtual std::optional<std::uint64_t> fileSize(const std::string& path) const = 0;
    // The path of `name` inside `folder`.
    virtual std::string join(const std::string& folder, const std::string& name) const = 0;
};

} // namespace trelvane
