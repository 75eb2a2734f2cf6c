/*
 * Works out where the program keeps its folder from the environment, with the user database as a
 * fallback, and creates a folder path level by level. defaultAppFolder only computes a path and
 * touches nothing on disk; making it exist is left to ensureFolder.
 */
#include "app/trelvane/AppFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace trelvane {

std::string defaultAppFolder() {
    namespace fs = std::filesystem;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A variable that is set but empty is not an absolute path either, so it counts as unset.
    if (config != nullptr && fs::path(config).is_absolute()) {
        return (fs::path(config) / "trelvane").string();
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw != nullptr ? pw->pw_dir : "/";
    }
    return (fs::path(home) / ".config" / "trelvane").string();
}

bool ensureFolder(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return true;
    }
    // Every folder made here is the user's alone, ~/.config included, whatever the umask;
    // folders that are there already are left as they are.
    fs::path partial;
    // For `/home/u/.config` this tries `/`, `/home`, `/home/u` and `/home/u/.config` in turn;
    // levels already there answer EEXIST and are passed over.
    for (const fs::path& part : fs::path(path)) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            ::chmod(partial.c_str(), 0700);
        } else if (errno != EEXIST) {
            error = std::error_code(errno, std::generic_category()).message();
            return false;
        }
    }
    // EEXIST also comes back when a plain file has the name, so the loop alone does not prove that
    // the last level is a folder.
    if (!fs::is_directory(path, ec)) {
        error = "not a folder";
        return false;
    }
    return true;
}

} // namespace trelvane
