// file: the settings-file line procedure and the readers of profiles and key files,
// from the program's folder or through the open dialog.
#pragma once

#include "engine/v9module.h"
#include "files/Dialogs.h"
#include "files/FileAccess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvane {

enum class SettingsFileKind { Profile, KeyFile };

// What the settings-file operations work on.
struct SettingsContext {
    Shifter& shifter;
    Dialogs& dialogs;
    FileAccess& files;
    std::string appFolder; // the folder that holds the program file
};

// Splits file bytes into lines: a line ends at CR LF, at a lone CR or at a lone LF; the
// last line needs no terminator.
std::vector<std::string_view> splitSettingsLines(std::string_view bytes);

// A line after the line procedure, its positions counted in characters: its five-character
// key and its value, rounded half to even; no value when the number does not fit 32 bits.
// Nothing for an ignored line.
struct SettingsLine {
    std::string_view key;
    std::optional<std::int32_t> value;
};
std::optional<SettingsLine> parseSettingsLine(std::string_view line);

// Reads default.cfg or key.cfg from the program's folder; false when there is none, which
// only a call that is not silent reports. Something there that cannot be read is reported
// and counts as found.
bool loadFromAppFolder(SettingsContext& ctx, SettingsFileKind kind, bool silent);
// Asks for a file with the open dialog and reads it; a cancel does nothing.
void openFileWithDialog(SettingsContext& ctx, SettingsFileKind kind);

// One line with the interlocks it fires. A whole profile read by the two functions above
// ends with every option the file states at the last value it gives.
void applyProfileLine(SettingsContext& ctx, std::string_view line);
void applyKeyLine(SettingsContext& ctx, std::string_view line);

void showOptionsUpdated(SettingsContext& ctx);
void showKeysUpdated(SettingsContext& ctx);
// The key summary text that showKeysUpdated shows.
std::string keysUpdatedText(const KeyTables& keys);

} // namespace trelvane
