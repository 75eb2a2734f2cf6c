#include "platform/std/StdFileAccess.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace trelvane {

namespace fs = std::filesystem;

namespace {

fs::path fromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string sentence(const std::error_code& ec) {
    return ec.message() + ".";
}

// The streams report no reason of their own; the C library's errno holds the last one.
std::string lastReason(const char* fallback) {
    const int err = errno;
    return err != 0 ? sentence(std::error_code(err, std::generic_category())) : fallback;
}

// A name beside the target that no file holds yet.
fs::path temporaryBeside(const fs::path& target) {
    std::random_device random;
    std::error_code ec;
    fs::path candidate;
    do {
        const std::string tag = std::to_string(random());
        candidate =
            target.parent_path() / fromUtf8("." + toUtf8(target.filename()) + "." + tag + ".tmp");
    } while (fs::exists(fs::symlink_status(candidate, ec)));
    return candidate;
}

} // namespace

bool StdFileAccess::exists(const std::string& path) const {
    std::error_code ec;
    const fs::file_status status = fs::status(fromUtf8(path), ec);
    return fs::exists(status) && !fs::is_directory(status);
}

std::optional<std::string> StdFileAccess::readAll(const std::string& path,
                                                  std::string& error) const {
    const fs::path file = fromUtf8(path);
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        error = "It is a folder, not a file.";
        return std::nullopt;
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = lastReason("The file cannot be opened.");
        return std::nullopt;
    }
    std::string bytes;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        error = lastReason("The file cannot be read.");
        return std::nullopt;
    }
    return bytes;
}

bool StdFileAccess::replaceFile(const std::string& path, std::string_view bytes,
                                std::string& error) {
    const fs::path target = fromUtf8(path);
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    constexpr fs::perms anyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (fs::is_regular_file(old) && (old.permissions() & anyWrite) == fs::perms::none) {
        error = "The file is read-only.";
        return false;
    }

    const fs::path temporary = temporaryBeside(target);
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = lastReason("The file cannot be created.");
        fs::remove(temporary, ec);
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (out) {
        out.close();
    }
    if (!out) {
        error = lastReason("The file cannot be written.");
        out.close();
        fs::remove(temporary, ec);
        return false;
    }
    if (fs::is_regular_file(old)) {
        // The new content keeps the permissions of the file it replaces.
        fs::permissions(temporary, old.permissions(), ec);
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        error = sentence(ec);
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

std::optional<std::uint64_t> StdFileAccess::fileSize(const std::string& path) const {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(fromUtf8(path), ec);
    if (ec) {
        return std::nullopt;
    }
    return size;
}

std::string StdFileAccess::join(const std::string& folder, const std::string& name) const {
    return toUtf8(fromUtf8(folder) / fromUtf8(name));
}

} // namespace trelvane
