/*
 * Lets settings tests compare complete states instead of single fields. Observed::of copies what a
 * settings file can change, together with the messages shown; a test takes one copy beforehand,
 * edits it into the expected state, runs the reader and passes a second copy to expectSame. A
 * setting added later has to go into the struct, into of and into expectSame, or a change to it
 * passes unnoticed.
 */
#pragma once

#include "files/file.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/RecordingBackends.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "platform/scripted/SettingsRig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trelvane {

inline const std::string kAppFolder = "/app";
inline const std::string kDefaultCfg = "/app/default.cfg";
inline const std::string kKeyCfg = "/app/key.cfg";

// A shifter after its reset, with dialogs and files in memory.
using SettingsFixture = SettingsRig;

// Everything a settings file can change, and what the window was shown.
struct Observed {
    std::int16_t deviceId = 0;
    std::string deviceIdField;
    PressMode pressMode = PressMode::PressAndHold;
    bool autoCentre = false;
    bool lfsMode = false;
    bool neutralKey = false;
    bool neutralKeyEnabled = false;
    bool reverseGear = false;
    OutputKind output = OutputKind::Keys;
    ZoneTable zones{};
    KeyTables keys;
    std::vector<std::string> messages; // the engine's and the dialogs'

    // Copies by value, so the result stays as it was while the fixture goes on changing.
    static Observed of(const SettingsFixture& f) {
        Observed o;
        const ShifterSettings& s = f.shifter.settings();
        o.deviceId = s.DeviceId;
        o.deviceIdField = f.host.deviceIdField;
        o.pressMode = s.PressMode;
        o.autoCentre = s.AutoCentre;
        o.lfsMode = s.LfsMode;
        o.neutralKey = s.NeutralKey;
        o.neutralKeyEnabled = s.NeutralKeyEnabled;
        o.reverseGear = s.ReverseGear;
        o.output = s.Output;
        o.zones = f.shifter.zones;
        o.keys = f.shifter.keys;
        o.messages = f.host.messages;
        // Dialog texts are added after the host's messages, so the order between the two sources
        // is lost, while the order within each is kept.
        for (const std::string& text : f.dialogs.messageTexts()) {
            o.messages.push_back(text);
        }
        return o;
    }
};

inline void expectSame(const Observed& got, const Observed& want) {
    EXPECT_EQ(got.deviceId, want.deviceId);
    EXPECT_EQ(got.deviceIdField, want.deviceIdField);
    EXPECT_EQ(got.pressMode, want.pressMode);
    EXPECT_EQ(got.autoCentre, want.autoCentre);
    EXPECT_EQ(got.lfsMode, want.lfsMode);
    EXPECT_EQ(got.neutralKey, want.neutralKey);
    EXPECT_EQ(got.neutralKeyEnabled, want.neutralKeyEnabled);
    EXPECT_EQ(got.reverseGear, want.reverseGear);
    EXPECT_EQ(got.output, want.output);
    // Zones are compared one at a time so that a failure names the zone's index.
    for (std::size_t i = 0; i < got.zones.size(); ++i) {
        EXPECT_EQ(got.zones[i], want.zones[i]) << "zone " << i;
    }
    EXPECT_EQ(got.keys.ScanKeyTable, want.keys.ScanKeyTable);
    EXPECT_EQ(got.keys.VirtualKeyTable, want.keys.VirtualKeyTable);
    EXPECT_EQ(got.messages, want.messages);
}

// An expected file of tests/data, as bytes.
inline std::string expectedFile(const std::string& name) {
    // Binary mode keeps CR LF as two bytes on Windows too; otherwise a wrong line end could pass.
    std::ifstream in(std::string(TRELVANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    // An ASSERT cannot be used in a function that returns a value. A missing file is reported
    // here, and the function goes on to return an empty string.
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace trelvane
