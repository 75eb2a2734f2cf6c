#pragma once

#include "files/file.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace trelvane {

// The message shown when a settings file exists but cannot be read; nothing of it is applied.
std::string readErrorText(const std::string& path, const std::string& reason);
// The message shown when a settings file cannot be written; the old file, if any, stays.
std::string writeErrorText(const std::string& path, const std::string& reason);
// The message shown when default.cfg or key.cfg (`name`) is asked for and not there.
std::string notFoundText(const std::string& name, const std::string& path);

// Replaces the file at `path` with `bytes` in one step; on failure shows the write error
// and returns false.
bool writeSettingsFile(SettingsContext& ctx, const std::string& path, std::string_view bytes);

// Every line of a written settings file, the last one included, ends CR LF.
inline std::string joinLines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// The contact line of every written file.
inline constexpr const char* kContactLine = "//Questions and ideas: see the Help menu";

// A comment line of "//" and a row of asterisks, as the written files use to frame blocks.
inline std::string ruleLine(std::size_t asterisks) {
    return "//" + std::string(asterisks, '*');
}

// An OK-only message box.
void showOk(SettingsContext& ctx, const std::string& text);

} // namespace trelvane
