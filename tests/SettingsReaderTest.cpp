/*
 * Checks how settings bytes become changes to the shifter, from the inside out: splitting into
 * lines, applying one profile or key line, then reading whole files from the app folder or through
 * the open dialog. The table tests work by difference: they copy the state, let an Effect turn the
 * copy into the expected state, run the reader and compare everything. A line that touches a
 * second setting by mistake therefore fails as surely as one that does nothing. The last tests
 * cover files that cannot be read and bytes that make no sense.
 */
#include "tests/SettingsFixture.h"

#include <functional>

namespace trelvane {
namespace {

using Effect = std::function<void(Observed&)>;

// The effect describes the sum of all the lines, not one effect for each line. For a pair such as
// AUTOC=1 and AUTOC=0 it is nothing, because the second line undoes the first.
struct LinesCase {
    std::vector<std::string> lines; // applied in order
    Effect effect;                  // on the state before the first line
};

// Joins the lines with bars so that a failure in the table shows which row it came from.
std::string describe(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += (out.empty() ? "" : " | ") + line;
    }
    return out;
}

// Used for ignored lines and also for lines whose result equals the starting state, such as
// PRSHD=0 followed by PRSHD=1.
Effect nothing() {
    return [](Observed&) {};
}

// A device id line has two results: the stored number and the text in the window's field. Both are
// set here, so a reader that updates one and forgets the other fails.
Effect deviceId(std::int16_t id) {
    return [id](Observed& o) {
        o.deviceId = id;
        o.deviceIdField = std::to_string(id);
    };
}

Effect pressMode(PressMode mode) {
    return [mode](Observed& o) { o.pressMode = mode; };
}

// Full-width "＝" and "：", the ideographic space and "中文", in GBK bytes, as a Chinese
// input method types them.
const std::string gbkEquals = "\xA3\xBD";
// Each of these full-width signs is two bytes but one character. "DEVID：3" therefore has seven
// characters just like "DEVID=3", and its value starts at the seventh.
const std::string gbkColon = "\xA3\xBA";
const std::string gbkSpace = "\xA1\xA1";
// Two characters in four bytes. Put in front of "ID=3" they make a six-character line that matches
// no key.
const std::string gbkChinese = "\xD6\xD0\xCE\xC4";

// The pointer to member picks which of the four limits changes, so one helper serves every zone
// line. The lambda captures by value because it is called after this function has returned.
Effect zoneField(int zone, std::int32_t Zone::*field, std::int32_t value) {
    return [=](Observed& o) { o.zones[static_cast<std::size_t>(zone)].*field = value; };
}

// CR LF is one line end; a lone CR and a lone LF each end a line too.
TEST(SplitSettingsLines, EndsLinesAtCrLfCrOrLf) {
    struct Case {
        std::string bytes;
        std::vector<std::string_view> lines;
    };
    // A line end closes a line and does not open another, so "A\r\n" gives one line and empty
    // input gives none. LF followed by CR is no pair: "A\n\rB" has an empty line in the middle.
    // The NUL row passes its lengths explicitly, since a plain literal would be cut at the zero
    // byte.
    const Case cases[] = {
        {"", {}},
        {"A", {"A"}},
        {"A\r\n", {"A"}},
        {"A\r\nB", {"A", "B"}},
        {"A\rB\r", {"A", "B"}},
        {"A\nB", {"A", "B"}},
        {"A\nB\n", {"A", "B"}},
        {"A\n\nB", {"A", "", "B"}},
        {"A\n\rB", {"A", "", "B"}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"\r\n\r\n", {"", ""}},
        {"A\r\n\nB", {"A", "", "B"}},
        {std::string("A\0B\r\nC", 6), {std::string_view("A\0B", 3), "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(splitSettingsLines(c.bytes), c.lines);
    }
}

// Lines applied to a shifter after its reset with device id 5.
TEST(ApplyProfileLine, TableOfLinesAndTheirEffects) {
    using enum PressMode;
    // The first five characters must match a key exactly, including case; the sixth may be
    // anything, and the value starts at the seventh. "DEVIDx3" therefore gives 3, while "DEVID =
    // 3" reads its value from "= 3" and gives 0. A line of six characters or fewer is ignored, but
    // "DEVID=//note" is longer and counts as 0 once the comment is cut. Values are rounded half to
    // even before the range check: 2.5 gives 2, 3.5 gives 4, and 32768 is refused for the 16-bit
    // id.
    const LinesCase cases[] = {
        {{"DEVID=3"}, deviceId(3)},
        {{"DEVID=3 //note"}, deviceId(3)},
        {{"DEVID="}, nothing()},
        {{"DEVID=//note"}, deviceId(0)},
        {{"DEVID = 3"}, deviceId(0)},
        {{"DEVIDx3"}, deviceId(3)},
        {{"DEVID=\t3\t\t//x"}, deviceId(3)},
        {{"DEVID=-1"}, deviceId(-1)},
        {{"DEVID=2.5"}, deviceId(2)},
        {{"DEVID=3.5"}, deviceId(4)},
        {{"DEVID=&HFFFF"}, deviceId(-1)},
        {{"DEVID=32767"}, deviceId(32767)},
        {{"DEVID=-32768"}, deviceId(-32768)},
        {{"DEVID=32768"}, nothing()},
        {{"DEVID=-32769"}, nothing()},
        {{"DEVID=&H10000"}, nothing()},
        {{"DEVID=3", "DEVID=7"}, deviceId(7)},
        {{"devid=3"}, nothing()},
        {{" DEVID=3"}, nothing()},
        {{"//DEVID=3"}, nothing()},
        {{"DEVID//=3"}, nothing()},
        {{"N=1 //x"}, nothing()},
        {{"  //DEVID=3"}, nothing()},
        {{"DEVID=/3"}, deviceId(0)},
        {{"PRSHD=0"}, pressMode(PressThenRelease)},
        {{"PRSHD=0.5"}, pressMode(PressThenRelease)},
        {{"PRSHD=abc"}, pressMode(PressThenRelease)},
        {{"PRSHD=2"}, nothing()},
        {{"PRSHD=-1"}, nothing()},
        {{"PRSHD=1.5"}, nothing()},
        {{"PRSHD=0", "PRSHD=1"}, nothing()},
        {{"NGEAR=1", "AUTOC=1"},
         [](Observed& o) {
             // The neutral key set by the first line is not expected here: switching auto-centre
             // on clears it and disables its control.
             o.autoCentre = true;
             o.neutralKeyEnabled = false;
         }},
        {{"AUTOC=1", "NGEAR=1"},
         [](Observed& o) {
             // In this order the neutral key stays on. NGEAR is applied even though auto-centre
             // has already disabled the control, so the order of lines in a file matters.
             o.autoCentre = true;
             o.neutralKey = true;
             o.neutralKeyEnabled = false;
         }},
        {{"AUTOC=1", "NGEAR=1", "AUTOC=1"},
         [](Observed& o) {
             // Auto-centre is already on when its line comes again. Only a real change clears the
             // neutral key, so it survives here.
             o.autoCentre = true;
             o.neutralKey = true;
             o.neutralKeyEnabled = false;
         }},
        {{"AUTOC=1", "AUTOC=0"}, nothing()},
        {{"PRSHD=0", "NGEAR=1", "LFSVK=1"}, [](Observed& o) { o.lfsMode = true; }},
        {{"LFSVK=1", "PRSHD=0", "NGEAR=1"},
         [](Observed& o) {
             // LFS mode comes first and the later lines hold. In the row before, LFSVK=1 comes
             // last and puts the press mode back to hold and the neutral key back to off, so only
             // the mode itself is left.
             o.lfsMode = true;
             o.pressMode = PressThenRelease;
             o.neutralKey = true;
         }},
        {{"RGEAR=1"},
         [](Observed& o) {
             o.reverseGear = true;
             // The initialiser order is XMAX, XMIN, YMAX, YMIN, so this zone runs from 50535 to
             // 55535 in X and from 55535 to 60535 in Y. RGEAR=1 fills it in when the file has not
             // set a limit of zone 7 first.
             o.zones[7] = Zone{55535, 50535, 60535, 55535};
         }},
        {{"RGEAR=2"}, nothing()},
        {{"OUTPT=1"}, [](Observed& o) { o.output = OutputKind::Buttons; }},
        {{"OUTPT=2  //keys and buttons"}, [](Observed& o) { o.output = OutputKind::Both; }},
        {{"OUTPT=1", "OUTPT=0"}, nothing()},
        {{"OUTPT=3"}, nothing()},
        {{"OUTPT=-1"}, nothing()},
        {{"X7MIN=100", "RGEAR=1"},
         [](Observed& o) {
             o.reverseGear = true;
             // The limit set beforehand keeps the built-in reverse zone from being filled in.
             // Reverse gear still goes on, the 100 stays, and the user is told that the zone is
             // invalid.
             o.zones[7].XMIN = 100;
             o.messages.push_back(kInvalidReverseZoneMessage);
         }},
        {{"X3MIN=-1"}, zoneField(3, &Zone::XMIN, -1)},
        {{"X0MAX=2.5"}, zoneField(0, &Zone::XMAX, 2)},
        {{"Y7MAX=70000"}, zoneField(7, &Zone::YMAX, 70000)},
        {{"X0MAX=&HFFFF"}, zoneField(0, &Zone::XMAX, -1)},
        {{"X1MAX=4000\t\t//comment"}, zoneField(1, &Zone::XMAX, 4000)},
        {{"Y6MIN=1e3"}, zoneField(6, &Zone::YMIN, 1000)},
        {{"X0MIN=2147483647"}, zoneField(0, &Zone::XMIN, 2147483647)},
        {{"X0MIN=-2147483648"}, zoneField(0, &Zone::XMIN, -2147483647 - 1)},
        {{"X0MIN=-2147483648.5"}, zoneField(0, &Zone::XMIN, -2147483647 - 1)},
        {{"X0MIN=&H80000000"}, zoneField(0, &Zone::XMIN, -2147483647 - 1)},
        {{"X0MIN=2147483648"}, nothing()},
        {{"X0MIN=2147483647.5"}, nothing()},
        {{"X0MIN=-2147483649"}, nothing()},
        {{"X0MIN=&H100000000"}, nothing()},
        {{"X0MIN=1e999"}, nothing()},
        {{"X8MIN=1"}, nothing()},
        {{"x0MIN=1"}, nothing()},
        {{"X0Min=1"}, nothing()},
        {{"DXGG0=5"}, nothing()},
        // Characters are counted as the GBK code page counts them: a lead byte 0x81 to 0xFE
        // and the byte after it are one character.
        {{"DEVID" + gbkEquals + "3"}, deviceId(3)},
        {{"DEVID" + gbkColon + "3"}, deviceId(3)},
        {{"DEVID" + gbkSpace + "3"}, deviceId(3)},
        {{"DEVID=7", "DEVID" + gbkEquals}, deviceId(7)}, // six characters: ignored
        {{"DEVID=7", "DEVID" + gbkEquals + "3"}, deviceId(3)},
        {{"DEVID" + gbkEquals + "//" + gbkChinese}, deviceId(0)},
        {{"DEVID\x81"}, nothing()}, // a lead byte at the end is one character
        {{"X0MAX" + gbkEquals + "4000\t//" + gbkChinese}, zoneField(0, &Zone::XMAX, 4000)},
        {{gbkChinese + "ID=3"}, nothing()},
        {{"DEVID=3 //" + gbkChinese + " //x"}, deviceId(3)},
        {{"DEVID=3" + gbkChinese + "//x"}, deviceId(3)},
        {{gbkChinese + "//DEVID=3"}, nothing()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.lines));
        SettingsFixture f;
        // Starts from 5 because a new shifter has device id 0, and a line that sets 0 could not be
        // told from an ignored one. The window's field is set to match, so the starting state is
        // consistent.
        f.shifter.setDeviceId(5);
        f.host.setDeviceIdText("5");
        // The copy must be taken before any line is applied, since the effect describes the change
        // from the starting state.
        Observed want = Observed::of(f);
        c.effect(want);
        for (const std::string& line : c.lines) {
            applyProfileLine(f.ctx, line);
        }
        expectSame(Observed::of(f), want);
    }
}

TEST(ApplyKeyLine, TableOfLinesAndTheirEffects) {
    // The helpers differ in value type because the two tables do: scan keys are stored in 32 bits,
    // virtual keys in 16.
    auto scan = [](int i, std::int32_t v) -> Effect {
        return [=](Observed& o) { o.keys.ScanKeyTable[static_cast<std::size_t>(i)] = v; };
    };
    auto virt = [](int i, std::int16_t v) -> Effect {
        return [=](Observed& o) { o.keys.VirtualKeyTable[static_cast<std::size_t>(i)] = v; };
    };
    // Both tables accept only the signed 16-bit range, even though scan keys are stored wider, so
    // 32768 and &H10000 are refused. &HE048 is 57416, which as a signed 16-bit number is 57416 -
    // 65536 = -8120. A value that rounds to 0, such as 0.4 or a text without digits, leaves the
    // entry alone. Rows that expect nothing may also end on the starting value, as DXGG0=&HB does.
    // The key index runs from 0 to 7, so DXGG8 matches nothing.
    const LinesCase cases[] = {
        {{"DXGG0=5", "DXGG0=&HB  //key 0"}, nothing()},
        {{"DXGG0=&H1C  //key enter"}, scan(0, 0x1C)},
        {{"LFSG1=1", "LFSG1=&H39 //key 9"}, nothing()},
        {{"LFSG1=&H41 //key A"}, virt(1, 0x41)},
        {{"DXGG3=0"}, nothing()},
        {{"DXGG3=abc"}, nothing()},
        {{"DXGG3=0.4"}, nothing()},
        {{"DXGG3="}, nothing()},
        {{"DXGG3=//x"}, nothing()},
        {{"DXGG3=-1"}, scan(3, -1)},
        {{"LFSG3=-1"}, virt(3, -1)},
        {{"LFSG2=&HFFFF"}, virt(2, -1)},
        {{"LFSG0=2.5"}, virt(0, 2)},
        {{"DXGG8=5"}, nothing()},
        {{"dxgg0=5"}, nothing()},
        {{"DEVID=5"}, nothing()},
        {{"DXGG2=&H9"}, nothing()},
        {{"DXGG2=&H1E"}, scan(2, 0x1E)},
        {{"DXGG7=&HE048"}, scan(7, -8120)},
        {{"DXGG4=32767"}, scan(4, 32767)},
        {{"DXGG4=-32768"}, scan(4, -32768)},
        {{"DXGG4=32768"}, nothing()},
        {{"DXGG4=-32769"}, nothing()},
        {{"DXGG4=&H10000"}, nothing()},
        {{"DXGG4=99999999999"}, nothing()},
        {{"LFSG4=32767"}, virt(4, 32767)},
        {{"LFSG4=32768"}, nothing()},
        {{"LFSG4=-32769"}, nothing()},
        {{"LFSG4=&H10000"}, nothing()},
        {{"N=1 //x"}, nothing()},
        {{"DXGG3" + gbkEquals + "&H2E  //" + gbkChinese + " C"}, scan(3, 0x2E)},
        {{"LFSG3" + gbkColon + "&H43"}, virt(3, 0x43)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.lines));
        SettingsFixture f;
        Observed want = Observed::of(f);
        c.effect(want);
        for (const std::string& line : c.lines) {
            applyKeyLine(f.ctx, line);
        }
        expectSame(Observed::of(f), want);
    }
}

TEST(KeysUpdatedText, WritesEveryEntryInItsOwnWidth) {
    SettingsFixture f;
    // Values up to 9 get a leading zero and 10 to 15 do not, so 9 shows as 0x09 but 11 as 0xB.
    // Each row also ends with a tab after its last entry.
    EXPECT_EQ(keysUpdatedText(f.shifter.keys),
              "Keys updated/按键已更新:\r"
              "        ( N,\t1,\t2,\t3,\t4,\t5,\t6,\tR )\r"
              "LFS    :0x30,\t0x39,\t0x38,\t0x37,\t0x36,\t0x35,\t0x34,\t0x33,\t\r"
              "DX Game:0xB,\t0xA,\t0x09,\t0x08,\t0x07,\t0x06,\t0x05,\t0x04,\t");

    KeyTables keys;
    // Values at the edges of each width: -1 must show as 0xFFFF for a 16-bit virtual key and as
    // 0xFFFFFFFF for a 32-bit scan key. Sharing one conversion would give one of them the wrong
    // number of digits.
    keys.VirtualKeyTable = {0, 9, 26, 256, -1, -32768, 0x7FFF, 0x100A};
    keys.ScanKeyTable = {0, 11, 100, -1, -2147483647 - 1, 0x7FFFFFFF, 0x1000, 0x90};
    const std::string text = keysUpdatedText(keys);
    // The two heading lines were compared above, so this check starts at the first table row.
    const std::string lines = text.substr(text.find("LFS    :"));
    EXPECT_EQ(lines, "LFS    :0x00,\t0x09,\t0x1A,\t0x100,\t0xFFFF,\t0x8000,\t0x7FFF,\t0x100A,\t\r"
                     "DX Game:0x00,\t0xB,\t0x64,\t0xFFFFFFFF,\t0x80000000,\t0x7FFFFFFF,\t0x1000,\t"
                     "0x90,\t");
}

// A missing file changes nothing; silent, it shows nothing either (start-up then offers to
// generate it), otherwise it says which file is missing.
TEST(LoadFromAppFolder, MissingFileReadsNothingAndIsReportedUnlessSilent) {
    for (SettingsFileKind kind : {SettingsFileKind::Profile, SettingsFileKind::KeyFile}) {
        const std::string name = kind == SettingsFileKind::Profile ? "default.cfg" : "key.cfg";
        for (bool silent : {true, false}) {
            SCOPED_TRACE(name + (silent ? " silent" : ""));
            SettingsFixture f;
            // Another file with usable lines lies in the same folder. If the reader took whatever
            // it found there, the device id and the first scan key would change.
            f.files.files["/app/other.cfg"] = "DEVID=3\r\nDXGG0=5\r\n";
            Observed want = Observed::of(f);
            // False means that the file is not there, which is what lets start-up offer to
            // generate it. It does not mean failure in general: a file that exists but cannot be
            // read gives true in the read error test.
            EXPECT_FALSE(loadFromAppFolder(f.ctx, kind, silent));
            if (!silent) {
                want.messages.push_back(name + " was not found: /app/" + name +
                                        ". Nothing was changed; Generate File/生成文件 makes "
                                        "one.\r未找到 " +
                                        name + "：/app/" + name +
                                        "，未做任何更改；可用“生成文件”生成。");
            }
            expectSame(Observed::of(f), want);
        }
    }
}

TEST(LoadFromAppFolder, ReadsTheKindsFileAndShowsItsClosingMessageUnlessSilent) {
    // The first DX entry is 0x1C, the value from the key file, and the others are the defaults.
    // The message must therefore be made after the file has been applied.
    const std::string keysAfter =
        "Keys updated/按键已更新:\r"
        "        ( N,\t1,\t2,\t3,\t4,\t5,\t6,\tR )\r"
        "LFS    :0x30,\t0x39,\t0x38,\t0x37,\t0x36,\t0x35,\t0x34,\t0x33,\t\r"
        "DX Game:0x1C,\t0xA,\t0x09,\t0x08,\t0x07,\t0x06,\t0x05,\t0x04,\t";
    struct Case {
        SettingsFileKind kind;
        bool silent;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {SettingsFileKind::Profile, true, {}},
        {SettingsFileKind::Profile, false, {"Interface options updated.\r界面选项已更新。"}},
        {SettingsFileKind::KeyFile, true, {}},
        {SettingsFileKind::KeyFile, false, {keysAfter}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << static_cast<int>(c.kind) << " silent " << c.silent);
        SettingsFixture f;
        // Both files hold both kinds of key: each reader takes only its own.
        f.files.files[kDefaultCfg] = "DEVID=3\r\nDXGG0=&H1D\r\n";
        // The same keys as in default.cfg but with other values, so the result also shows which
        // file a value came from: 3 or 4 for the device id, 0x1D or 0x1C for the scan key.
        f.files.files[kKeyCfg] = "DEVID=4\r\nDXGG0=&H1C\r\n";
        Observed want = Observed::of(f);
        if (c.kind == SettingsFileKind::Profile) {
            // The helper returns an Effect, which is called at once on the expected state.
            deviceId(3)(want);
        } else {
            want.keys.ScanKeyTable[0] = 0x1C;
        }
        want.messages = c.messages;

        EXPECT_TRUE(loadFromAppFolder(f.ctx, c.kind, c.silent));
        expectSame(Observed::of(f), want);
        for (const DialogRecord& r : f.dialogs.records) {
            // The messages only inform, so a box with a choice of buttons would be wrong here.
            EXPECT_EQ(r.buttons, MessageButtons::Ok);
        }
    }
}

TEST(OpenFileWithDialog, ReadsThePickedFileAndAlwaysShowsTheClosingMessage) {
    struct Case {
        const char* name;
        std::string bytes;
        Effect effect;
    };
    const Case cases[] = {
        {"empty file", "", nothing()},
        {"comments only", "//DEVID=3\r\n//\r\n   //PRSHD=0", nothing()},
        {"every line end, last line unterminated", "DEVID=3\rPRSHD=0\nAUTOC=1\r\nX0MIN=7",
         [](Observed& o) {
             // The four settings are ended by CR, LF, CR LF and the end of the file in turn, so a
             // splitter that misses one of these would lose a line.
             deviceId(3)(o);
             o.pressMode = PressMode::PressThenRelease;
             o.autoCentre = true;
             // Follows from AUTOC=1, which disables the neutral-key control although the file does
             // not mention it.
             o.neutralKeyEnabled = false;
             o.zones[0].XMIN = 7;
         }},
        {"written on Linux: LF line ends", "DEVID=3\nPRSHD=0\nX0MIN=7\nY0MAX=8\n",
         [](Observed& o) {
             deviceId(3)(o);
             o.pressMode = PressMode::PressThenRelease;
             o.zones[0].XMIN = 7;
             o.zones[0].YMAX = 8;
         }},
        {"a zone block ending CR CR LF", "X0MIN=1\r\nX0MAX=2\r\r\nY0MIN=3\r\r\n",
         [](Observed& o) {
             // The extra CR makes an empty line, which must be skipped without ending the block.
             // The file sets XMIN 1, XMAX 2 and YMIN 3; YMAX is not in it and keeps its value.
             o.zones[0] = Zone{2, 1, o.zones[0].YMAX, 3};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFixture f;
        f.files.files["/elsewhere/mine.cfg"] = c.bytes;
        // The scripted dialog hands out this path as the user's choice. In the cancel test below
        // no path is queued.
        f.dialogs.paths.push_back("/elsewhere/mine.cfg");
        Observed want = Observed::of(f);
        c.effect(want);
        // Expected even for the empty file and the one with comments only: the message says that
        // reading is over, not that something changed.
        want.messages.push_back("Interface options updated.\r界面选项已更新。");

        openFileWithDialog(f.ctx, SettingsFileKind::Profile);
        expectSame(Observed::of(f), want);
        // Stops the test if nothing was recorded, because the next lines index the first entry.
        ASSERT_FALSE(f.dialogs.records.empty());
        EXPECT_EQ(f.dialogs.records[0].kind, DialogRecord::Kind::Open);
        EXPECT_EQ(f.dialogs.records[0].filter, "(*.cfg)|*.cfg|(*.*)|*.*");
    }
}

TEST(OpenFileWithDialog, CancelReadsNothingAndShowsNothing) {
    for (SettingsFileKind kind : {SettingsFileKind::Profile, SettingsFileKind::KeyFile}) {
        SettingsFixture f;
        // Both app-folder files exist, so a cancelled dialog that fell back to the usual file
        // would change the state.
        f.files.files[kDefaultCfg] = "DEVID=3\r\n";
        f.files.files[kKeyCfg] = "DXGG0=3\r\n";
        const Observed before = Observed::of(f);
        openFileWithDialog(f.ctx, kind);
        expectSame(Observed::of(f), before);
        // One record means that the open dialog was shown and no message box followed it.
        ASSERT_EQ(f.dialogs.records.size(), 1u);
        EXPECT_EQ(f.dialogs.records[0].kind, DialogRecord::Kind::Open);
    }
}

// A file that is there but cannot be read changes nothing and says so, silent or not; the
// closing message is not shown.
TEST(SettingsReaders, ReadErrorAppliesNothingAndIsReported) {
    // The table covers both ways in, by app folder and by dialog. The missing flag selects the
    // reason expected in the message.
    struct Case {
        const char* name;
        std::function<void(SettingsContext&)> read;
        std::string path;
        bool missing;
    };
    const Case cases[] = {
        {"start-up profile, silent",
         [](SettingsContext& ctx) {
             // True although nothing could be read: the file is there, so start-up must not offer
             // to generate one over it. The error is shown even though the call is silent.
             EXPECT_TRUE(loadFromAppFolder(ctx, SettingsFileKind::Profile, true));
         },
         kDefaultCfg, false},
        {"key file reload",
         [](SettingsContext& ctx) {
             EXPECT_TRUE(loadFromAppFolder(ctx, SettingsFileKind::KeyFile, false));
         },
         kKeyCfg, false},
        {"profile picked in the dialog",
         [](SettingsContext& ctx) { openFileWithDialog(ctx, SettingsFileKind::Profile); },
         "/elsewhere/locked.cfg", false},
        {"name typed in the dialog that is no file",
         [](SettingsContext& ctx) { openFileWithDialog(ctx, SettingsFileKind::KeyFile); },
         "/elsewhere/typo.cfg", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFixture f;
        if (!c.missing) {
            // The content would change both the device id and a key if it were applied, so an
            // unchanged state shows that nothing slipped through.
            f.files.files[c.path] = "DEVID=3\r\nDXGG0=9\r\n";
            f.files.unreadable.insert(c.path);
        }
        // Queued for every case; the dialog cases take it as the picked file.
        f.dialogs.paths.push_back(c.path);
        Observed want = Observed::of(f);
        const std::string reason = c.missing ? "The file does not exist." : "Permission denied.";
        want.messages.push_back("Cannot read the file " + c.path + ": " + reason +
                                " Nothing was changed.\r无法读取文件 " + c.path +
                                "，未做任何更改。");
        // The reader runs after the expected state is complete, since that state is built from the
        // copy taken before.
        c.read(f.ctx);
        expectSame(Observed::of(f), want);
    }
}

// Whatever the bytes, the readers never crash; the usable lines among them still act.
TEST(SettingsReaders, AnyBytesAndAnyLengthAreSafe) {
    using namespace std::string_literals;
    // 1 << 20 is 1048576 digits. After X0MIN= they exceed the range of a double and are refused;
    // used as an exponent they give infinity, which is refused, or with a minus sign 0, which is
    // accepted.
    const std::string longDigits(1 << 20, '7');
    struct Case {
        const char* name;
        std::string bytes;
        Effect effect;
    };
    // The literals are split after \0 and \xFF because a digit right behind would be read as part
    // of the escape. The s suffix keeps the zero bytes in the string. In the NUL row the last line
    // sets 6 whatever the earlier ones did. In the row of lone line ends "DEVID=" is too short to
    // act, and the 3 two lines further down is not taken as its value.
    const Case cases[] = {
        {"NUL bytes",
         "DEVID=\0"
         "3\r\nDEV\0D=4\r\nDEVID=6\0\r\n"s,
         deviceId(6)},
        {"invalid GBK and high bytes",
         "\xFF\xFE\x81\r\nDEVID=\x81\x30\r\n\xA3\xA8\xD6\xD0\xCE\xC4\xCB\r\nX0MIN=\xFF"
         "5",
         deviceId(0)},
        {"lone CR and lone LF", "\r\r\n\n\n\rDEVID=\n\n3\r", nothing()},
        {"a line of a megabyte of digits", "X0MIN=" + longDigits, nothing()},
        {"a megabyte of blanks before the value", "DEVID=" + std::string(1 << 20, ' ') + "3\r\n",
         deviceId(3)},
        {"a megabyte of slashes", std::string(1 << 20, '/'), nothing()},
        {"a huge exponent", "DEVID=1e" + longDigits, nothing()},
        {"a tiny exponent", "DEVID=1e-" + longDigits, deviceId(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFixture f;
        f.files.files[kDefaultCfg] = c.bytes;
        // The same bytes go to both readers. None of the rows holds a usable key line, so the key
        // file must leave the key tables as they were.
        f.files.files[kKeyCfg] = c.bytes;
        Observed want = Observed::of(f);
        c.effect(want);
        // Both calls are silent and both files exist, so each returns true and the expected state
        // holds no message.
        EXPECT_TRUE(loadFromAppFolder(f.ctx, SettingsFileKind::Profile, true));
        EXPECT_TRUE(loadFromAppFolder(f.ctx, SettingsFileKind::KeyFile, true));
        expectSame(Observed::of(f), want);
    }
}

} // namespace
} // namespace trelvane
