// Feeds arbitrary bytes through both settings-file readers, the number reading, and a
// save-then-read of whatever state the bytes left behind.
#include "engine/NumberReading.h"
#include "files/file.h"
#include "files/public.h"
#include "platform/scripted/SettingsRig.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace trelvane;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    SettingsRig p;
    p.files.files["/app/default.cfg"] = bytes;
    p.files.files["/app/key.cfg"] = bytes;
    check(loadFromAppFolder(p.ctx, SettingsFileKind::Profile, false));
    check(loadFromAppFolder(p.ctx, SettingsFileKind::KeyFile, false));
    check(p.files.writes == 0);

    const double number = readNumber(bytes);
    if (const auto v = toInt32(number)) {
        check(static_cast<double>(*v) == roundHalfEven(number));
    }
    (void)toInt16(number);
    (void)toInt32Saturated(number);

    // Whatever the file did, saving it and reading the save restores device id and zones.
    SettingsRig again;
    again.files.files["/p.cfg"] = profileText(p.shifter);
    again.dialogs.paths.push_back("/p.cfg");
    openFileWithDialog(again.ctx, SettingsFileKind::Profile);
    check(again.shifter.settings().DeviceId == p.shifter.settings().DeviceId);
    check(again.shifter.zones == p.shifter.zones);
    return 0;
}
