// The main window as designed: control names, kinds, places, captions, colours and tab
// order; the menu bar and its commands.
#include "ui/Controls.h"
#include "ui/Ids.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace trelvane {

namespace {

// Holds the main window's design as constant tables and answers questions about it. Control names
// and layout rows are found by the number of a ControlId, menu commands by that of a CommandId, so
// the order of the tables is part of their meaning. The lookups from name to id search the same
// tables and turn the position found back into an id. formMenuBar builds the menu tree from the
// command names, and statusAreaTop works out from the controls' present places where the design
// area ends.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBrightGreen{0, 255, 0};

// The position of a name is the number of its ControlId: "Frame1" is 0 and "Label_G(0)" is 1. The
// compile-time check further down covers kLayout and not this table, so a new control must be put
// at the same position in both by hand.
constexpr std::array<std::string_view, kControlCount> kControlNames = {
    "Frame1",     "Label_G(0)", "Label_G(1)", "Label_G(2)", "Label_G(3)", "Label_G(4)",
    "Label_G(5)", "Label_G(6)", "Label_G(7)", "Labelx",     "Label3",     "Label1",
    "Label8",     "Label7",     "Text1",      "Frame4",     "Option1",    "Label4",
    "Option2",    "Label5",     "Check3",     "Label6",     "Check2",     "Check4",
    "Check5",     "Command4",   "Command6",   "Command7",   "Command5",   "Check1",
    "Frame2",     "OptionG(0)", "OptionG(1)", "OptionG(2)", "OptionG(3)", "OptionG(4)",
    "OptionG(5)", "OptionG(6)", "OptionG(7)", "Command3",   "Label2",
};

// The flag defaults to false, so a command that needs no file is listed by its name alone.
struct CommandDesign {
    std::string_view name;
    bool opensFileDialog = false; // asks the user for a file before it acts
};

// Stands in the order of CommandId, since nameOf and opensFileDialog index it directly. A command
// added to the enumeration needs its entry at the same position, or the ones after it answer with
// their neighbour's name and flag.
constexpr std::array<CommandDesign, kCommandCount> kCommands = {{
    {"MenuOpen", true}, {"MenuSave", true}, {"MenuOpenKey", true}, {"MenuReload"},
    {"MenuReset"},      {"MenuCrtDefault"}, {"MenuCrtKey"},        {"MenuCrtHelp"},
    {"MenuNotepad"},    {"MenuAppFolder"},  {"MenuVClist"},        {"MenuSClist"},
    {"Menu111"},        {"Menu222"},        {"MenuMore"},          {"MenuAbout"},
    {"MenuAboutCN"},    {"MenuOutputKeys"}, {"MenuOutputButtons"}, {"MenuOutputBoth"},
}};

using K = ControlKind;
using A = ViewArea;
using C = ControlId;

// The values go to the members of ControlLayout by position, so a change to the order of that
// struct must be carried into this helper, control, zoneLabel and the rows written out in kLayout.
// A label gets -1 as its tab number, which marks it as having no place in the tab order.
constexpr ControlLayout label(C id, std::optional<C> parent, std::string_view caption, float left,
                              float top, float width, float height, A area = A::Static) {
    return {id,           K::Label,     parent, caption, left, top, width, height,
            std::nullopt, std::nullopt, false,  false,   true, -1,  area};
}

// Unlike label, it takes the kind and the tab number from the caller. Frames pass -1 for the tab
// number, as they take no place in the order themselves.
constexpr ControlLayout control(C id, K kind, std::optional<C> parent, std::string_view caption,
                                float left, float top, float width, float height, int tab,
                                A area = A::Static) {
    return {id,           kind,         parent, caption, left, top, width, height,
            std::nullopt, std::nullopt, false,  false,   true, tab, area};
}

// Sets place and size to zero: the table supplies just the caption and the background of a zone
// label, and its parent is the gate's frame, Frame1.
constexpr ControlLayout zoneLabel(C id, std::string_view caption, Rgb background) {
    return {id,   K::Label, C::Frame1, caption,      0, 0, 0, 0, std::nullopt, background, false,
            true, true,     -1,        A::ZoneLabels};
}

// Fixes parent, height and area for all eight buttons, so that they differ just in caption, place,
// width and tab number.
constexpr ControlLayout selector(C id, std::string_view caption, float left, float top, float width,
                                 int tab) {
    return control(id, K::OptionButton, C::Frame2, caption, left, top, width, 255, tab,
                   A::Selector);
}

// One row for each control, in the order of ControlId. A child's place counts from its parent's
// corner: Option1 at 120 inside Frame4 at 3600 lies at 3720 in the window. The tab numbers run
// from 0 to 20, each used once, so a new control in the middle of the order means renumbering
// those after it.
constexpr std::array<ControlLayout, kControlCount> kLayout = {{
    {C::Frame1, K::Frame, std::nullopt, "", 120, 120, 3276, 3276, std::nullopt, kBlack, false,
     false, false, -1, A::Static},
    zoneLabel(C::Label_G0, "C/NZ", {128, 128, 128}),
    zoneLabel(C::Label_G1, "1", {128, 128, 128}),
    zoneLabel(C::Label_G2, "2", {0, 0, 192}),
    zoneLabel(C::Label_G3, "3", {0, 128, 128}),
    zoneLabel(C::Label_G4, "4", {0, 128, 0}),
    zoneLabel(C::Label_G5, "5", {128, 128, 0}),
    zoneLabel(C::Label_G6, "6", {128, 0, 0}),
    zoneLabel(C::Label_G7, "R", {128, 0, 128}),
    {C::Labelx, K::Label, C::Frame1, "x", 0, 0, 200, 200, kBrightGreen, std::nullopt, true, true,
     true, -1, A::Marker},
    {C::Label3, K::Label, std::nullopt, "Label3", 120, 3480, 3255, 615, kBrightGreen, kBlack, false,
     false, true, -1, A::Status},
    label(C::Label1, std::nullopt, "Label1", 3600, 120, 2175, 615, A::Readout),
    label(C::Label8, std::nullopt, "Device ID:", 6240, 120, 1095, 255),
    label(C::Label7, std::nullopt, "设备 ID：", 6240, 360, 1095, 255),
    control(C::Text1, K::TextBox, std::nullopt, "2", 7440, 240, 255, 270, 0, A::Options),
    control(C::Frame4, K::Frame, std::nullopt, "Mode/模式", 3600, 840, 4815, 2775, -1),
    control(C::Option1, K::OptionButton, C::Frame4, "Press and hold", 120, 240, 1695, 255, 1,
            A::Options),
    label(C::Label4, C::Frame4, "按住不放", 360, 600, 1695, 255),
    control(C::Option2, K::OptionButton, C::Frame4, "Press then release", 120, 960, 2055, 375, 2,
            A::Options),
    label(C::Label5, C::Frame4, "按后释放", 360, 1440, 1695, 255),
    control(C::Check3, K::CheckBox, C::Frame4, "Normal Joystick? ( Auto Center )", 120, 1920, 4095,
            255, 3, A::Options),
    label(C::Label6, C::Frame4, "普通摇杆？（自动回中）", 360, 2280, 3255, 255),
    control(C::Check2, K::CheckBox, C::Frame4, "LFS", 2640, 240, 1455, 255, 5, A::Options),
    control(C::Check4, K::CheckBox, C::Frame4, "N Gear/空档", 2640, 720, 1335, 255, 7, A::Options),
    control(C::Check5, K::CheckBox, C::Frame4, "R Gear/倒档", 2640, 1200, 1335, 255, 9, A::Options),
    control(C::Command4, K::PushButton, C::Frame4, "<-- ?", 3960, 240, 735, 255, 6),
    control(C::Command6, K::PushButton, C::Frame4, "<-- ?", 3960, 720, 735, 255, 8),
    control(C::Command7, K::PushButton, C::Frame4, "<-- ?", 3960, 1200, 735, 255, 10),
    control(C::Command5, K::PushButton, C::Frame4, "<-- ?", 3960, 2280, 735, 255, 4),
    control(C::Check1, K::ToggleButton, std::nullopt, "Modify Zones/调整区域", 3600, 3720, 4815,
            375, 11, A::Options),
    control(C::Frame2, K::Frame, std::nullopt, "Resize Effect Zone/重设效果区", 120, 4200, 3015,
            2055, -1),
    // The selector is laid out like the gate: 1, 3, 5 on top, neutral and R in the middle,
    // 2, 4, 6 below. Its tab order runs from "6" down to "0", then Redraw, then "R".
    selector(C::OptionG0, "0", 960, 600, 1335, 18),
    selector(C::OptionG1, "1", 120, 360, 855, 17),
    selector(C::OptionG2, "2", 120, 840, 855, 16),
    selector(C::OptionG3, "3", 960, 360, 855, 15),
    selector(C::OptionG4, "4", 960, 840, 855, 14),
    selector(C::OptionG5, "5", 1800, 360, 855, 13),
    selector(C::OptionG6, "6", 1800, 840, 855, 12),
    selector(C::OptionG7, "R", 2280, 600, 615, 20),
    control(C::Command3, K::PushButton, C::Frame2, "Redraw/重画", 120, 1200, 2055, 495, 19),
    label(C::Label2, std::nullopt, "Label2", 3240, 4320, 2895, 375, A::Status),
}};

// Compares each row's id with its position. A repeated id fails as well, since it can match one
// position at most.
constexpr bool layoutInIdOrder() {
    for (std::size_t i = 0; i < kLayout.size(); ++i) {
        if (indexOf(kLayout[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(layoutInIdOrder(), "the layout table is indexed by ControlId");

} // namespace

// The span views a constant table that lives as long as the program, so callers may keep it. Row i
// describes the control whose id has the number i.
std::span<const ControlLayout, kControlCount> formLayout() {
    return kLayout;
}

// Builds the tree at the first call and returns the same object from then on, so references into
// it stay valid. Each item takes its name from nameOf, which keeps the names in the menu and in
// kCommands alike.
const std::vector<MenuItem>& formMenuBar() {
    const auto leaf = [](CommandId id, const char* caption) {
        return MenuItem{std::string(nameOf(id)), caption, {}, id};
    };
    // Differs from leaf in the last member, which it sets to true. The three output modes are made
    // this way.
    const auto choice = [](CommandId id, const char* caption) {
        return MenuItem{std::string(nameOf(id)), caption, {}, id, true};
    };
    const auto separator = [](const char* name) { return MenuItem{name, "-", {}, std::nullopt}; };
    const auto menu = [](const char* name, const char* caption, std::vector<MenuItem> items) {
        return MenuItem{name, caption, std::move(items), std::nullopt};
    };
    using C = CommandId;
    // C stands for CommandId inside this function and hides the file's alias for ControlId. All
    // twenty commands of kCommands appear once; menus and separators carry no command.
    static const std::vector<MenuItem> bar = {
        menu("MenuOptFile", "File&&Option/文件与设置",
             {
                 menu("MenuFile", "Profile/配置文件",
                      {leaf(C::MenuOpen, "Open/打开..."), leaf(C::MenuSave, "Save/保存...")}),
                 menu("MenuKey", "Key/按键",
                      {leaf(C::MenuOpenKey, "Open/打开..."), separator("MenuDash1"),
                       leaf(C::MenuReload, "Reload/重载 key.cfg")}),
                 separator("MenuDash"),
                 leaf(C::MenuReset, "Reset all/重置所有选项"),
             }),
        menu("MenuCreateFile", "Generate File/生成文件",
             {leaf(C::MenuCrtDefault, "default.cfg"), leaf(C::MenuCrtKey, "key.cfg"),
              leaf(C::MenuCrtHelp, "help.html")}),
        menu("MenuUt", "Utlities/工具",
             {leaf(C::MenuNotepad, "Notepad/记事本"), leaf(C::MenuAppFolder, "AppFolder/程序目录"),
              leaf(C::MenuVClist, "Virtual Code List"), leaf(C::MenuSClist, "Scan Code List")}),
        menu("MenuOutput", "Output/输出",
             {choice(C::MenuOutputKeys, "Keys/按键"),
              choice(C::MenuOutputButtons, "Shifter buttons/换挡器按钮"),
              choice(C::MenuOutputBoth, "Keys and shifter buttons/按键和换挡器按钮")}),
        menu("MenuHelp", "Help/帮助",
             {leaf(C::Menu111, "111"), leaf(C::Menu222, "222"), leaf(C::MenuMore, "....(more)"),
              separator("MenuDash2"), leaf(C::MenuAbout, "About"), leaf(C::MenuAboutCN, "关于")}),
    };
    return bar;
}

// Starts from the window's edge, moves up for a control that is barely visible, then down past
// those shown whole. The result may therefore lie below designClient. Without any control it is
// designClient itself.
float statusAreaTop(float designClient, std::span<const ControlState> topLevel) {
    // The design area ends at the window's edge, or above a control the edge would cut
    // through its upper part, but not above a control it cuts through its lower part.
    float top = designClient;
    // The lowest bottom among the controls that are shown whole.
    float keptBottom = 0;
    for (const ControlState& c : topLevel) {
        if (!c.visible || c.top >= designClient) {
            continue;
        }
        const float bottom = c.top + c.height;
        // A control that ends above the edge, or shows at least half its height, is kept whole.
        // With the edge at 4000, a control at 3720 with height 375 shows 280, and twice that
        // exceeds 375, so it is kept and its bottom, 4095, counts.
        if (bottom <= designClient || 2 * (designClient - c.top) >= c.height) {
            keptBottom = std::max(keptBottom, bottom);
        } else {
            top = std::min(top, c.top);
        }
    }
    // Kept controls win over the ones that were to lie below. With the table's own places and an
    // edge at 5000, Frame2 shows 800 of 2055 and pulls the top up to 4200, but Label2 ends at 4695
    // and brings it back down there.
    top = std::max(top, keptBottom);
    // A control shown whole may reach past the top of one that was to lie below: that one is
    // shown whole too, and so on down.
    for (bool moved = true; moved;) {
        moved = false;
        for (const ControlState& c : topLevel) {
            // A control that just touches the top is not cut, hence the strict comparisons. They
            // also let the loop end: each move takes the top further down to some control's
            // bottom, where that control no longer matches. In the example above, 4695 still cuts
            // Frame2, so the top moves on to 6255.
            if (c.visible && c.top < top && top < c.top + c.height) {
                top = c.top + c.height;
                moved = true;
            }
        }
    }
    return top;
}

// Gives 0 to 7 for a zone label or a selector button and -1 for any other control. It relies on
// both groups having consecutive ids: Label_G3 is number 4 and Label_G0 number 1, which gives 3.
// An id inserted inside a group would shift the results.
int arrayIndexOf(ControlId id) {
    const int i = static_cast<int>(id);
    if (i >= static_cast<int>(ControlId::Label_G0) && i <= static_cast<int>(ControlId::Label_G7)) {
        return i - static_cast<int>(ControlId::Label_G0);
    }
    if (i >= static_cast<int>(ControlId::OptionG0) && i <= static_cast<int>(ControlId::OptionG7)) {
        return i - static_cast<int>(ControlId::OptionG0);
    }
    return -1;
}

// The view points into a literal and stays valid. The index is not checked, so the id must be a
// real control and not a count or a cast from unchecked input.
std::string_view nameOf(ControlId id) {
    return kControlNames[indexOf(id)];
}

std::string_view nameOf(CommandId id) {
    return kCommands[indexOf(id)].name;
}

bool opensFileDialog(CommandId id) {
    return kCommands[indexOf(id)].opensFileDialog;
}

// Needs the exact spelling of the table, including case and brackets: "Label_G(3)" is found,
// "Label_G3" is not. An unknown name gives nullopt, which the caller has to test for.
std::optional<ControlId> controlFromName(std::string_view name) {
    for (std::size_t i = 0; i < kControlNames.size(); ++i) {
        if (kControlNames[i] == name) {
            return static_cast<ControlId>(i);
        }
    }
    return std::nullopt;
}

// The position found becomes the id, the reverse of nameOf, so both directions agree as long as
// they share the one table.
std::optional<CommandId> commandFromName(std::string_view name) {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        if (kCommands[i].name == name) {
            return static_cast<CommandId>(i);
        }
    }
    return std::nullopt;
}

} // namespace trelvane
