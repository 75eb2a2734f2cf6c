/*
 * Checks the text of saved profiles and of generated default.cfg and key.cfg files byte for byte
 * against expected files, then reads such files back through the loading functions. A test sets up
 * a SettingsFixture, queues dialog paths or answers, calls the writer, and then looks at the
 * fixture's file map and dialog records. The queueing has to come first, because a dialog with
 * nothing queued acts as cancelled or as answered with its default button. Where the running
 * program must stay as it was, an Observed snapshot taken before the call is compared with one
 * taken after it.
 */
#include "files/gen_file.h"
#include "files/public.h"
#include "tests/SettingsFixture.h"

#include <functional>

namespace trelvane {
namespace {

// Device -1, press then release, every on/off option on but reverse gear, and zones 0 and 1
// holding negative values and both ends of the 32-bit range.
void setNegativeState(Shifter& s) {
    s.setDeviceId(-1);
    s.setLfsMode(true);
    s.setPressMode(PressMode::PressThenRelease);
    s.setAutoCentre(true);
    s.setNeutralKey(true);
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int,
    // so a minus sign in front of it would act on another type.
    s.zones[0] = Zone{-2147483647 - 1, -1, 0, 2147483647};
    s.zones[1] = Zone{5000, -65535, -10, -30000};
}

TEST(ProfileText, MatchesTheExpectedBytes) {
    struct Case {
        const char* file;
        // Runs on the shifter of a new fixture, so a case states only what differs from the
        // default state; the empty lambda keeps the defaults.
        std::function<void(Shifter&)> setup;
    };
    const Case cases[] = {
        {"profile_default.cfg", [](Shifter&) {}},
        {"profile_negative.cfg", setNegativeState},
    };
    for (const auto& c : cases) {
        // Puts the file name into any failure message, since all cases fail on the same source
        // line.
        SCOPED_TRACE(c.file);
        SettingsFixture f;
        c.setup(f.shifter);
        EXPECT_EQ(profileText(f.shifter), expectedFile(c.file));
    }
}

TEST(SaveProfile, WritesThePickedPathWholeAndShowsNothing) {
    SettingsFixture f;
    setNegativeState(f.shifter);
    // A longer file already there leaves no trace; the path the dialog returns is used as it
    // is (the dialog is asked to add .cfg to a name typed without extension).
    f.files.files["/elsewhere/mine"] = std::string(5000, 'x');
    // The one queued path is the dialog's answer; with none queued the save counts as cancelled,
    // as in the next test.
    f.dialogs.paths.push_back("/elsewhere/mine");
    // Taken after the state and the old file are set up, so a difference at the end can only come
    // from saveProfile.
    const Observed before = Observed::of(f);

    saveProfile(f.ctx);

    EXPECT_EQ(f.files.files["/elsewhere/mine"], expectedFile("profile_negative.cfg"));
    // Had the save gone to a changed name such as /elsewhere/mine.cfg, the old entry would remain
    // beside it and the count would be 2.
    EXPECT_EQ(f.files.files.size(), 1u);
    ASSERT_EQ(f.dialogs.records.size(), 1u);
    EXPECT_EQ(f.dialogs.records[0].kind, DialogRecord::Kind::Save);
    EXPECT_EQ(f.dialogs.records[0].filter, "(*.cfg)|*.cfg|(*.*)|*.*");
    EXPECT_EQ(f.dialogs.records[0].defaultExtension, "cfg");
    expectSame(Observed::of(f), before);
}

TEST(SaveProfile, CancelWritesNothing) {
    SettingsFixture f;
    // No path is queued, so the dialog reports a cancel, which must end the save without a write
    // and without a message.
    saveProfile(f.ctx);
    EXPECT_EQ(f.files.writes, 0);
    EXPECT_EQ(f.dialogs.messageTexts().size(), 0u);
}

// Reading a saved profile back restores the device id, all 32 zone values and every option,
// though LFSVK=1 comes after PRSHD=0 and fires the LFS interlock as it is read.
TEST(SaveProfile, ReadingTheSavedFileBackRestoresTheState) {
    const std::vector<std::function<void(Shifter&)>> states = {
        setNegativeState,
        [](Shifter& s) {
            s.setDeviceId(32767);
            s.setPressMode(PressMode::PressThenRelease);
            s.setNeutralKey(true);
            s.setReverseGear(true);
            for (int i = 0; i < kZoneCount; ++i) {
                const std::int32_t base = 1000 * i;
                // Gives all 32 fields distinct values, zone 3 for example 3001 to 3004, so that a
                // swapped zone or field shows up. Zone 5 is then replaced by the extremes.
                s.zones[static_cast<std::size_t>(i)] = Zone{base + 1, base + 2, base + 3, base + 4};
            }
            s.zones[5] = Zone{2147483647, -2147483647 - 1, 7, -7};
            s.setOutput(OutputKind::Both);
        },
        [](Shifter& s) { s.setOutput(OutputKind::Buttons); },
    };
    for (std::size_t n = 0; n < states.size(); ++n) {
        SCOPED_TRACE(n);
        SettingsFixture saved;
        states[n](saved.shifter);
        saved.dialogs.paths.push_back("/p.cfg");
        saveProfile(saved.ctx);

        SettingsFixture read;
        // Only the files carry over. The second shifter starts from its defaults, so a value that
        // differs from them can only have arrived through the saved text.
        read.files = saved.files;
        read.dialogs.paths.push_back("/p.cfg");
        openFileWithDialog(read.ctx, SettingsFileKind::Profile);

        EXPECT_EQ(read.shifter.settings().DeviceId, saved.shifter.settings().DeviceId);
        // Loading has to update the window's device-id field along with the setting; for the first
        // state it must hold the text "-1".
        EXPECT_EQ(read.host.deviceIdField, std::to_string(saved.shifter.settings().DeviceId));
        EXPECT_EQ(read.shifter.zones, saved.shifter.zones);
        const ShifterSettings& want = saved.shifter.settings();
        const ShifterSettings& got = read.shifter.settings();
        EXPECT_EQ(got.AutoCentre, want.AutoCentre);
        EXPECT_EQ(got.LfsMode, want.LfsMode);
        EXPECT_EQ(got.ReverseGear, want.ReverseGear);
        EXPECT_EQ(got.PressMode, want.PressMode);
        EXPECT_EQ(got.NeutralKey, want.NeutralKey);
        EXPECT_EQ(got.NeutralKeyEnabled, want.NeutralKeyEnabled);
        EXPECT_EQ(got.Output, want.Output);
    }
}

// The output choice is one more option line after RGEAR, written only when it is not keys: a
// profile of keys stays byte for byte what it was.
TEST(ProfileText, TheOutputLineFollowsReverseOnlyWhenNotKeys) {
    SettingsFixture f;
    const std::string keys = profileText(f.shifter);
    EXPECT_EQ(keys, expectedFile("profile_default.cfg"));
    EXPECT_EQ(keys.find("OUTPT"), std::string::npos);
    const std::string rgear = "RGEAR=0\t\t//1=ReverseGearActive,\t\t0=NoReverseGear\r\n";
    for (const auto& [output, value] :
         {std::pair{OutputKind::Buttons, "1"}, std::pair{OutputKind::Both, "2"}}) {
        f.shifter.setOutput(output);
        // Starts again from the keys text on each pass, so the second pass expects a single OUTPT
        // line and not one added to the first.
        std::string expected = keys;
        // The position of the RGEAR line plus its length is the offset just after its line end,
        // which is where the new line belongs.
        expected.insert(expected.find(rgear) + rgear.size(),
                        std::string("OUTPT=") + value +
                            "\t\t//0=Keys,\t\t1=ShifterButtons,2=KeysAndShifterButtons\r\n");
        EXPECT_EQ(profileText(f.shifter), expected);
    }
}

TEST(Generators, WriteTheirTemplatesAfterYesAndTellOnlyForDefaultCfg) {
    struct Case {
        const char* file;
        std::function<void(SettingsContext&)> generate;
        std::string question;
        // Messages shown after the question has been answered with Yes, in order. It is empty for
        // key.cfg, whose generation succeeds silently.
        std::vector<std::string> afterYes;
    };
    const Case cases[] = {
        {"default.cfg",
         generateDefaultProfile,
         "Current default.cfg will be overwritten if exists, are you sure?\r\r"
         "现有default.cfg（若存在）将被覆盖，是否确定？",
         {"default.cfg successfully created.\r\rdefault.cfg已生成。"}},
        {"key.cfg",
         generateKeyFile,
         "Current key.cfg will be overwritten if exists, are you sure?\r\r"
         "现有key.cfg（若存在）将被覆盖，是否确定？",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kAppFolder + "/" + c.file;
        const std::string old(4000, 'o'); // longer than either template

        SettingsFixture declined;
        declined.files.files[path] = old;
        c.generate(declined.ctx); // no answer queued: the default button
        ASSERT_EQ(declined.dialogs.records.size(), 1u);
        const DialogRecord& ask = declined.dialogs.records[0];
        EXPECT_EQ(ask.text, c.question);
        EXPECT_EQ(ask.buttons, MessageButtons::YesNo);
        EXPECT_EQ(ask.defaultButton, MessageAnswer::No);
        EXPECT_EQ(declined.files.files[path], old);

        SettingsFixture accepted;
        accepted.files.files[path] = old;
        accepted.dialogs.answers.push_back(MessageAnswer::Yes);
        // The expected outcome is the state before the call plus the messages in the order shown:
        // the question first, then whatever follows a Yes.
        Observed want = Observed::of(accepted);
        want.messages.push_back(c.question);
        for (const std::string& m : c.afterYes) {
            want.messages.push_back(m);
        }
        c.generate(accepted.ctx);
        EXPECT_EQ(accepted.files.files[path], expectedFile(c.file));
        expectSame(Observed::of(accepted), want); // the running program is untouched
    }
    EXPECT_EQ(defaultProfileText(), expectedFile("default.cfg"));
    EXPECT_EQ(keyFileText(), expectedFile("key.cfg"));
}

TEST(Generators, SizeMismatchEndsWithoutTheSuccessMessage) {
    SettingsFixture f;
    // Forces the reported file size to 1, which the written text does not match. The bytes are
    // still written in full, but the success message depends on the sizes agreeing.
    f.files.sizeOverride = 1;
    f.dialogs.answers.push_back(MessageAnswer::Yes);
    generateDefaultProfile(f.ctx);
    EXPECT_EQ(f.files.files[kDefaultCfg], expectedFile("default.cfg"));
    EXPECT_EQ(f.dialogs.messageTexts().size(), 1u); // the question alone
}

// A path that cannot be written: the old file stays, and the user is told which and why
// instead of any success.
TEST(Writers, UnwritablePathKeepsTheOldFileAndIsReported) {
    struct Case {
        const char* name;
        std::string path;
        std::function<void(SettingsFixture&)> write;
    };
    const Case cases[] = {
        {"save", "/elsewhere/locked.cfg",
         [](SettingsFixture& f) {
             f.dialogs.paths.push_back("/elsewhere/locked.cfg");
             saveProfile(f.ctx);
         }},
        {"default.cfg", kDefaultCfg,
         [](SettingsFixture& f) {
             f.dialogs.answers.push_back(MessageAnswer::Yes);
             generateDefaultProfile(f.ctx);
         }},
        {"key.cfg", kKeyCfg,
         [](SettingsFixture& f) {
             f.dialogs.answers.push_back(MessageAnswer::Yes);
             generateKeyFile(f.ctx);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFixture f;
        f.files.files[c.path] = "old";
        f.files.unwritable.insert(c.path);
        c.write(f);
        EXPECT_EQ(f.files.files[c.path], "old");
        const std::vector<std::string> shown = f.dialogs.messageTexts();
        ASSERT_FALSE(shown.empty());
        // Looks at the last message because the generators ask their question first, while a save
        // shows no question of its own.
        EXPECT_EQ(shown.back(), "Cannot write the file " + c.path +
                                    ": Permission denied. Nothing was written.\r无法写入文件 " +
                                    c.path + "，未写入任何内容。");
        EXPECT_EQ(f.dialogs.records.back().buttons, MessageButtons::Ok);
    }
}

TEST(Generators, GeneratedFilesReadBackAsTheirTemplatesSay) {
    SettingsFixture f;
    f.files.files[kDefaultCfg] = expectedFile("default.cfg");
    f.files.files[kKeyCfg] = expectedFile("key.cfg");
    // Starts from the default state and changes only zone 7 and the key table, so everything else
    // the two files set must equal the defaults.
    Observed want = Observed::of(f);
    want.zones[7] = Zone{58035, 58034, 65535, 65534};
    want.keys.VirtualKeyTable = {0x39, 0x39, 0x38, 0x37, 0x36, 0x35, 0x30, 0x37};

    EXPECT_TRUE(loadFromAppFolder(f.ctx, SettingsFileKind::Profile, true));
    EXPECT_TRUE(loadFromAppFolder(f.ctx, SettingsFileKind::KeyFile, true));
    expectSame(Observed::of(f), want);

    // The refresh after every profile load switches zone 7 off, reverse gear being off.
    f.host.refreshZoneMap();
    // Switching off stores the bitwise complement, so 58035 becomes -58036; complementing again
    // would give the old number back.
    EXPECT_EQ(f.shifter.zones[7], (Zone{~58035, ~58034, ~65535, ~65534}));
}

} // namespace
} // namespace trelvane
