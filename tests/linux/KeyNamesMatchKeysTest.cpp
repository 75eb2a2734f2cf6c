#include "platform/linux/KeyCodes.h"
#include "ui/KeyNames.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace trelvane {
namespace {

// A code the key output can send is named, one it cannot is not, and the names tell the keys
// apart: codes that reach one Linux key have one name, different keys different names. Only
// the virtual-key codes of either Shift, Ctrl or Alt, which reach the left-hand key, are
// named as either.
TEST(KeyNamesMatchKeys, EveryKeyHasOneNameAndEveryNameOneKey) {
    std::map<std::uint16_t, std::string> nameOfKey;
    std::map<std::string, std::uint16_t> keyOfName;
    auto record = [&](const char* kind, std::uint32_t code, std::uint16_t key,
                      std::string_view name) {
        ASSERT_EQ(key != 0, !name.empty()) << kind << " " << code << " " << name;
        if (key == 0) {
            return;
        }
        const auto [byKey, newKey] = nameOfKey.emplace(key, name);
        EXPECT_EQ(byKey->second, name) << kind << " " << code;
        const auto [byName, newName] = keyOfName.emplace(name, key);
        EXPECT_EQ(byName->second, key) << kind << " " << code << " " << name;
    };
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto pattern = static_cast<std::uint16_t>(code);
        record("scan code", code, linuxKeyForScanCode(pattern, false),
               scanCodeName(static_cast<std::int16_t>(pattern)));
    }
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto vk = static_cast<std::uint16_t>(code);
        const std::uint16_t key = linuxKeyForVirtualKey(vk);
        if (vk == 0x10 || vk == 0x11 || vk == 0x12) {
            EXPECT_NE(key, 0);
            EXPECT_FALSE(virtualKeyName(vk).empty());
            continue;
        }
        record("virtual-key code", code, key, virtualKeyName(vk));
    }
    EXPECT_EQ(nameOfKey.size(), linuxKeysOfTables().size());
}

} // namespace
} // namespace trelvane
