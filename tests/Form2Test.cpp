/*
 * Drives a whole Form2 through its public surface (clicks, menu commands, typed text, timer ticks)
 * and checks what it shows and sends. The fixture stands in for the stick, keys, dialogs, files
 * and desktop: each test starts a form, queues the answers or paths that the boxes will take,
 * acts, and compares the recorded events and boxes with exact lists. A box with no queued answer
 * takes its default button, and a file dialog with no queued path counts as cancelled. Records
 * pile up until clear(), so tests call it between setting up a state and the action they measure.
 */
#include "tests/Form2Fixture.h"
#include "ui/ShellText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trelvane {
namespace {

using E = RecordedEvent;
using Events = std::vector<E>;
using A = MessageAnswer;

// The focus move is kept as a list so that expected event lists can be built by repeating it.
const Events kFocusNext{E::focusNext()};

// Compares floats exactly, so expected values must be written as the nearest float of the computed
// result. The control's name is added to each message because a failure is reported at these lines
// and not at the caller.
void expectBox(const ControlView& c, float left, float top, float width, float height) {
    EXPECT_EQ(c.left, left) << c.name;
    EXPECT_EQ(c.top, top) << c.name;
    EXPECT_EQ(c.width, width) << c.name;
    EXPECT_EQ(c.height, height) << c.name;
}

TEST_F(Form2Test, StartUpWithBothFilesShowsNothing) {
    // Each line of the profile leaves a separate trace below: RGEAR shows gear 7, NGEAR checks
    // Check4, DEVID fills Text1 and X1MAX sets the width of Label_G(1).
    files.files["/app/default.cfg"] = "RGEAR=1\r\nNGEAR=1\r\nDEVID=3\r\nX1MAX=7000\r\n";
    files.files["/app/key.cfg"] = "DXGG3=&H20\r\n";
    start(false);
    EXPECT_TRUE(dialogs.records.empty());
    EXPECT_EQ(form->caption(), "Trelvane beta1");
    EXPECT_EQ(form->windowHeight(), 6540);
    EXPECT_EQ(control("Label2").caption, "");
    EXPECT_EQ(control("Label3").caption, "");
    EXPECT_EQ(control("Text1").caption, "3");
    EXPECT_EQ(form->shifter().settings().DeviceId, 3);
    EXPECT_TRUE(control("Check4").checked);
    EXPECT_TRUE(control("Check5").checked);
    EXPECT_TRUE(control("Label_G(7)").visible);
    EXPECT_TRUE(control("OptionG(7)").visible);
    // Zone bounds are in stick units and the map is drawn at 1/20 of them, so X1MAX=7000 with a
    // left bound of 0 gives a width of 350.
    EXPECT_EQ(control("Label_G(1)").width, 350);
    EXPECT_EQ(form->shifter().keys.ScanKeyTable[3], 0x20);
    // "2" at design, "0" from the reset, "3" from the profile: the focus moves on twice,
    // and no keystroke goes out.
    EXPECT_EQ(keys.events, (Events{kFocusNext[0], kFocusNext[0]}));
    EXPECT_TRUE(keys.sent.empty());
    const ShiftLatch& latch = form->shifter().latch;
    EXPECT_EQ(latch.InsideZone, kFalse);
    EXPECT_EQ(latch.FromNeutral, kTrue);
}

TEST_F(Form2Test, StartUpWithoutFilesOffersBothAndKeepsResetValues) {
    // One run of the start-up questions. The answers are used up in the order the boxes appear,
    // and messages lists every box expected, so an extra or a skipped question shifts the list and
    // fails the case.
    struct Case {
        const char* name;
        std::vector<A> answers;
        std::vector<std::string> messages;
        bool defaultWritten, keyWritten;
    };
    const std::string q1 = "default.cfg not found, do you want to generate one? (program can be "
                           "run without default.cfg)\r\r未找到default.cfg，是否现在生成？（无"
                           "default.cfg程序也可运行）";
    const std::string q1b = "Current default.cfg will be overwritten if exists, are you sure?\r\r"
                            "现有default.cfg（若存在）将被覆盖，是否确定？";
    const std::string done = "default.cfg successfully created.\r\rdefault.cfg已生成。";
    const std::string q2 = "key.cfg not found, do you want to generate one?";
    const std::string q2b = "Current key.cfg will be overwritten if exists, are you sure?\r\r"
                            "现有key.cfg（若存在）将被覆盖，是否确定？";
    // The two offers differ. Refusing q1 skips the overwrite question for default.cfg, while q2 is
    // answered with Ok and leads on to q2b in every case. Only default.cfg is followed by a
    // success message, which is why "Yes to all" needs five answers: Yes, Yes, Ok for the message,
    // Ok for q2, Yes for q2b.
    const Case cases[] = {
        {"Enter everywhere: Yes, then No twice", {}, {q1, q1b, q2, q2b}, false, false},
        {"Yes to all",
         {A::Yes, A::Yes, A::Ok, A::Ok, A::Yes},
         {q1, q1b, done, q2, q2b},
         true,
         true},
        {"No to the offer still asks about key.cfg",
         {A::No, A::Ok, A::Yes},
         {q1, q2, q2b},
         false,
         true},
    };
    // Files and records are emptied for each case because the fixture is shared by the loop; a
    // default.cfg written by "Yes to all" would otherwise silence the offer in the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.files.clear();
        dialogs.records.clear();
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        start(false);
        EXPECT_EQ(dialogs.messageTexts(), c.messages);
        ASSERT_GE(dialogs.records.size(), 1u);
        EXPECT_EQ(dialogs.records[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(dialogs.records[0].defaultButton, A::Yes);
        EXPECT_EQ(files.exists("/app/default.cfg"), c.defaultWritten);
        EXPECT_EQ(files.exists("/app/key.cfg"), c.keyWritten);
        // The generated files are not read.
        EXPECT_EQ(form->shifter().keys.VirtualKeyTable[0], 0x30);
        // A zone that is switched off keeps its bounds as negative numbers: 50535, the XMIN of
        // zone 7 when reverse is on, becomes -50535 - 1 = -50536. The extra 1 makes a bound of 0
        // negative too, so the sign alone tells on from off.
        EXPECT_EQ(form->shifter().zones[7].XMIN, -50536);
    }
}

TEST_F(Form2Test, ClosingDuringAStartUpBoxEndsTheStartUp) {
    // The window is closed (a signal, say) while a start-up box is open; the box then
    // returns its answer, and nothing after it runs: no more boxes, no file written.
    for (const A answer : {A::Yes, A::No}) {
        SCOPED_TRACE(answer == A::Yes ? "Yes" : "No");
        files.files.clear();
        dialogs.records.clear();
        // More answers are queued than the one box should use. If the start-up carried on, they
        // would agree to writing both files, and the counts below would show it.
        dialogs.answers = {answer, A::Yes, A::Ok, A::Ok, A::Yes};
        // The hook captures the fixture and looks up form when it runs, so it closes the form that
        // is starting in this round and not the one from the round before.
        dialogs.onRecord = [this](const DialogRecord&) { form->close(); };
        start(false);
        EXPECT_EQ(dialogs.records.size(), 1u);
        EXPECT_TRUE(form->isClosed());
        EXPECT_EQ(files.writes, 0);
    }
}

// Text1 is read as a number the way Val-style input is: blanks are skipped, &H means hexadecimal,
// text that is no number gives 0, and halves go to the even neighbour (2.5 to 2, 3.5 to 4). The
// result is written back to the field, and each change of the field's text moves the focus on
// once.
TEST_F(Form2Test, DeviceIdRule) {
    struct Case {
        const char* typed;
        std::int16_t id;
        const char* shown;
        int tabs;
    };
    // The tab count is one for the typed text plus one more if the field has to be rewritten. "70"
    // is shown as typed, so 1; "07" becomes "7", a second change, so 2. "-1" and "32767" also stay
    // as typed.
    const Case cases[] = {
        {"07", 7, "7", 2},
        {"70", 70, "70", 1},
        {"abc", 0, "0", 2},
        {" 12", 12, "12", 2},
        {"&H0F", 15, "15", 2},
        {"2.5", 2, "2", 2},
        {"3.5", 4, "4", 2},
        {"-1", -1, "-1", 1},
        {"1e2", 100, "100", 2},
        {"", 0, "0", 2},
        // Beyond 16 bits: refused, the id in use stays and the field shows it.
        {"99999", 5, "5", 2},
        {"-32769", 5, "5", 2},
        {"32767", 32767, "32767", 1},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starting from "5" makes every typed value a real change and gives the refused ones a
        // known id to fall back to. The events of this step are dropped by clear() so that only
        // the typed value is counted.
        form->setText1("5");
        clear();
        form->setText1(c.typed);
        EXPECT_EQ(form->shifter().settings().DeviceId, c.id);
        EXPECT_EQ(form->text1(), c.shown);
        Events expected;
        for (int i = 0; i < c.tabs; ++i) {
            expected.insert(expected.end(), kFocusNext.begin(), kFocusNext.end());
        }
        EXPECT_EQ(keys.events, expected);
    }
    form->setText1("5");
    clear();
    form->setText1("5"); // no change, no rule
    EXPECT_TRUE(keys.events.empty());
}

// Walks the option controls in one sequence, so each step depends on the state left by the one
// before. The rules checked are that LFS forces press and hold and clears the neutral key once,
// and that auto-centre clears it and also locks it.
TEST_F(Form2Test, OptionClicksFollowTheSettingsAndTheirInterlocks) {
    start();
    auto checked = [&](const char* n) { return control(n).checked; };
    form->click(ControlId::Check4);
    EXPECT_TRUE(form->shifter().settings().NeutralKey);
    form->click(ControlId::Option2);
    EXPECT_TRUE(control("Option2").selected);
    EXPECT_FALSE(control("Option1").selected);
    form->click(ControlId::Check2); // LFS on: hold, neutral key off
    EXPECT_TRUE(checked("Check2"));
    EXPECT_TRUE(control("Option1").selected);
    EXPECT_FALSE(checked("Check4"));
    // LFS is still on here, yet Check4 can be switched on again: LFS clears the neutral key at the
    // moment it is clicked but does not lock it. This also gives the auto-centre click below
    // something to clear.
    form->click(ControlId::Check4);
    form->click(ControlId::Check3); // auto-centre on: neutral key off and greyed out
    EXPECT_FALSE(checked("Check4"));
    EXPECT_FALSE(control("Check4").enabled);
    form->click(ControlId::Check4); // a disabled control takes no click
    EXPECT_FALSE(form->shifter().settings().NeutralKey);
    // Leaving auto-centre gives Check4 back to the user but does not restore its earlier value, so
    // it is enabled and still unchecked.
    form->click(ControlId::Check3);
    EXPECT_TRUE(control("Check4").enabled);
    EXPECT_FALSE(checked("Check4"));
    form->click(ControlId::Check5);
    EXPECT_TRUE(control("Label_G(7)").visible);
    EXPECT_TRUE(control("OptionG(7)").visible);
    // Reverse on turns the bounds of zone 7 positive again: X 50535 to 55535 and Y 55535 to 60535.
    // Divided by 20 this is left 2526.75, top 2776.75 and 250 each way.
    expectBox(control("Label_G(7)"), 2526.75f, 2776.75f, 250, 250);
    form->click(ControlId::Check5);
    EXPECT_FALSE(control("Label_G(7)").visible);
    EXPECT_FALSE(control("OptionG(7)").visible);
    EXPECT_FALSE(controlFromName("Check9"));
    EXPECT_FALSE(form->click(ControlId::Label1)); // a label takes no click
    EXPECT_TRUE(dialogs.records.empty());
}

TEST_F(Form2Test, HelpButtonsShowTheirTexts) {
    start();
    struct Case {
        const char* button;
        std::string text;
    };
    const Case cases[] = {
        {"Command4", "LFS receives a kind of input function other than normal DirectX games, so "
                     "if you're going to play LFS, check this option.\r由于LFS所接收的输入函数和"
                     "普通DirectX游戏不同，如果准备玩LFS，勾上此选项。"},
        {"Command6", "If you want to send a virtual key pressing while stick is in natural gear, "
                     "check this option. (for further info, see menu help)\r欲在空档时输入虚拟按"
                     "键，勾上此选项。（详情请看菜单帮助）"},
        {"Command7", "If you want to use reverse gear, check this option. (for further info, see "
                     "menu help)\r若使用倒档，勾上此选项。（详情请看菜单帮助）"},
        {"Command5", "If you're using a normal joystick which will returen to center after your "
                     "hand releases, check this option.\r如果用的是普通摇杆，放手后会自动回中，"
                     "构上这个选项"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        clear();
        form->click(*controlFromName(c.button));
        // Must be an ASSERT: the next lines index records[0], which does not exist if the button
        // showed no box.
        ASSERT_EQ(dialogs.records.size(), 1u);
        EXPECT_EQ(dialogs.records[0].text, c.text);
        EXPECT_EQ(dialogs.records[0].buttons, MessageButtons::Ok);
    }
}

TEST_F(Form2Test, LayoutMenusAndTabOrder) {
    start();
    expectBox(control("Frame1"), 120, 120, 3276, 3276);
    expectBox(control("Text1"), 7440, 240, 255, 270);
    expectBox(control("Check3"), 120, 1920, 4095, 255);
    EXPECT_EQ(control("Check3").parent, "Frame4");
    expectBox(control("OptionG(7)"), 2280, 600, 615, 255);
    EXPECT_EQ(control("OptionG(7)").parent, "Frame2");
    EXPECT_EQ(control("Check1").kind, ControlKind::ToggleButton);
    EXPECT_EQ(control("Labelx").foreground, (Rgb{0, 255, 0}));
    EXPECT_EQ(control("Label_G(2)").background, (Rgb{0, 0, 192}));

    // Pairs sort by their first member, so putting the tab index first yields the tab order
    // whatever order controls() uses. A negative index marks a control outside the tab order and
    // is left out.
    std::vector<std::pair<int, std::string>> tabs;
    std::vector<std::string> frame1;
    for (const ControlView& c : form->controls()) {
        if (c.tabIndex >= 0) {
            tabs.emplace_back(c.tabIndex, c.name);
        }
        // The order of controls() is kept here, unlike for the tabs, because within a frame it is
        // the stacking order.
        if (c.parent == "Frame1") {
            frame1.push_back(c.name);
        }
    }
    std::sort(tabs.begin(), tabs.end());
    std::vector<std::string> order;
    for (auto& t : tabs) {
        order.push_back(t.second);
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "Text1",      "Option1",    "Option2",    "Check3",     "Command5",
                         "Check2",     "Command4",   "Check4",     "Command6",   "Check5",
                         "Command7",   "Check1",     "OptionG(6)", "OptionG(5)", "OptionG(4)",
                         "OptionG(3)", "OptionG(2)", "OptionG(1)", "OptionG(0)", "Command3",
                         "OptionG(7)"}));
    // Bottom of the stack first: the marker is drawn over every zone.
    EXPECT_EQ(frame1.front(), "Label_G(0)");
    EXPECT_EQ(frame1.back(), "Labelx");

    std::vector<std::string> flat;
    // A std::function and not a plain lambda, since the body has to call itself by name. The depth
    // of a menu item becomes two blanks of indent per level, so one flat list checks names,
    // captions, order and nesting together.
    std::function<void(const std::vector<MenuItem>&, const std::string&)> walk =
        [&](const std::vector<MenuItem>& items, const std::string& indent) {
            for (const MenuItem& m : items) {
                flat.push_back(indent + m.name + " " + shownMenuCaption(m.caption));
                walk(m.children, indent + "  ");
            }
        };
    walk(Form2::menuBar(), "");
    EXPECT_EQ(flat, (std::vector<std::string>{
                        "MenuOptFile File&Option/文件与设置",
                        "  MenuFile Profile/配置文件",
                        "    MenuOpen Open/打开...",
                        "    MenuSave Save/保存...",
                        "  MenuKey Key/按键",
                        "    MenuOpenKey Open/打开...",
                        "    MenuDash1 -",
                        "    MenuReload Reload/重载 key.cfg",
                        "  MenuDash -",
                        "  MenuReset Reset all/重置所有选项",
                        "MenuCreateFile Generate File/生成文件",
                        "  MenuCrtDefault default.cfg",
                        "  MenuCrtKey key.cfg",
                        "  MenuCrtHelp help.html",
                        "MenuUt Utlities/工具",
                        "  MenuNotepad Notepad/记事本",
                        "  MenuAppFolder AppFolder/程序目录",
                        "  MenuVClist Virtual Code List",
                        "  MenuSClist Scan Code List",
                        "MenuOutput Output/输出",
                        "  MenuOutputKeys Keys/按键",
                        "  MenuOutputButtons Shifter buttons/换挡器按钮",
                        "  MenuOutputBoth Keys and shifter buttons/按键和换挡器按钮",
                        "MenuHelp Help/帮助",
                        "  Menu111 111",
                        "  Menu222 222",
                        "  MenuMore ....(more)",
                        "  MenuDash2 -",
                        "  MenuAbout About",
                        "  MenuAboutCN 关于",
                    }));
}

TEST_F(Form2Test, ZoneMapAfterResetAll) {
    start();
    // The neutral zone spans the full travel of 65535 in X (3276.75 on the map) and Y 30000 to
    // 35535, which is 1500 down and 276.75 high.
    expectBox(control("Label_G(0)"), 0, 1500, 3276.75f, 276.75f);
    expectBox(control("Label_G(3)"), 500, 0, 2276.75f, 250);
    EXPECT_FALSE(control("Label_G(7)").visible);
    EXPECT_FALSE(control("OptionG(7)").visible);
}

TEST_F(Form2Test, EveryZoneThatCanBeDrawnIsPlacedWhateverComesBefore) {
    start();
    // One negative bound among positive ones makes zone 2 impossible to draw. It is hidden, and
    // the loop over the zones has to go on to 3 and 7 instead of stopping there.
    zone(2).XMIN = -1;
    // The order of the members is XMAX, XMIN, YMAX, YMIN. Here X 20000 to 40000 gives left 1000
    // and width 1000, and Y 0 to 10000 gives top 0 and height 500.
    zone(3) = Zone{40000, 20000, 10000, 0};
    // Writing to a zone directly does not redraw the map; switching reverse on does, and the
    // checks below rely on that refresh.
    form->shifter().setReverseGear(true);
    EXPECT_FALSE(control("Label_G(2)").visible);
    expectBox(control("Label_G(3)"), 1000, 0, 1000, 500);
    EXPECT_TRUE(control("Label_G(7)").visible);
    EXPECT_TRUE(control("OptionG(7)").visible);
}

// Zone editing has its own window heights, 7200 when on and 5000 when off, both different from the
// 6540 at start-up. The gear options can be clicked only while editing is on.
TEST_F(Form2Test, EditingOnAndOff) {
    start();
    form->click(ControlId::OptionG3); // disabled while editing is off
    EXPECT_TRUE(dialogs.records.empty());
    form->click(ControlId::Check1);
    EXPECT_EQ(form->windowHeight(), 7200);
    EXPECT_EQ(control("Label3").caption, "Please select a gear...\r请选择一个档位……");
    EXPECT_EQ(dialogs.messageTexts(),
              (std::vector<std::string>{"Press and hold button 1 to drag GEZ"}));
    EXPECT_TRUE(control("OptionG(3)").enabled);
    clear();
    form->click(ControlId::OptionG3);
    EXPECT_EQ(dialogs.messageTexts(),
              (std::vector<std::string>{
                  "Press and hold joystick button 2 to draw effect zone of gear  3 ..."}));
    EXPECT_EQ(control("Label3").caption, "Resize Gear 3 zone.\r\n重定义 3档区域。");
    EXPECT_EQ(form->selectedGear(), 3);
    // A click on a hidden option must leave the earlier selection alone, so gear 3 stays selected.
    form->click(ControlId::OptionG7); // hidden while reverse is off
    EXPECT_EQ(form->selectedGear(), 3);

    form->click(ControlId::Check1);
    EXPECT_EQ(form->windowHeight(), 5000);
    EXPECT_EQ(control("Label3").caption, "Modifying disabled.\r调整已关闭");
    EXPECT_FALSE(control("OptionG(3)").enabled);
    // Switching editing off greys the options but keeps the selected one; it is the next switching
    // on that clears the selection. A selection of 0 therefore stands both for "none" and for the
    // neutral zone.
    EXPECT_TRUE(control("OptionG(3)").selected);
    form->click(ControlId::Check1);
    EXPECT_FALSE(control("OptionG(3)").selected);
    EXPECT_EQ(form->selectedGear(), 0);
}

TEST_F(Form2Test, RedrawShrinksTheSelectedZoneAroundItsCentre) {
    start();
    form->click(ControlId::Check1);
    form->click(ControlId::Command3); // nothing selected: the neutral zone
    // The new zone is the centre plus and minus 25 on each axis. For the neutral zone X gives
    // (65535 + 0) / 2 and Y gives (35535 + 30000) / 2, both 32767.5, which round to 32768 and so
    // to 32793 and 32743.
    EXPECT_EQ(zone(0), (Zone{32793, 32743, 32793, 32743}));
    form->click(ControlId::OptionG3);
    form->click(ControlId::Command3);
    // 32767.5 goes to 32768, the even neighbour.
    EXPECT_EQ(zone(3), (Zone{32793, 32743, 2525, 2475}));
    expectBox(control("Label_G(3)"), 1637.15f, 123.75f, 2.5f, 2.5f);
}

TEST_F(Form2Test, DragCaptureAndGrow) {
    start();
    form->click(ControlId::Check1);
    clear();
    // A tick with the buttons up inside a zone only measures it. Zone 3 spans X 10000 to 55535 and
    // Y 0 to 5000, so the halves are 22767.5 and 2500. The drag in the next tick uses these stored
    // halves, so this tick has to come first.
    tick(30000, 2000);
    EXPECT_EQ(form->dragHalfWidth(), 22768); // 22767.5 goes to even
    EXPECT_EQ(form->dragHalfHeight(), 2500);
    tick(30000, 3000, kButton1);
    // Button 1 centres the zone on the stick: 30000 plus and minus 22768, and 3000 plus and minus
    // 2500. The rounded half makes the zone one unit wider, 45536 instead of 45535, hence 2276.8
    // on the map. No gear is selected: the drag acts on the zone under the stick.
    EXPECT_EQ(zone(3), (Zone{52768, 7232, 5500, 500}));
    expectBox(control("Label_G(3)"), 361.6f, 25, 2276.8f, 250);
    EXPECT_EQ(control("Label2").caption, "Cursor is in zone  3\r光标落在 3档区内");

    // Y 20000 lies between zone 3, which now ends at 5500, and the neutral zone, which begins at
    // 30000.
    tick(32767, 20000);
    EXPECT_EQ(control("Label2").caption, "Cursor is out of any zone.\r光标不在效果区内");
    tick(32767, 32767);
    EXPECT_EQ(control("Label2").caption, "Cursor is in zone  0\r光标落在 0档区内");

    form->click(ControlId::OptionG5);
    // Button 2 works on the selected gear, not on the zone under the stick. The stick's position
    // becomes the inner corner (XMIN 40000, YMAX 10000), while the outer bounds lie at the ends of
    // the travel, 65535 and 0.
    tick(40000, 10000, kButton2);
    EXPECT_EQ(zone(5), (Zone{65535, 40000, 10000, 0}));
    EXPECT_TRUE(keys.events.empty()); // no gear keys while editing
    const ShiftLatch& latch = form->shifter().latch;
    // The latch still has its start-up values although the stick passed through zones 3 and 0:
    // ticks while editing do not advance the shift state, so leaving the editor cannot begin with
    // a half-finished shift.
    EXPECT_EQ(latch.InsideZone, kFalse);
    EXPECT_EQ(latch.FromNeutral, kTrue);

    form->click(ControlId::Check1);
    form->click(ControlId::Check1);
    EXPECT_EQ(form->dragHalfWidth(), 32768); // survives, from the neutral zone
}

TEST_F(Form2Test, DragTakesTheFirstZoneUnderTheStick) {
    start();
    form->click(ControlId::Check5);
    form->click(ControlId::Check1);
    // The point lies on the edge of zone 7 (X 50535 to 55535, Y up to 60535) and also belongs to
    // zone 4. The lower number wins for the caption and the drag alike, and zone 7 must stay where
    // it was.
    tick(52000, 60535);
    tick(52000, 60535, kButton1);
    EXPECT_EQ(control("Label2").caption, "Cursor is in zone  4\r光标落在 4档区内");
    // Centred on the stick it would pass the right end of the travel: it stops there.
    EXPECT_EQ(zone(4), (Zone{65535, 65535 - 2 * 22768, 60535 + 2500, 60535 - 2500}));
    EXPECT_EQ(zone(7), (Zone{55535, 50535, 60535, 55535}));
}

// Bounds can hold any 32-bit number, so sums and differences of them may not fit in 32 bits. Each
// step below picks values where plain 32-bit arithmetic would wrap.
TEST_F(Form2Test, BoundsFarOutsideTheStickRangeAreClamped) {
    constexpr std::int32_t kMax = 2147483647;
    constexpr std::int32_t kMin = -kMax - 1;
    start();
    form->click(ControlId::Check1);
    zone(1) = Zone{kMax, 0, kMax, 0};
    form->click(ControlId::OptionG1);
    form->click(ControlId::Command3); // centre 1073741824 (half to even), then plus and minus 25
    EXPECT_EQ(zone(1), (Zone{1073741849, 1073741799, 1073741849, 1073741799}));
    // The centre is kMax - 5. Adding 25 would overflow, so the upper bound stops at kMax, while
    // the lower one is still kMax - 5 - 25 = kMax - 30; the zone ends up 30 wide instead of 50.
    zone(1) = Zone{kMax, kMax - 10, kMax, kMax - 10};
    form->click(ControlId::Command3);
    EXPECT_EQ(zone(1), (Zone{kMax, kMax - 30, kMax, kMax - 30}));

    zone(2) = Zone{kMax, 0, kMax, 0}; // measured while button 1 is up...
    tick(1000, 1000);
    EXPECT_EQ(form->dragHalfWidth(), 1073741824);
    tick(2147483647, 1000, kButton1); // ...then dragged: it cannot leave the stick's travel
    // A zone wider than the travel cannot be pushed back inside it, so both ends are held and it
    // fills the range from 0 to 65535.
    EXPECT_EQ(zone(2), (Zone{65535, 0, 65535, 0}));

    // The width is kMin - kMax = -4294967295. Wrapped to 32 bits it would be 1, a positive width,
    // which is what the check for a negative one rules out.
    zone(0) = Zone{kMin, kMax, 100, 0}; // an inverted zone draws with a negative width
    form->menu(CommandId::MenuOpen);    // cancelled: the map is refreshed all the same
    EXPECT_LT(control("Label_G(0)").width, 0);
}

TEST_F(Form2Test, HiddenReverseSelectionIsNotGrown) {
    start();
    form->click(ControlId::Check5);
    form->click(ControlId::Check1);
    form->click(ControlId::OptionG7);
    form->click(ControlId::Check5); // reverse off: zone 7 switched off, "R" hidden but selected
    // Taken after reverse is off, so it holds the negative bounds. Growing the zone would mix in
    // positive stick positions and leave signs that no longer agree, which the map refresh reports
    // in a box; hence the check that no box appears.
    const Zone off = zone(7);
    EXPECT_EQ(form->selectedGear(), 7);
    clear();
    tick(30000, 40000, kButton2);
    tick(32767, 32767);
    EXPECT_EQ(zone(7), off);
    EXPECT_TRUE(dialogs.records.empty());
}

TEST_F(Form2Test, ResetAllCommand) {
    start();
    form->click(ControlId::Check1);
    form->click(ControlId::OptionG2);
    // LFS is switched on so that a refused reset can be told from one that ran: the option must
    // survive the No and be cleared by the Yes.
    form->click(ControlId::Check2);
    clear();
    form->menu(CommandId::MenuReset); // Enter: No
    ASSERT_EQ(dialogs.records.size(), 1u);
    EXPECT_EQ(dialogs.records[0].text,
              "All interface option and keys will be reset to default, are you sure?\r"
              "(default.cfg and key.cfg won't be modified) \r\r"
              "所有界面选项和按键都将被重置，是否确定？\r"
              "（此操作不会影响default.cfg 和 key.cfg）");
    EXPECT_EQ(dialogs.records[0].defaultButton, A::No);
    EXPECT_TRUE(form->shifter().settings().LfsMode);

    dialogs.answers.push_back(A::Yes);
    form->menu(CommandId::MenuReset);
    EXPECT_FALSE(form->shifter().settings().LfsMode);
    EXPECT_EQ(form->shifter().keys.VirtualKeyTable[0], 0x30); // the reset table, not key.cfg
    // The reset covers options, keys and zones but not the state of the editor: editing stays on
    // and gear 2 stays selected.
    EXPECT_TRUE(form->zoneEditing());
    EXPECT_EQ(form->selectedGear(), 2);
}

TEST_F(Form2Test, FileCommands) {
    // RGEAR=1 makes the bounds of zone 7 positive and X7MIN=-5 then makes one of them negative, so
    // the zone is neither on nor off.
    files.files["/app/bad.cfg"] = "RGEAR=1\r\nX7MIN=-5\r\n";
    start();
    clear();
    form->menu(CommandId::MenuOpen); // cancelled: nothing read, the map is still refreshed
    // The one record is the file dialog itself. messageTexts() lists message boxes only, so the
    // checks further down that use it do not count file dialogs.
    EXPECT_EQ(dialogs.records.size(), 1u);
    EXPECT_EQ(dialogs.records[0].kind, DialogRecord::Kind::Open);
    EXPECT_EQ(dialogs.records[0].filter, "(*.cfg)|*.cfg|(*.*)|*.*");

    // clear() empties the records but leaves queued paths alone, so the path may be queued before
    // it.
    dialogs.paths.push_back("/app/bad.cfg");
    clear();
    form->menu(CommandId::MenuOpen);
    const std::string invalid =
        "R GEZ is invalid, please check the last loaded .cfg.\r\rR档GEZ数据有误，请检查最后次载入"
        "的.cfg文件。";
    // The closing message, then the refresh after it finds zone 7 of mixed signs.
    EXPECT_EQ(dialogs.messageTexts(),
              (std::vector<std::string>{"Interface options updated.\r界面选项已更新。", invalid}));
    clear();
    form->menu(CommandId::MenuOpen); // cancelled again: the refresh still reports zone 7
    EXPECT_EQ(dialogs.messageTexts(), (std::vector<std::string>{invalid}));

    clear();
    form->menu(CommandId::MenuReload);
    ASSERT_EQ(dialogs.messageTexts().size(), 1u);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with". The text after the heading is left unchecked.
    EXPECT_EQ(dialogs.messageTexts()[0].rfind("Keys updated/按键已更新:", 0), 0u);
    clear();
    form->menu(CommandId::MenuOpenKey); // cancelled: nothing
    EXPECT_EQ(dialogs.messageTexts().size(), 0u);
    files.files.erase("/app/key.cfg");
    clear();
    form->menu(CommandId::MenuReload); // missing: said so
    EXPECT_EQ(
        dialogs.messageTexts(),
        (std::vector<std::string>{"key.cfg was not found: /app/key.cfg. Nothing was "
                                  "changed; Generate File/生成文件 makes one.\r未找到 "
                                  "key.cfg：/app/key.cfg，未做任何更改；可用“生成文件”生成。"}));
    EXPECT_FALSE(commandFromName("MenuFile")); // a submenu is no command
}

// The model says which commands ask for a file (trelvane-cli gives those a PATH): exactly
// the ones that open a file dialog, whatever the boxes before it are answered.
TEST_F(Form2Test, TheCommandsThatSayTheyOpenAFileDialogAreTheOnesThatDo) {
    for (const A answer : {A::Yes, A::No}) {
        for (std::size_t i = 0; i < kCommandCount; ++i) {
            const auto id = static_cast<CommandId>(i);
            SCOPED_TRACE(std::string(nameOf(id)) +
                         (answer == A::Yes ? ", boxes answered Yes" : ""));
            // A new form for each pair of command and answer, because commands such as the reset
            // or a load change the state that the next one would start from.
            start();
            clear();
            dialogs.answers.assign(4, answer);
            form->menu(id);
            bool fileDialog = false;
            for (const DialogRecord& r : dialogs.records) {
                fileDialog = fileDialog || r.kind != DialogRecord::Kind::Message;
            }
            // The expected value does not depend on the answer, so no command may hide its file
            // dialog behind a Yes.
            EXPECT_EQ(opensFileDialog(id), fileDialog);
        }
    }
}

// A profile saved with Save/保存... opens as it was saved: after Reset all, and over a state
// whose options differ (the interlocks of LFS and auto-centre must not undo what the file
// states in its other lines).
TEST_F(Form2Test, SavedProfileOpensAsItWasSaved) {
    using C = ControlId;
    struct Case {
        const char* name;
        std::vector<ControlId> clicks;
        // Needed for states that clicks cannot reach: with auto-centre on, Check4 is disabled, so
        // only a profile can bring auto-centre and N Gear together.
        const char* profileFirst = nullptr; // a profile opened before the clicks
    };
    // Most rows click an option back on after the interlock cleared it. With LFS and then Option2,
    // for example, the saved file holds LFS on and press then release; a load that let the LFS
    // line act last would come back with press and hold.
    const Case cases[] = {
        {"LFS, press then release", {C::Check2, C::Option2}},
        {"LFS, N Gear", {C::Check2, C::Check4}},
        {"auto-centre, press then release", {C::Check3, C::Option2}},
        {"auto-centre on and off, N Gear", {C::Check3, C::Check3, C::Check4}},
        {"LFS on and off, press then release, N Gear",
         {C::Check2, C::Option2, C::Check4, C::Check2}},
        {"LFS, auto-centre, press then release, R Gear",
         {C::Check2, C::Check3, C::Option2, C::Check5}},
        {"press then release, N Gear, R Gear", {C::Option2, C::Check4, C::Check5}},
        {"auto-centre with N Gear on from a profile", {}, "AUTOC=1\r\nNGEAR=1\r\n"},
        {"LFS, press then release, N Gear from a profile", {}, "LFSVK=1\r\nPRSHD=0\r\nNGEAR=1\r\n"},
        {"all options at their defaults", {}},
    };
    const std::vector<ControlId> optionControls = {C::Option1, C::Option2, C::Check2,
                                                   C::Check3,  C::Check4,  C::Check5};
    // Each option control as the window shows it: selected or checked, and enabled.
    const auto shown = [&] {
        // The state is built as text so that a failed comparison names the control that differs,
        // and so that enabled is compared along with the value.
        std::string out;
        for (const ControlId id : optionControls) {
            const ControlState st = form->controlState(id);
            out += std::string(nameOf(id)) + (st.selected || st.checked ? " on" : " off") +
                   (st.enabled ? " " : " disabled ");
        }
        return out;
    };
    const auto settingsText = [](const ShifterSettings& s) {
        return std::string("DeviceId=") + std::to_string(s.DeviceId) +
               " PressAndHold=" + std::to_string(s.PressMode == PressMode::PressAndHold) +
               " AutoCentre=" + std::to_string(s.AutoCentre) +
               " LfsMode=" + std::to_string(s.LfsMode) +
               " NeutralKey=" + std::to_string(s.NeutralKey) +
               " NeutralKeyEnabled=" + std::to_string(s.NeutralKeyEnabled) +
               " ReverseGear=" + std::to_string(s.ReverseGear);
    };
    // What the profile is opened over: Reset all, or a state with other options on.
    const std::pair<const char*, std::vector<ControlId>> before[] = {
        {"after Reset all", {}},
        {"over LFS, auto-centre and R Gear", {C::Check2, C::Check3, C::Check5}},
        {"over press then release and N Gear", {C::Option2, C::Check4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        if (c.profileFirst != nullptr) {
            files.files["/app/first.cfg"] = c.profileFirst;
            dialogs.paths.push_back("/app/first.cfg");
            form->menu(CommandId::MenuOpen);
        }
        for (const ControlId id : c.clicks) {
            form->click(id);
        }
        // The reset puts the device id back to 0, so an id of 3 after loading can only have come
        // from the saved file.
        form->setText1("3");
        const std::string wantSettings = settingsText(form->shifter().settings());
        const std::string wantShown = shown();
        const ZoneTable wantZones = form->shifter().zones;
        dialogs.paths.push_back("/app/saved.cfg");
        form->menu(CommandId::MenuSave);

        // Every round begins with a reset, so the state it opens over is known and does not depend
        // on what the previous round loaded. The saved file is written once and read in all three.
        for (const auto& [overName, clicks] : before) {
            SCOPED_TRACE(overName);
            // The reset question defaults to No; without this answer the old state would stay in
            // place and the comparison would pass even if the load did nothing.
            dialogs.answers.push_back(A::Yes);
            form->menu(CommandId::MenuReset);
            for (const ControlId id : clicks) {
                form->click(id);
            }
            dialogs.paths.push_back("/app/saved.cfg");
            form->menu(CommandId::MenuOpen);
            EXPECT_EQ(settingsText(form->shifter().settings()), wantSettings);
            EXPECT_EQ(shown(), wantShown);
            EXPECT_EQ(form->shifter().zones, wantZones);
            EXPECT_EQ(form->text1(), "3");
        }
    }
}

// Where a profile is silent about an option, the interlocks of the lines it does hold still
// act; where it states a value, that value stands.
TEST_F(Form2Test, ProfileLinesFireTheirInterlocksWhereTheFileIsSilent) {
    using C = ControlId;
    struct Case {
        const char* profile;
        std::vector<ControlId> before;
        PressMode pressMode;
        bool neutralKey, neutralKeyEnabled;
    };
    // The first column is the whole profile, the second the clicks made before it is opened. With
    // LFSVK=1 alone, press then release and N Gear are both undone. With PRSHD=0 ahead of LFSVK=1
    // the stated mode stands, although the LFS line comes later. With NGEAR=1 and AUTOC=1 the
    // neutral key is on yet disabled: a stated value beats the clearing, but not the lock.
    const Case cases[] = {
        {"LFSVK=1\r\n", {C::Option2, C::Check4}, PressMode::PressAndHold, false, true},
        {"AUTOC=1\r\n", {C::Option2, C::Check4}, PressMode::PressThenRelease, false, false},
        {"AUTOC=0\r\n", {C::Check3}, PressMode::PressAndHold, false, true},
        {"LFSVK=1\r\nNGEAR=0\r\n", {C::Option2, C::Check4}, PressMode::PressAndHold, false, true},
        {"PRSHD=0\r\nLFSVK=1\r\n", {C::Check4}, PressMode::PressThenRelease, false, true},
        {"NGEAR=1\r\nAUTOC=1\r\n", {}, PressMode::PressAndHold, true, false},
        // The last line that states an option decides it.
        {"PRSHD=0\r\nLFSVK=1\r\nPRSHD=1\r\n", {}, PressMode::PressAndHold, false, true},
        {"NGEAR=1\r\nLFSVK=1\r\nNGEAR=0\r\nLFSVK=0\r\n", {}, PressMode::PressAndHold, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        start();
        for (const ControlId id : c.before) {
            form->click(id);
        }
        files.files["/app/p.cfg"] = c.profile;
        dialogs.paths.push_back("/app/p.cfg");
        form->menu(CommandId::MenuOpen);
        const ShifterSettings& s = form->shifter().settings();
        EXPECT_EQ(s.PressMode, c.pressMode);
        EXPECT_EQ(s.NeutralKey, c.neutralKey);
        EXPECT_EQ(s.NeutralKeyEnabled, c.neutralKeyEnabled);
    }
}

TEST_F(Form2Test, AboutAndHelpTopics) {
    start();
    struct Case {
        const char* menu;
        const char* startsWith;
    };
    const Case cases[] = {
        {"MenuAbout", "Trelvane beta1\r\r"},
        {"MenuAboutCN", "Trelvane beta1\r\r问题"},
        {"Menu111", "Press and hold:"},
        {"Menu222", "Normal Joystick? ( Auto Center ):"},
        {"MenuMore", "A gear key is sent"},
        {"MenuSClist", "Scan Code List (for DirectX games, DXGG keys)\r扫描码表"},
        {"MenuVClist", "Virtual Code List (for LFS, LFSG keys)\r虚拟键码表"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        clear();
        form->menu(*commandFromName(c.menu));
        ASSERT_EQ(dialogs.records.size(), 1u);
        EXPECT_EQ(dialogs.records[0].text.rfind(c.startsWith, 0), 0u);
        EXPECT_EQ(dialogs.records[0].buttons, MessageButtons::Ok);
    }
    clear();
    form->menu(CommandId::MenuAbout);
    const std::string about = dialogs.records[0].text;
    // The last 11 characters are the line break and the ten characters of the final line, so this
    // also checks that nothing follows it.
    EXPECT_EQ(about.substr(about.size() - 11), "\r2008.11.25");
    clear();
    form->menu(CommandId::MenuSClist);
    const std::string scan = dialogs.records[0].text;
    // The lists give codes in the &H notation that key.cfg takes, so an entry can be carried over
    // as it stands.
    EXPECT_NE(scan.find("0=&H0B"), std::string::npos);
    EXPECT_NE(scan.find("F12=&H58"), std::string::npos);
    EXPECT_NE(scan.find("Num0=&H52"), std::string::npos);
    clear();
    form->menu(CommandId::MenuVClist);
    const std::string vk = dialogs.records[0].text;
    EXPECT_NE(vk.find("A=&H41"), std::string::npos);
    EXPECT_NE(vk.find("F1=&H70"), std::string::npos);
    EXPECT_NE(vk.find("Num9=&H69"), std::string::npos);
}

TEST_F(Form2Test, DesktopCommands) {
    start();
    form->menu(CommandId::MenuAppFolder);
    form->menu(CommandId::MenuNotepad);
    form->menu(CommandId::MenuCrtHelp);
    // A single Notepad command opens both .cfg files, default.cfg first. The help command writes
    // help.html before opening it, which the next check confirms.
    EXPECT_EQ(desktop.opened,
              (std::vector<std::string>{"folder /app", "editor /app/default.cfg",
                                        "editor /app/key.cfg", "document /app/help.html"}));
    EXPECT_NE(files.files["/app/help.html"].find("<title>Trelvane help"), std::string::npos);

    files.files.clear();
    desktop.opened.clear();
    // With the files gone and help.html unwritable, each command must show one message and open
    // nothing; in particular the viewer must not be started on a help file that was not written.
    files.unwritable.insert("/app/help.html");
    clear();
    form->menu(CommandId::MenuNotepad);
    form->menu(CommandId::MenuCrtHelp);
    EXPECT_TRUE(desktop.opened.empty());
    const std::vector<std::string> texts = dialogs.messageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].rfind("help.html could not be written: /app/help.html\r", 0), 0u);
}

TEST_F(Form2Test, TicksDriveTheReadoutAndMarker) {
    start();
    EXPECT_EQ(control("Label1").caption, "Label1");
    // Editing is off here, so button 2 only appears in the readout and draws no zone.
    tick(1234, 0, kButton2);
    EXPECT_EQ(control("Label1").caption, "X:  1234\rY:  0\rButton 2 / 按钮2");
    // The marker is 200 wide and centred on the stick: 1234 / 20 - 100 = -38.3, placed at the
    // whole number -38. At Y 0 half of it lies above the frame, so negative positions are normal.
    expectBox(control("Labelx"), -38, -100, 200, 200);
}

// A dialog backend that tries to run a tick while its box is open, as a toolkit's
// nested event loop would.
class ReentrantDialogs final : public Dialogs {
public:
    MessageAnswer messageBox(const std::string&, MessageButtons, MessageAnswer d) override {
        if (form != nullptr) {
            form->timerTick();
        }
        return d;
    }
    std::string openFile(const std::string&) override { return {}; }
    std::string saveFile(const std::string&, const std::string&) override { return {}; }
    // Stays null until the form has loaded, so boxes shown during loading run no tick. Not owned;
    // the form must outlive every box that uses it.
    Form2* form = nullptr;
};

TEST_F(Form2Test, NoTickRunsWhileADialogIsOpen) {
    // Declared before the form that is given it, so it is destroyed after that form. A second form
    // is needed because the fixture's own one uses the recording dialogs.
    ReentrantDialogs reentrant;
    start();
    Form2 other(Form2Services{stick, keys, keys, reentrant, files, desktop, "/app"});
    other.load();
    reentrant.form = &other;
    // One stick position is queued as a probe: any tick that got through would take it, and the
    // script would be empty after the help box closes.
    stick.push(30000, 2000);
    other.click(ControlId::Command4);
    EXPECT_EQ(stick.script.size(), 1u); // the tick did not read the stick
}

TEST_F(Form2Test, ClosingReleasesTheKeysHeldDown) {
    start();
    // A complete shift: neutral, the gap between zones, then gear 3. In press and hold mode the
    // key of gear 3 stays down as long as the stick is in the zone.
    tick(32767, 32767);
    tick(32767, 20000);
    tick(30000, 2000);
    // Drops the key press so that only what close() sends is compared. Without the release, the
    // key would stay down for other programs after the window is gone.
    keys.events.clear();
    form->close();
    EXPECT_EQ(keys.events, (Events{E::scanUp(8)}));
}

} // namespace
} // namespace trelvane
