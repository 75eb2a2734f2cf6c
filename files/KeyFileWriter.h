// KeyFileWriter: key.cfg written from key tables, laid out as the generated key file.
#pragma once

#include "files/file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trelvane {

// The names of the keys for the comments after the codes ("//key C"); an empty name leaves
// the comment out. The window model has them (ui/KeyNames.h).
struct KeyCodeNames {
    std::string_view (*scanCode)(std::int32_t code);
    std::string_view (*virtualKey)(std::int32_t code);
};

// Whether the key file's reader puts the code back into a table: a code of the signed 16-bit
// range other than 0.
bool keyFileHoldsCode(std::int32_t code);

// The bytes of a key file for the tables: the lines of the generated key file with their
// codes replaced, each followed by the name of its key. The neutral lines keep their
// comments, since the neutral key is always the key 0 whatever they hold. For the tables
// that the generated key file holds, the generated key file byte for byte.
std::string keyFileTextOf(const KeyTables& keys, const KeyCodeNames& names);

// Replaces the file at `path` with the key file for the tables in one step, as a profile is
// saved. When a code is one the key file cannot hold, or the file cannot be written, says
// why, writes nothing and returns false.
bool saveKeyFile(SettingsContext& ctx, const std::string& path, const KeyTables& keys,
                 const KeyCodeNames& names);

} // namespace trelvane
