// What the shells rely on: no key stays down, close is final, a failed read changes
// nothing, a box never traps the user, and the views say what changed.
#include "tests/Form2Fixture.h"
#include "ui/ShellText.h"
#include "ui/ViewSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace trelvane {
namespace {

using E = RecordedEvent;
using Events = std::vector<E>;
using A = MessageAnswer;

// Drives a Form2 through stick positions, clicks and menu commands, and compares the keys,
// buttons, boxes, status lines and view revisions that come out with exact lists. A position
// pushed to the scripted stick is consumed by one timerTick, which runs the shifter and passes
// presses to the recording backends; a test empties those recorders before the step it measures.
// Many tests run a table over one fixture, where start() replaces the window but the recorders and
// files live on. The last two tests need no window: one times redraws, the other checks names and
// text conversion. kMid is the middle of the stick's travel from 0 to 65535.
constexpr std::uint32_t kMid = 32767;

class Form2ShellTest : public Form2Test {
protected:
    // Neutral, the gap, gear 3: gear 3's key goes down.
    void engageGear3() {
        // The order matters: a gear is pressed only when the stick arrives from neutral. Going
        // straight to (30000, 2000) from another gear would press nothing, and tests that count on
        // a held key would have none.
        tick(kMid, kMid);
        tick(kMid, 20000);
        tick(30000, 2000);
    }
};

// A key must go up by the code it went down with, even when the change replaces that code. With
// the new code the system would get a key-up for a key that was not down, and the old key would
// stay pressed.
TEST_F(Form2ShellTest, KeysPressedWithCodesNoLongerInUseAreReleasedAtOnce) {
    struct Row {
        const char* name;
        std::string keyFile;                 // key.cfg at start
        // 8 is gear 3's code when key.cfg sets none; the reset row loads 0x2E instead, so a
        // release by the default code would show up as a mismatch.
        std::uint16_t pressed;               // gear 3's scan code at start
        std::function<void(Form2Test&)> act; // the change, while gear 3 is engaged
    };
    const Row rows[] = {
        {"LFS mode on", "//keys\r\n", 8, [](Form2Test& t) { t.form->click(ControlId::Check2); }},
        {"press then release", "//keys\r\n", 8,
         [](Form2Test& t) { t.form->click(ControlId::Option2); }},
        {"zone editing on", "//keys\r\n", 8,
         [](Form2Test& t) { t.form->click(ControlId::Check1); }},
        {"another key file opened", "//keys\r\n", 8,
         [](Form2Test& t) {
             t.files.files["/app/other.cfg"] = "DXGG3=&H2E\r\n";
             // The scripted dialogs answer from a queue, so the path has to be there before the
             // menu command opens the dialog.
             t.dialogs.paths.push_back("/app/other.cfg");
             t.form->menu(CommandId::MenuOpenKey);
         }},
        {"key.cfg reloaded", "//keys\r\n", 8,
         [](Form2Test& t) {
             // Only the file in memory changes here; the window goes on using code 8 until
             // MenuReload reads the file again.
             t.files.files["/app/key.cfg"] = "DXGG3=&H2E\r\n";
             t.form->menu(CommandId::MenuReload);
         }},
        {"reset all", "DXGG3=&H2E\r\n", 0x2E,
         [](Form2Test& t) {
             // The reset asks for confirmation, and this Yes lets it go ahead.
             t.dialogs.answers.push_back(A::Yes);
             t.form->menu(CommandId::MenuReset);
         }},
        {"a profile that turns LFS on", "//keys\r\n", 8,
         [](Form2Test& t) {
             t.files.files["/app/lfs.cfg"] = "LFSVK=1\r\n";
             t.dialogs.paths.push_back("/app/lfs.cfg");
             t.form->menu(CommandId::MenuOpen);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Earlier rows rewrite key.cfg and add other files. Clearing the map keeps one row's files
        // from deciding the next row's start.
        files.files.clear();
        files.files["/app/default.cfg"] = "//profile\r\n";
        files.files["/app/key.cfg"] = row.keyFile;
        // False keeps start() from overwriting the key.cfg just written with its own file that
        // sets nothing.
        start(false);
        engageGear3();
        ASSERT_EQ(keys.events.back(), E::scanDown(row.pressed));
        clear();
        row.act(*this);
        // The key-up comes before any box the change opens, by the code it was pressed with.
        const Events expected{E::scanUp(row.pressed)};
        EXPECT_EQ(keys.take(), expected);
        form->close(); // nothing is left to release
        // A second key-up here would mean the release above had sent the event without clearing
        // the record of held keys.
        EXPECT_EQ(keys.take(), Events{});
    }
}

// After LFS mode is switched on in gear 3, the new virtual-key code is used from the next press
// on, and close releases by that code too.
TEST_F(Form2ShellTest, TheNextGearAfterAChangePressesTheNewKey) {
    start();
    engageGear3();
    form->click(ControlId::Check2); // LFS on: scan code 8 goes up
    tick(kMid, kMid);
    tick(kMid, 20000);
    // Clearing after neutral and the gap leaves just the gear press to compare, not the scan code
    // 8 release that the click caused.
    clear();
    tick(30000, 2000);
    EXPECT_EQ(keys.take(), (Events{E::vkEvent(0x37, 1)}));
    form->close();
    EXPECT_EQ(keys.take(), (Events{E::vkEvent(0x37, 2)}));
}

// Once closed, the window ignores ticks, clicks, typing and menu commands instead of failing, so a
// shell may still deliver late events without a key going down or a box opening.
TEST_F(Form2ShellTest, CloseIsFinalAndIdempotent) {
    start();
    engageGear3();
    clear();
    form->close();
    EXPECT_EQ(keys.take(), (Events{E::scanUp(8)}));
    form->close();
    const ShifterSettings before = form->shifter().settings();
    tick(kMid, kMid);
    tick(kMid, 20000);
    tick(10000, 2000);
    EXPECT_TRUE(form->click(ControlId::Check2)); // still a clickable control, but nothing happens
    form->click(ControlId::Command4);
    form->setText1("5");
    form->menu(CommandId::MenuAbout);
    // With Yes waiting in the queue, a reset that still ran after close would not be held up by
    // its question, and a box would be recorded.
    dialogs.answers.push_back(A::Yes);
    form->menu(CommandId::MenuReset);
    EXPECT_TRUE(form->isClosed());
    EXPECT_EQ(keys.take(), Events{});
    EXPECT_TRUE(dialogs.records.empty());
    EXPECT_EQ(form->shifter().settings().LfsMode, before.LfsMode);
    EXPECT_EQ(form->text1(), "0");
}

TEST_F(Form2ShellTest, DestroyingTheWindowClosesIt) {
    start();
    engageGear3();
    clear();
    // The recorders belong to the fixture and outlive the window, so the key-up sent during
    // destruction can still be read afterwards.
    form.reset();
    EXPECT_EQ(keys.take(), (Events{E::scanUp(8)}));
}

TEST_F(Form2ShellTest, NoKeyStaysDownWhileABoxOrDialogIsOpen) {
    const struct {
        const char* name;
        std::function<void(Form2Test&)> open;
    } rows[] = {
        {"a help box", [](Form2Test& t) { t.form->click(ControlId::Command4); }},
        {"the open dialog", [](Form2Test& t) { t.form->menu(CommandId::MenuOpen); }},
        {"the save dialog", [](Form2Test& t) { t.form->menu(CommandId::MenuSave); }},
        {"the About box", [](Form2Test& t) { t.form->menu(CommandId::MenuAbout); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        engageGear3();
        // This also drops the key-up of the row before: that row ended with gear 3 pressed again,
        // and start() destroyed its window, which released the key.
        clear();
        // The dialog sees the key output as it stands while it is open.
        bool heldWhileOpen = true;
        dialogs.onRecord = [&](const DialogRecord&) {
            heldWhileOpen = form->keyOutput().anyKeyHeld();
        };
        row.open(*this);
        // The callback refers to a local of this loop pass, so it has to go before that local
        // does; a later box would otherwise write to a dead variable.
        dialogs.onRecord = nullptr;
        EXPECT_FALSE(heldWhileOpen);
        EXPECT_EQ(keys.take(), (Events{E::scanUp(8)}));
        // The state machine stays in gear: the stick, still in gear 3, presses it again.
        const ShiftLatch& latch = form->shifter().latch;
        // Still inside the zone and no longer coming from neutral: the release left the latch
        // alone. That is what lets the next tick at the same place press the gear again without a
        // trip through neutral.
        EXPECT_EQ(latch.InsideZone, kTrue);
        EXPECT_EQ(latch.FromNeutral, kFalse);
        tick(30000, 2000);
        EXPECT_EQ(keys.take(), (Events{E::scanDown(8)}));
    }
}

// A release the program makes on its own (a box, a change of options) changes nothing else:
// the next tick presses again the gear the stick still holds, by the codes now in force, and
// nothing that neutral, gap, gear would not press.
TEST_F(Form2ShellTest, AReleaseOfTheProgramLeavesTheStateMachineWhereItWas) {
    struct Pos {
        std::uint32_t x, y;
    };
    const Pos gear1{2000, 2000};
    const Pos gear3{30000, 2000};
    const Pos gap{kMid, 20000};
    const Pos neutral{kMid, kMid};
    const Pos reverse{52000, 58000};
    const auto about = [](Form2Test& t) { t.form->menu(CommandId::MenuAbout); };
    const auto click = [](ControlId id) { return [id](Form2Test& t) { t.form->click(id); }; };
    // Joins several steps into one act. The returned function keeps its own copy of the steps,
    // because the parameter is gone by the time the row runs.
    const auto seq = [](std::vector<std::function<void(Form2Test&)>> steps) {
        return [steps](Form2Test& t) {
            for (const auto& step : steps) {
                step(t);
            }
        };
    };
    struct Row {
        const char* name;
        std::vector<ControlId> options; // clicked before the stick moves
        std::vector<Pos> before;        // the stick's path into its place
        std::function<void(Form2Test&)> act;
        std::vector<Pos> after; // the stick's path after the release
        Events expected;        // the key events sent, from the act on
    };
    // The rows show when a release is followed by a new press. Staying in gear 3 after a box gives
    // up 8, down 8; moving on to gear 1 without passing neutral gives only up 8. In the gap the
    // key of gear 3 is still down, so a box there releases it, and returning to gear 3 from the
    // gap does not press it. A tapped key is already up, so a box sends nothing.
    const Row rows[] = {
        {"a box in gear 3: gear 3 again",
         {},
         {neutral, gap, gear3},
         about,
         {gear3, gear3},
         {E::scanUp(8), E::scanDown(8)}},
        {"a box in gear 3, then along the top to gear 1: nothing pressed",
         {},
         {neutral, gap, gear3},
         about,
         {gear1, gap, gear1},
         {E::scanUp(8)}},
        {"a box in the gap after gear 3: nothing pressed",
         {},
         {neutral, gap, gear3, gap},
         about,
         {gap, gear3},
         {E::scanUp(8)}},
        {"press then release, then press and hold, in gear 3: gear 3 down again",
         {},
         {neutral, gap, gear3},
         seq({click(ControlId::Option2), click(ControlId::Option1)}),
         {gear3},
         {E::scanUp(8), E::scanDown(8)}},
        {"press then release in gear 3: a box taps nothing again",
         {ControlId::Option2},
         {neutral, gap, gear3},
         about,
         {gear3},
         {}},
        {"LFS on in gear 3: gear 3 again by its virtual-key code",
         {},
         {neutral, gap, gear3},
         click(ControlId::Check2),
         {gear3},
         {E::scanUp(8), E::vkEvent(0x37, 1)}},
        {"a box in neutral with the neutral key: the neutral key again",
         {ControlId::Check4},
         {gap, neutral},
         about,
         {neutral, gap},
         {E::scanUp(11), E::scanDown(11), E::scanUp(11)}},
        {"the neutral key switched off in neutral: it goes up at once, and stays up",
         {ControlId::Check4},
         {gap, neutral},
         click(ControlId::Check4),
         {neutral, gap},
         {E::scanUp(11)}},
        {"reverse switched off in reverse: its key goes up at once, and stays up",
         {ControlId::Check5},
         {neutral, gap, reverse},
         click(ControlId::Check5),
         {reverse},
         {E::scanUp(4)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        for (const ControlId id : row.options) {
            form->click(id);
        }
        for (const Pos& p : row.before) {
            tick(p.x, p.y);
        }
        // Options clicked and positions ticked so far have sent events of their own; the expected
        // lists start at the act.
        clear();
        row.act(*this);
        for (const Pos& p : row.after) {
            tick(p.x, p.y);
        }
        Events got;
        // Compares what was handed to the system rather than what the engine asked for, turned
        // back into events so that a mismatch prints in the same form as the table.
        for (const KeyboardInput& input : keys.takeSent()) {
            got.push_back(E::keyInput(input.wVk, input.wScan, input.dwFlags));
        }
        EXPECT_EQ(got, row.expected);
        form->close();
        EXPECT_FALSE(form->keyOutput().anyKeyHeld());
    }
}

// The buttons of the shifter device follow the same presses and releases as the keys: gear
// g is button g, reverse 7, the neutral key 8; a tap is a tap of the button too.
TEST_F(Form2ShellTest, TheShifterButtonsFollowTheGearsOnTheOutputChosen) {
    using Strings = std::vector<std::string>;
    struct Row {
        const char* name;
        CommandId output;
        std::vector<ControlId> options;
        // Compared in full only in the keys row. For the other outputs the test checks just
        // whether anything was sent, so the "both" row's list stands for "not empty".
        Events keysSent;
        Strings buttons;
    };
    // The path below is gap, neutral, gap, gear 3, gap, neutral. With the neutral key on this
    // gives 8 down and 8 up for the first neutral, 3 down for the gear, then 8 down before 3 up:
    // button 3 stays down through the gap, and in neutral the new button goes down before the old
    // one goes up.
    const Row rows[] = {
        {"buttons: no key, button 3 in gear, up in neutral",
         CommandId::MenuOutputButtons,
         {},
         {},
         {"3 down", "3 up"}},
        {"both: key and button together",
         CommandId::MenuOutputBoth,
         {},
         {E::scanDown(8), E::scanUp(8)},
         Strings{"3 down", "3 up"}},
        {"buttons, neutral key on: button 8 exactly while in neutral",
         CommandId::MenuOutputButtons,
         {ControlId::Check4},
         {},
         {"8 down", "8 up", "3 down", "8 down", "3 up"}},
        {"buttons, press then release: button 3 tapped",
         CommandId::MenuOutputButtons,
         {ControlId::Option2},
         {},
         {"3 down", "3 up"}},
        {"buttons, LFS: LFS has no bearing on buttons",
         CommandId::MenuOutputButtons,
         {ControlId::Check2},
         {},
         {"3 down", "3 up"}},
        {"keys: no button, no device",
         CommandId::MenuOutputKeys,
         {},
         {E::scanDown(8), E::scanUp(8)},
         Strings{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        form->menu(row.output);
        for (const ControlId id : row.options) {
            form->click(id);
        }
        // Choosing the output and clicking options may already have produced output; both
        // recorders are emptied so that only the path counts.
        keys.takeSent();
        device.take();
        tick(kMid, 20000);
        tick(kMid, kMid);
        tick(kMid, 20000);
        tick(30000, 2000);
        tick(kMid, 20000);
        tick(kMid, kMid);
        Events sent;
        for (const KeyboardInput& input : keys.takeSent()) {
            sent.push_back(E::keyInput(input.wVk, input.wScan, input.dwFlags));
        }
        if (row.output == CommandId::MenuOutputKeys) {
            EXPECT_EQ(sent, row.keysSent);
        } else {
            EXPECT_EQ(sent.empty(), row.keysSent.empty());
        }
        EXPECT_EQ(device.take(), row.buttons);
        // The device exists only while an output that uses it is chosen; with keys alone it is not
        // even opened.
        EXPECT_EQ(device.isOpen(), row.output != CommandId::MenuOutputKeys);
        form->close();
        // The neutral key row ends with button 8 down, so here close really has something to
        // release.
        EXPECT_FALSE(form->keyOutput().anyButtonHeld());
        EXPECT_FALSE(form->keyOutput().anyKeyHeld());
    }
}

// Every path that releases keys releases buttons: a box, a change of the output (the gear the
// stick still holds goes down on the new output), a stick that cannot be read, close.
TEST_F(Form2ShellTest, EveryReleaseOfKeysReleasesTheButtons) {
    using Strings = std::vector<std::string>;
    start();
    form->menu(CommandId::MenuOutputButtons);
    engageGear3();
    EXPECT_EQ(device.take(), Strings{"3 down"});
    form->menu(CommandId::MenuAbout);
    EXPECT_EQ(device.take(), Strings{"3 up"});
    // The stick has not moved since the box. The same position presses the button again, as it
    // does for a key.
    tick(30000, 2000);
    EXPECT_EQ(device.take(), Strings{"3 down"});

    form->menu(CommandId::MenuOutputKeys); // the device goes, gear 3 goes down as a key
    EXPECT_EQ(device.take(), Strings{"3 up"});
    EXPECT_FALSE(device.isOpen());
    // Discards what the switch itself sent, so the next line shows only the press made by the
    // tick.
    keys.takeSent();
    tick(30000, 2000);
    EXPECT_EQ(keys.takeSent(), std::vector<KeyboardInput>{E::scanDown(8).input});

    // Changing the output first releases what was held on the old one, here key 8, and presses
    // nothing itself. The following tick then presses key and button together.
    form->menu(CommandId::MenuOutputBoth);
    EXPECT_EQ(keys.takeSent(), std::vector<KeyboardInput>{E::scanUp(8).input});
    tick(30000, 2000);
    EXPECT_EQ(device.take(), Strings{"3 down"});
    EXPECT_EQ(keys.takeSent(), std::vector<KeyboardInput>{E::scanDown(8).input});

    stick.pushFailure();
    form->timerTick();
    EXPECT_EQ(device.take(), Strings{"3 up"});
    // After the failed read the stick goes through neutral and the gap again before gear 3 is
    // expected down.
    tick(kMid, kMid);
    tick(kMid, 20000);
    tick(30000, 2000);
    EXPECT_EQ(device.take(), Strings{"3 down"});
    form->close();
    EXPECT_EQ(device.take(), Strings{"3 up"});
}

// A device that cannot be made is said in the status line; with both, keys still go out.
TEST_F(Form2ShellTest, AShifterDeviceThatCannotBeMadeIsSaidAndKeysStillGoOut) {
    // The refusal is set before the output is chosen, because choosing buttons or both is what
    // makes the window try to open the device.
    device.refuse = {DeviceTrouble::Kind::NoAccess, 13, "/dev/uinput"};
    start();
    form->menu(CommandId::MenuOutputBoth);
    ASSERT_EQ(form->statusLines().size(), 1u);
    // rfind with position 0 looks only at the very start, so this checks a prefix and leaves the
    // rest of the line free.
    EXPECT_EQ(form->statusLines()[0].text.rfind("Shifter: cannot be made", 0), 0u);
    EXPECT_NE(form->statusLines()[0].details.find("/dev/uinput"), std::string::npos);
    EXPECT_NE(form->statusLines()[0].details.find("udev rule"), std::string::npos);
    keys.takeSent();
    engageGear3();
    EXPECT_EQ(keys.takeSent(), std::vector<KeyboardInput>{E::scanDown(8).input});
    // The engine may go on asking for buttons, but a device that was refused must not record any.
    EXPECT_TRUE(device.take().empty());
    form->menu(CommandId::MenuOutputKeys);
    EXPECT_TRUE(form->statusLines().empty()) << "keys alone need no device";
}

TEST_F(Form2ShellTest, TheWindowSaysWhenTheStickCannotBeRead) {
    start();
    engageGear3();
    EXPECT_TRUE(form->statusLines().empty());
    const auto before = form->revisions()[ViewArea::Notices];
    stick.pushFailure();
    form->timerTick();
    EXPECT_EQ(form->statusLines(),
              (std::vector<StatusLine>{{"Joystick 0 cannot be read: no gear key is held / "
                                        "无法读取摇杆 0：不按住任何档位键",
                                        ""}}));
    EXPECT_NE(form->revisions()[ViewArea::Notices], before);
    // Changing the ID while the trouble lasts must change the line too, or it would go on naming
    // joystick 0.
    form->setText1("4"); // another stick that cannot be read either
    stick.pushFailure();
    form->timerTick();
    ASSERT_EQ(form->statusLines().size(), 1u);
    EXPECT_EQ(form->statusLines()[0].text.rfind("Joystick 4 cannot be read", 0), 0u);
    // A stick that stays unreadable fails on every tick. The revision may move only when the
    // message does, or the shell would redraw the notices each time for nothing.
    const auto lost = form->revisions()[ViewArea::Notices];
    stick.pushFailure();
    form->timerTick();
    EXPECT_EQ(form->revisions()[ViewArea::Notices], lost) << "said once";
    // One good read is enough to take the message away.
    tick(kMid, kMid);
    EXPECT_TRUE(form->statusLines().empty());
}

TEST_F(Form2ShellTest, TypingTheIdOfNoStickInGearPutsTheKeyUpAtTheNextTick) {
    start();
    engageGear3();
    ASSERT_EQ(keys.events.back(), E::scanDown(8));
    form->setText1("5"); // no stick there
    clear();             // the focus moved on
    stick.pushFailure();
    // Typing alone reads nothing. The tick asks for device 5, the read fails, and the failure puts
    // gear 3's key up, although joystick 0 is still in gear.
    form->timerTick();
    EXPECT_EQ(stick.lastDeviceId, 5);
    EXPECT_EQ(keys.take(), (Events{E::scanUp(8)}));
    EXPECT_FALSE(form->keyOutput().anyKeyHeld());
}

TEST_F(Form2ShellTest, TheStickLineNamesTheStickTheDeviceIdReads) {
    const std::vector<StickInfo> wheelAndStick = {{0, "Wheel"}, {2, "Stick"}};
    const struct {
        const char* name;
        std::vector<StickInfo> sticks;
        const char* typedId;
        // Expected text in both languages. With two sticks connected the English half lists both
        // and the Chinese half gives only their number; with one stick both name it. The long name
        // is cut after 24 characters and ends in an ellipsis.
        std::string line;
    } rows[] = {
        {"the stick the id reads", wheelAndStick, "2", "Joystick 2: Stick / 摇杆 2：Stick"},
        {"an id with no stick", wheelAndStick, "1",
         "No joystick 1; connected: 0 Wheel, 2 Stick / 没有摇杆 1；已连接 2 个摇杆"},
        {"one stick elsewhere",
         {{3, "Pad"}},
         "0",
         "No joystick 0; connected: 3 Pad / 没有摇杆 "
         "0；已连接：3 Pad"},
        {"none at all", {}, "0", "No joystick 0; none is connected / 没有摇杆 0；未连接任何摇杆"},
        {"a long name is cut",
         {{0, "Thrustmaster T.16000M FCS Flight Pack"}},
         "0",
         "Joystick 0: Thrustmaster T.16000M FC… / 摇杆 0：Thrustmaster T.16000M FC…"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before start() so that the new window finds this row's sticks from the beginning.
        stick.sticks = row.sticks;
        start();
        form->setText1(row.typedId);
        tick(kMid, kMid);
        const std::vector<StatusLine> lines = form->statusLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, row.line);
        EXPECT_NE(lines[0].details.find("Device ID " + std::string(row.typedId)),
                  std::string::npos);
    }
}

TEST_F(Form2ShellTest, TheStickLineFollowsHotPlugAndIdChanges) {
    stick.sticks = std::vector<StickInfo>{{0, "Wheel"}};
    start();
    tick(kMid, kMid);
    EXPECT_EQ(form->statusLines().at(0).text, "Joystick 0: Wheel / 摇杆 0：Wheel");
    const auto before = form->revisions()[ViewArea::Notices];
    form->setText1("1");
    EXPECT_NE(form->revisions()[ViewArea::Notices], before);
    // No tick lies between typing and this check: the line follows the ID at once. Plugging a
    // stick in is seen at the next tick.
    EXPECT_EQ(form->statusLines().at(0).text.rfind("No joystick 1; connected: 0 Wheel", 0), 0u);
    stick.plug({{0, "Wheel"}, {1, "Stick"}});
    tick(kMid, kMid);
    EXPECT_EQ(form->statusLines().at(0).text, "Joystick 1: Stick / 摇杆 1：Stick");
    stick.plug({{0, "Wheel"}}); // unplugged: the next read fails
    stick.pushFailure();
    form->timerTick();
    // The details are compared with themselves, so this pins down the text and the number of
    // lines.
    EXPECT_EQ(
        form->statusLines(),
        (std::vector<StatusLine>{{"No joystick 1; connected: 0 Wheel / 没有摇杆 1；已连接：0 Wheel",
                                  form->statusLines().at(0).details}}))
        << "one line: the missing stick, not also that it cannot be read";
}

TEST_F(Form2ShellTest, ASystemKeyIsNeverSentAndTheWindowSaysSo) {
    files.files["/app/default.cfg"] = "//profile\r\n";
    files.files["/app/key.cfg"] = "DXGG3=&HE05E  //power\r\nLFSG3=&H5F  //sleep\r\n";
    start(false);
    engageGear3();
    // events holds what the engine asked for and sent what went on to the system, so a blocked key
    // appears in the first and not in the second.
    EXPECT_TRUE(keys.sent.empty()) << "nothing reaches the system";
    EXPECT_EQ(keys.events.back(), E::scanDown(0xE05E)) << "the engine asked for it";
    const std::vector<StatusLine> lines = form->statusLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Not sent: scan code 0xE05E is a system key / 未发送：扫描码 0xE05E "
                             "是系统按键");
    EXPECT_NE(lines[0].details.find("power, sleep, wake"), std::string::npos);
    clear();
    // Opens the details of the status line with that index in a message box; clear() before it
    // leaves this box as the only record.
    form->showStatusDetails(0);
    EXPECT_EQ(dialogs.messageTexts(), std::vector<std::string>{lines[0].details});
    form->click(ControlId::Check2); // LFS: the sleep key by virtual-key code
    // The click does not press the gear by itself, so the stick goes through neutral and the gap
    // to bring on a new press, now by the LFS code 0x5F.
    tick(kMid, kMid);
    tick(kMid, 20000);
    tick(30000, 2000);
    EXPECT_TRUE(keys.sent.empty());
    ASSERT_EQ(form->statusLines().size(), 1u);
    EXPECT_NE(form->statusLines()[0].text.find("virtual-key code 0x5F"), std::string::npos);
}

TEST_F(Form2ShellTest, KeysThatCannotBeSentAreSaidAndTheirKeyUpsTriedAgain) {
    start();
    engageGear3();
    keys.failSends = true;
    tick(kMid, 20000);
    tick(kMid, kMid); // neutral: gear 3's key-up does not go out
    // A key-up that failed must leave the key marked as held. Were it forgotten, no later tick
    // would try again and the key would stay down in the system.
    EXPECT_TRUE(form->keyOutput().isScanKeyHeld(8));
    ASSERT_EQ(form->statusLines().size(), 1u);
    EXPECT_EQ(form->statusLines()[0].text.rfind("Keys cannot be sent", 0), 0u);
    keys.failSends = false;
    keys.sent.clear();
    // The stick is still in neutral, so nothing new is due; the only input sent is the key-up left
    // over from before.
    tick(kMid, kMid);
    EXPECT_EQ(keys.sent, (std::vector<KeyboardInput>{E::scanUp(8).input}));
    EXPECT_TRUE(form->statusLines().empty());
}

TEST_F(Form2ShellTest, ADragKeepsEveryZoneWithinTheStickTravel) {
    const struct {
        const char* name;
        bool reverse;
        int zone;
        std::uint32_t grabX, grabY; // where button 1 is pressed
        std::uint32_t toX, toY;     // where the zone is dragged
        // Zone's fields run maximum before minimum, X before Y. Zones are 5000 wide, so zone 7
        // dragged to (0, 58000) would have its centre on the edge; it is held at X 0 to 5000 while
        // Y runs freely from 55500 to 60500.
        Zone expected;
    } rows[] = {
        {"zone 7 to the left edge", true, 7, 52000, 58000, 0, 58000, Zone{5000, 0, 60500, 55500}},
        {"zone 1 grabbed off its centre, to (0, 0)", false, 1, 4000, 4000, 0, 0,
         Zone{5000, 0, 5000, 0}},
        {"zone 5 grabbed off its centre, to the top right corner", false, 5, 61000, 4000, 65535, 0,
         Zone{65535, 60535, 5000, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        if (row.reverse) {
            form->click(ControlId::Check5);
        }
        form->click(ControlId::Check1);
        // A tick without a button first puts the stick into the zone; the press follows at step 0
        // from the same point.
        tick(row.grabX, row.grabY);
        // The stick moves in small steps, and the zone follows it.
        for (int step = 0; step <= 60; ++step) {
            const auto along = [step](std::uint32_t from, std::uint32_t to) {
                // The difference is taken in signed 64 bits because a drag to the left or up is
                // negative and would wrap around in uint32_t. From 4000 to 0, step 30 gives 4000 +
                // (-4000 * 30) / 60 = 2000, and step 60 lands exactly on the target.
                return static_cast<std::uint32_t>(from + (std::int64_t{to} - from) * step / 60);
            };
            tick(along(row.grabX, row.toX), along(row.grabY, row.toY), kButton1);
        }
        EXPECT_EQ(zone(row.zone), row.expected);
        EXPECT_TRUE(control(row.zone == 7 ? "Label_G(7)" : "Label_G(1)").visible);
    }
}

// A driver that scribbles over the record and then reports failure.
class ScribblingStickReader final : public StickReader {
public:
    bool isAvailable() const override { return true; }
    // The first good calls report the centre with no buttons. After that each call overwrites the
    // caller's record and returns false, so a window that reads straight into its live sample is
    // caught.
    bool read(std::int16_t, StickSample& sample) override {
        if (good > 0) {
            --good;
            sample = StickSample{kMid, kMid, 0, 0};
            return true;
        }
        // Both buttons are set because they are what drags and resizes a zone while editing: using
        // this sample would change the zone table.
        sample = StickSample{1, 2, 3, kButton1 | kButton2};
        return false;
    }
    // Successful reads left; at 0 every read fails.
    int good = 0;
};

TEST_F(Form2ShellTest, AFailedReadLeavesTheSampleAndRunsNoEditing) {
    files.files["/app/default.cfg"] = "//profile\r\n";
    files.files["/app/key.cfg"] = "//keys\r\n";
    ScribblingStickReader reader;
    // A window of its own is needed because the fixture's scripted reader is not the one that
    // scribbles. No shifter device is given; this test uses none.
    Form2 window(Form2Services{reader, keys, keys, dialogs, files, desktop, "/app", &keys});
    window.load();
    window.click(ControlId::Check1); // editing on
    const ZoneTable zones = window.shifter().zones;
    window.timerTick(); // fails before any good read: the sample (0, 0) lies in zone 1
    // Still the initial 0 and not the 1 the reader wrote, so the failed record was not copied.
    EXPECT_EQ(window.shifter().sample.X, 0u);
    EXPECT_EQ(window.shifter().sample.Buttons, 0u);
    EXPECT_EQ(window.controlState(ControlId::Label2).caption, "");
    // No zone was measured for a drag, although the untouched sample (0, 0) lies in zone 1.
    EXPECT_EQ(window.dragHalfWidth(), 0);
    EXPECT_EQ(window.shifter().zones, zones);

    // One good read followed by a failing one: the second tick must keep the values of the first.
    reader.good = 1;
    window.timerTick(); // a good read in neutral: named and measured
    window.timerTick(); // then a failed one with both buttons "held": no drag, no growth
    EXPECT_EQ(window.shifter().sample.X, kMid);
    EXPECT_EQ(window.shifter().zones, zones);
    EXPECT_EQ(window.controlState(ControlId::Label2).caption,
              "Cursor is in zone  0\r光标落在 0档区内");
}

// While editing, each tick in a zone redraws the map, and the redraw complains about an invalid
// zone 7. A box per tick would leave no time to put the zone right, so the complaint comes once
// until zone 7, the reverse option or the editing mode changes. A refresh the user asks for shows
// it anyway.
TEST_F(Form2ShellTest, TheInvalidReverseZoneBoxDoesNotTrapEditing) {
    start();
    form->click(ControlId::Check5); // reverse on
    form->click(ControlId::Check1); // editing on
    zone(7) = Zone{100, -200, 300, 400};
    clear();
    // Counts the boxes with this message since the last call and then empties the records, so
    // every check below covers only the steps just before it.
    auto boxes = [&] {
        std::size_t n = 0;
        for (const std::string& text : dialogs.messageTexts()) {
            n += text == kInvalidReverseZoneMessage;
        }
        dialogs.records.clear();
        return n;
    };
    for (int i = 0; i < 5; ++i) {
        tick(kMid, kMid); // each editing tick in a zone refreshes the map
    }
    EXPECT_EQ(boxes(), 1u) << "once after editing was switched on";

    // One unit of difference is enough: the zone is still invalid, but it is not the one already
    // reported.
    zone(7).XMIN = -201;
    tick(kMid, kMid);
    tick(kMid, kMid);
    EXPECT_EQ(boxes(), 1u) << "again once zone 7 changed";

    form->click(ControlId::Check5); // reverse off: the user's refresh shows it
    EXPECT_EQ(boxes(), 1u);
    tick(kMid, kMid);
    tick(kMid, kMid);
    EXPECT_EQ(boxes(), 1u) << "again once the reverse option changed";

    form->click(ControlId::Command3); // Redraw: a refresh the user asked for
    EXPECT_EQ(boxes(), 1u);
    // The box shown by Redraw counts as the report for this state, so the ticks after it stay
    // quiet.
    tick(kMid, kMid);
    EXPECT_EQ(boxes(), 0u);

    form->click(ControlId::Check1);
    form->click(ControlId::Check1); // editing off and on again
    // Called only to throw away whatever the two clicks showed, so that the last check counts the
    // ticks alone.
    boxes();
    tick(kMid, kMid);
    tick(kMid, kMid);
    EXPECT_EQ(boxes(), 1u);
}

TEST_F(Form2ShellTest, ADesktopThatCannotOpenIsReported) {
    struct Row {
        CommandId command;
        std::string message;
    };
    const Row rows[] = {
        {CommandId::MenuAppFolder, "The program folder could not be opened: /app\r"
                                   "无法打开程序目录：/app"},
        {CommandId::MenuNotepad, "The file could not be opened in a text editor: "
                                 "/app/default.cfg\r无法用文本编辑器打开文件：/app/default.cfg"},
        {CommandId::MenuCrtHelp, "The help page could not be opened: /app/help.html\r"
                                 "无法打开帮助页：/app/help.html"},
    };
    start();
    // The recording desktop still notes each request but returns false, which the window must turn
    // into a message with the path in it.
    desktop.works = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(nameOf(row.command));
        clear();
        form->menu(row.command);
        // An ASSERT because front() on an empty list is undefined; a missing box ends the test
        // here instead.
        ASSERT_FALSE(dialogs.records.empty());
        EXPECT_EQ(dialogs.records.front().text, row.message);
    }
}

TEST_F(Form2ShellTest, RevisionsCountTheAreasThatChanged) {
    using V = ViewArea;
    using Step = std::function<void(Form2Test&)>;
    const Step nothing = [](Form2Test&) {};
    // The tick is part of the preparation: the first editing tick names and measures the zone and
    // so changes views, which would otherwise be counted for the row's own step.
    const Step editing = [](Form2Test& t) {
        t.form->click(ControlId::Check1);
        t.tick(kMid, kMid);
    };
    struct Row {
        const char* name;
        Step prepare; // after start-up and one tick at (30000, 2000)
        Step act;     // the step whose changes are counted
        std::set<V> changed;
    };
    // The map is 3276.75 twips for 65535 units, about 20 units to a twip. Moving from 30000 to
    // 30100 shifts the marker by 5 twips; moving to 30005 is a quarter of a twip, so the numbers
    // shown change and the marker stays. In the drag row the stick rests, so the zone moves but
    // the marker does not.
    const Row rows[] = {
        {"a tick at rest", nothing, [](Form2Test& t) { t.tick(30000, 2000); }, {}},
        {"the stick moves",
         nothing,
         [](Form2Test& t) { t.tick(30100, 2000); },
         {V::Marker, V::Readout}},
        {"less than a twip", nothing, [](Form2Test& t) { t.tick(30005, 2000); }, {V::Readout}},
        {"a button", nothing, [](Form2Test& t) { t.tick(30000, 2000, kButton1); }, {V::Readout}},
        {"LFS", nothing, [](Form2Test& t) { t.form->click(ControlId::Check2); }, {V::Options}},
        {"a typed id", nothing, [](Form2Test& t) { t.form->setText1("5"); }, {V::Options}},
        {"the same id", nothing, [](Form2Test& t) { t.form->setText1("0"); }, {}},
        {"reverse on",
         nothing,
         [](Form2Test& t) { t.form->click(ControlId::Check5); },
         {V::Options, V::Selector, V::ZoneLabels}},
        {"editing on",
         nothing,
         [](Form2Test& t) { t.form->click(ControlId::Check1); },
         {V::Options, V::Selector, V::Window, V::Status}},
        {"an editing tick at rest", editing, [](Form2Test& t) { t.tick(kMid, kMid); }, {}},
        {"a zone selected",
         editing,
         [](Form2Test& t) { t.form->click(ControlId::OptionG5); },
         {V::Selector, V::Status}},
        {"a drag",
         editing,
         [](Form2Test& t) { t.tick(kMid, kMid, kButton1); },
         {V::Readout, V::ZoneLabels}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        tick(30000, 2000);
        row.prepare(*this);
        const ViewRevisions before = form->revisions();
        row.act(*this);
        const ViewRevisions after = form->revisions();
        for (std::size_t a = 0; a < kViewAreaCount; ++a) {
            const auto area = static_cast<V>(a);
            // Checks both directions: an area left out of the set must keep its revision, so a
            // needless redraw fails as well as a missing one.
            EXPECT_EQ(after[area] != before[area], row.changed.count(area) == 1) << "area " << a;
        }
    }
}

TEST_F(Form2ShellTest, ViewsAgreeWithTheControls) {
    start();
    form->click(ControlId::Check5);
    tick(52000, 60535);
    // The map view and the list of controls describe the same zones by two routes, so a shell
    // drawing from either must get the same picture.
    const ZoneMapView map = form->zoneMapView();
    for (int i = 0; i < kZoneCount; ++i) {
        const ControlView c = control(std::string(nameOf(zoneLabelId(i))));
        const ZoneRectView& r = map.zones[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.visible, c.visible);
        EXPECT_EQ(r.caption, c.caption);
        EXPECT_EQ(r.background, c.background.value());
    }
    // The marker lies at the stick value divided by 20, less 100 twips: 52000 / 20 - 100 = 2500,
    // and 60535 / 20 - 100 = 2926.75, rounded to 2927.
    EXPECT_EQ(map.markerLeft, 2500);
    EXPECT_EQ(map.markerTop, 2927);
    EXPECT_EQ(map.markerColour, (Rgb{0, 255, 0}));
    EXPECT_EQ(map.width, 3276);
}

TEST(ViewSync, DrawsChangedAreasOncePerFrameWithMarkerAndZonesAsOnePicture) {
    using V = ViewArea;
    using namespace std::chrono_literals;
    // Times are made up and passed in, so the test neither sleeps nor depends on the speed of the
    // machine.
    const ViewSync::Clock::time_point t0{1s};
    ViewSync sync;
    sync.setFrameInterval(16ms);
    ViewRevisions r;
    auto bump = [&r](V area) { ++r.count[static_cast<std::size_t>(area)]; };
    auto list = [](const ViewSync::Areas& areas) {
        return std::vector<V>(areas.begin(), areas.end());
    };

    // The first frame draws everything, the marker within the zone map's picture.
    EXPECT_EQ(sync.frameDue(r, t0), t0);
    const std::vector<V> first = list(sync.take(r, t0));
    // One fewer than the number of areas, because the marker is drawn as part of the zone map and
    // is not listed beside it.
    EXPECT_EQ(first.size(), kViewAreaCount - 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), V::Marker), 0);
    EXPECT_EQ(sync.frameDue(r, t0 + 1ms), std::nullopt) << "nothing changed";

    bump(V::Marker);
    EXPECT_EQ(sync.frameDue(r, t0 + 5ms), t0 + 16ms) << "not before the next screen frame";
    bump(V::Readout);
    // frameDue gives a time only when a new frame has to be scheduled. A second change before that
    // frame joins it, so the caller does not set two timers.
    EXPECT_EQ(sync.frameDue(r, t0 + 6ms), std::nullopt) << "a frame is already due";
    EXPECT_EQ(list(sync.take(r, t0 + 16ms)), (std::vector<V>{V::Marker, V::Readout}));

    bump(V::Marker);
    bump(V::ZoneLabels);
    // The last frame was at t0 + 16 ms, so the next could have come from t0 + 32 ms; at t0 + 40 ms
    // there is nothing to wait for.
    EXPECT_EQ(sync.frameDue(r, t0 + 40ms), t0 + 40ms) << "a frame is overdue: now";
    // The marker changed as well, but drawing the zones covers it.
    EXPECT_EQ(list(sync.take(r, t0 + 40ms)), (std::vector<V>{V::ZoneLabels}));
    EXPECT_TRUE(sync.take(r, t0 + 41ms).count == 0);
    // The frames at 0, 16 and 40 ms. The take at 41 ms found nothing changed and does not count.
    EXPECT_EQ(sync.frameCount(), 3u);
}

TEST(ShellText, NamesCommandsAndTexts) {
    for (std::size_t i = 0; i < kControlCount; ++i) {
        const auto id = static_cast<ControlId>(i);
        // The conversion goes from ID to name and back, so two controls sharing a name would fail
        // here.
        EXPECT_EQ(controlFromName(nameOf(id)), id);
        EXPECT_EQ(layoutOf(id).id, id);
    }
    // Every command stands once in the menu bar, under its own name.
    std::vector<int> seen(kCommandCount, 0);
    // A std::function because the lambda calls itself for submenus and needs a declared name to do
    // so.
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const auto& items) {
        for (const MenuItem& m : items) {
            // Entries without a command are passed over, but their children are still walked.
            if (m.command) {
                ++seen[indexOf(*m.command)];
                EXPECT_EQ(nameOf(*m.command), m.name);
                EXPECT_EQ(commandFromName(m.name), m.command);
            }
            walk(m.children);
        }
    };
    walk(Form2::menuBar());
    // A command missing from the menu bar leaves 0 in its place and one listed twice leaves 2, so
    // the vector shows which command is wrong.
    EXPECT_EQ(seen, std::vector<int>(kCommandCount, 1));

    struct Row {
        std::string in, display, toolkit;
    };
    // For display, "\r\n" and a lone "\r" each become one "\n", so "\r\r" gives two. For the
    // toolkit, line breaks stay as they are and a single & is doubled, while an && already there
    // is left alone and does not become four.
    const Row rows[] = {
        {"a\rb", "a\nb", "a\rb"},
        {"a\r\nb\r\rc", "a\nb\n\nc", "a\r\nb\r\rc"},
        {"File&&Option", "File&&Option", "File&&Option"},
        {"Save & go", "Save & go", "Save && go"},
        {"", "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(displayText(r.in), r.display);
        EXPECT_EQ(toolkitMenuCaption(r.in), r.toolkit);
    }
    EXPECT_EQ(shownMenuCaption("File&&Option"), "File&Option");
    // A pixel is 15 twips at the default scale, so 8610 / 15 = 574. At 192 dots per inch, with
    // 1440 twips to the inch, 3276.75 * 192 / 1440 = 436.9; fractions are kept.
    EXPECT_EQ(twipsToPixels(8610), 574);
    EXPECT_EQ(twipsToPixels(3276.75, 192), 436.9);
}

} // namespace
} // namespace trelvane
