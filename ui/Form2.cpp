#include "ui/Form2.h"

#include "engine/NumberReading.h"
#include "files/gen_file.h"
#include "files/public.h"

#include <string>

namespace trelvane {

namespace {

const char* const kDisplayName = "Trelvane beta1";

const char* const kNoDefaultProfileMessage =
    "default.cfg not found, do you want to generate one? (program can be run without "
    "default.cfg)\r\r未找到default.cfg，是否现在生成？（无default.cfg程序也可运行）";
const char* const kNoKeyFileMessage = "key.cfg not found, do you want to generate one?";

const char* const kLfsHelp =
    "LFS receives a kind of input function other than normal DirectX games, so if you're going "
    "to play LFS, check this option.\r"
    "由于LFS所接收的输入函数和普通DirectX游戏不同，如果准备玩LFS，勾上此选项。";
const char* const kNeutralHelp =
    "If you want to send a virtual key pressing while stick is in natural gear, check this "
    "option. (for further info, see menu help)\r"
    "欲在空档时输入虚拟按键，勾上此选项。（详情请看菜单帮助）";
const char* const kReverseHelp =
    "If you want to use reverse gear, check this option. (for further info, see menu help)\r"
    "若使用倒档，勾上此选项。（详情请看菜单帮助）";
const char* const kAutoCentreHelp =
    "If you're using a normal joystick which will returen to center after your hand releases, "
    "check this option.\r"
    "如果用的是普通摇杆，放手后会自动回中，构上这个选项";

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBrightGreen{0, 255, 0};

// Selector buttons and zone labels: caption, place and colour by zone index.
struct SelectorLayout {
    const char* caption;
    float left, top, width;
};
constexpr SelectorLayout kSelector[kZoneCount] = {
    {"0", 960, 600, 1335}, {"1", 120, 360, 855},  {"2", 120, 840, 855},  {"3", 960, 360, 855},
    {"4", 960, 840, 855},  {"5", 1800, 360, 855}, {"6", 1800, 840, 855}, {"R", 2280, 600, 615},
};
// Tab positions of the selector: "6" down to "0" after Check1, then "Redraw", then "R".
constexpr int kSelectorTab[kZoneCount] = {18, 17, 16, 15, 14, 13, 12, 20};

struct ZoneLabelLook {
    const char* caption;
    Rgb background;
};
constexpr ZoneLabelLook kZoneLook[kZoneCount] = {
    {"C/NZ", {128, 128, 128}}, {"1", {128, 128, 128}}, {"2", {0, 0, 192}}, {"3", {0, 128, 128}},
    {"4", {0, 128, 0}},        {"5", {128, 128, 0}},   {"6", {128, 0, 0}}, {"R", {128, 0, 128}},
};

std::string indexed(const char* name, int index) {
    return std::string(name) + "(" + std::to_string(index) + ")";
}

ControlView make(const char* name, ControlKind kind, const char* parent, std::string caption,
                 float left, float top, float width, float height, int tabIndex = -1) {
    ControlView c;
    c.name = name;
    c.kind = kind;
    c.parent = parent;
    c.caption = std::move(caption);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.tabIndex = tabIndex;
    return c;
}

} // namespace

std::string shownMenuCaption(const std::string& stored) {
    std::string out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        out.push_back(stored[i]);
        if (stored[i] == '&' && i + 1 < stored.size() && stored[i + 1] == '&') {
            ++i;
        }
    }
    return out;
}

MessageAnswer Form2::ModalDialogs::messageBox(const std::string& text, MessageButtons buttons,
                                              MessageAnswer defaultButton) {
    const Open open(m_depth);
    return m_backend.messageBox(text, buttons, defaultButton);
}

void Form2::ModalDialogs::setOpenDialogFolder(const std::string& folder) {
    m_backend.setOpenDialogFolder(folder);
}

std::string Form2::ModalDialogs::openFile(const std::string& filter) {
    const Open open(m_depth);
    return m_backend.openFile(filter);
}

std::string Form2::ModalDialogs::saveFile(const std::string& filter) {
    const Open open(m_depth);
    return m_backend.saveFile(filter);
}

Form2::Form2(const Form2Services& services)
    : m_services(services), m_dialogs(services.dialogs), m_shifter(*this),
      m_output(m_shifter.settings(), services.keys, services.waiter),
      m_tick(m_shifter, services.stick, m_output), m_settings{m_shifter, m_dialogs, services.files,
                                                              services.appFolder} {}

MessageAnswer Form2::message(const std::string& text, MessageButtons buttons,
                             MessageAnswer defaultButton) {
    return m_dialogs.messageBox(text, buttons, defaultButton);
}

void Form2::showMessage(const std::string& text) {
    message(text);
}

void Form2::load() {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    m_caption = kDisplayName;
    m_label2.clear();
    m_label3.clear();
    m_dialogs.setOpenDialogFolder(m_services.appFolder);
    m_shifter.latch = ShiftLatch{kFalse, kTrue};
    m_shifter.resetAll();
    const bool profileFound = loadFromAppFolder(m_settings, SettingsFileKind::Profile, true);
    refreshZoneMap();
    if (!profileFound) {
        if (message(kNoDefaultProfileMessage, MessageButtons::YesNo, MessageAnswer::Yes) ==
            MessageAnswer::Yes) {
            generateDefaultProfile(m_settings);
        }
    }
    if (!loadFromAppFolder(m_settings, SettingsFileKind::KeyFile, true)) {
        message(kNoKeyFileMessage);
        generateKeyFile(m_settings);
    }
}

void Form2::timerTick() {
    // A modal dialog waits for the user inside the handler that opened it; ticks wait too.
    if (m_dialogs.isOpen()) {
        return;
    }
    m_tick.tick();
    m_ticked = true;
}

void Form2::close() {
    m_output.releaseHeldKeys();
}

void Form2::setText1(const std::string& text) {
    if (text == m_text1) {
        return;
    }
    m_text1 = text;
    runDeviceIdRule();
}

void Form2::runDeviceIdRule() {
    // A number beyond the 16-bit range is refused: the id in use stays and the field
    // is rewritten to show it.
    if (auto id = toInt16(readNumber(m_text1))) {
        m_shifter.setDeviceId(*id);
    }
    setText1(std::to_string(m_shifter.settings().DeviceId));
    // Tab, so that the focus leaves the field.
    m_services.keys.keybdEvent(9, 0, keyevent::ExtendedKey, 0);
    m_services.keys.keybdEvent(9, 0, keyevent::ExtendedKey | keyevent::KeyUp, 0);
}

bool Form2::click(std::string_view name) {
    const ShifterSettings& s = m_shifter.settings();
    if (name == "Option1") {
        m_shifter.setPressMode(PressMode::PressAndHold);
    } else if (name == "Option2") {
        m_shifter.setPressMode(PressMode::PressThenRelease);
    } else if (name == "Check1") {
        switchZoneEditing(!m_editing);
    } else if (name == "Check2") {
        m_shifter.setLfsMode(!s.LfsMode);
    } else if (name == "Check3") {
        m_shifter.setAutoCentre(!s.AutoCentre);
    } else if (name == "Check4") {
        if (s.NeutralKeyEnabled) {
            m_shifter.setNeutralKey(!s.NeutralKey);
        }
    } else if (name == "Check5") {
        m_shifter.setReverseGear(!s.ReverseGear);
    } else if (name == "Command3") {
        redrawSelectedZone();
    } else if (name == "Command4") {
        message(kLfsHelp);
    } else if (name == "Command5") {
        message(kAutoCentreHelp);
    } else if (name == "Command6") {
        message(kNeutralHelp);
    } else if (name == "Command7") {
        message(kReverseHelp);
    } else {
        for (int i = 0; i < kZoneCount; ++i) {
            if (name == indexed("OptionG", i)) {
                const bool visible = i != kReverseZone || m_reverseSelectorVisible;
                if (m_selectorEnabled && visible) {
                    selectZone(i);
                }
                return true;
            }
        }
        return false;
    }
    return true;
}

std::vector<ControlView> Form2::controls() const {
    using K = ControlKind;
    const ShifterSettings& s = m_shifter.settings();
    std::vector<ControlView> out;
    out.reserve(48);

    ControlView frame1 = make("Frame1", K::Frame, "", "", 120, 120, 3276, 3276);
    frame1.background = kBlack;
    frame1.bordered = false;
    out.push_back(frame1);
    for (int i = 0; i < kZoneCount; ++i) {
        const ZoneLabel& z = m_zoneLabels[static_cast<std::size_t>(i)];
        ControlView c =
            make("", K::Label, "Frame1", kZoneLook[i].caption, z.left, z.top, z.width, z.height);
        c.name = indexed("Label_G", i);
        c.visible = z.visible;
        c.background = kZoneLook[i].background;
        c.centred = true;
        out.push_back(c);
    }
    ControlView marker =
        make("Labelx", K::Label, "Frame1", "x", static_cast<float>(m_tick.markerLeft()),
             static_cast<float>(m_tick.markerTop()), 200, 200);
    marker.foreground = kBrightGreen;
    marker.transparent = true;
    marker.centred = true;
    out.push_back(marker);

    ControlView label3 = make("Label3", K::Label, "", m_label3, 120, 3480, 3255, 615);
    label3.background = kBlack;
    label3.foreground = kBrightGreen;
    out.push_back(label3);
    out.push_back(
        make("Label1", K::Label, "", m_ticked ? m_tick.readout() : "Label1", 3600, 120, 2175, 615));
    out.push_back(make("Label8", K::Label, "", "Device ID:", 6240, 120, 1095, 255));
    out.push_back(make("Label7", K::Label, "", "设备 ID：", 6240, 360, 1095, 255));
    out.push_back(make("Text1", K::TextBox, "", m_text1, 7440, 240, 255, 270, 0));

    out.push_back(make("Frame4", K::Frame, "", "Mode/模式", 3600, 840, 4815, 2775));
    ControlView option1 =
        make("Option1", K::OptionButton, "Frame4", "Press and hold", 120, 240, 1695, 255, 1);
    option1.selected = s.PressMode == PressMode::PressAndHold;
    out.push_back(option1);
    out.push_back(make("Label4", K::Label, "Frame4", "按住不放", 360, 600, 1695, 255));
    ControlView option2 =
        make("Option2", K::OptionButton, "Frame4", "Press then release", 120, 960, 2055, 375, 2);
    option2.selected = s.PressMode == PressMode::PressThenRelease;
    out.push_back(option2);
    out.push_back(make("Label5", K::Label, "Frame4", "按后释放", 360, 1440, 1695, 255));
    ControlView check3 = make("Check3", K::CheckBox, "Frame4", "Normal Joystick? ( Auto Center )",
                              120, 1920, 4095, 255, 3);
    check3.checked = s.AutoCentre;
    out.push_back(check3);
    out.push_back(
        make("Label6", K::Label, "Frame4", "普通摇杆？（自动回中）", 360, 2280, 3255, 255));
    ControlView check2 = make("Check2", K::CheckBox, "Frame4", "LFS", 2640, 240, 1455, 255, 5);
    check2.checked = s.LfsMode;
    out.push_back(check2);
    ControlView check4 =
        make("Check4", K::CheckBox, "Frame4", "N Gear/空档", 2640, 720, 1335, 255, 7);
    check4.checked = s.NeutralKey;
    check4.enabled = s.NeutralKeyEnabled;
    out.push_back(check4);
    ControlView check5 =
        make("Check5", K::CheckBox, "Frame4", "R Gear/倒档", 2640, 1200, 1335, 255, 9);
    check5.checked = s.ReverseGear;
    out.push_back(check5);
    out.push_back(make("Command4", K::PushButton, "Frame4", "<-- ?", 3960, 240, 735, 255, 6));
    out.push_back(make("Command6", K::PushButton, "Frame4", "<-- ?", 3960, 720, 735, 255, 8));
    out.push_back(make("Command7", K::PushButton, "Frame4", "<-- ?", 3960, 1200, 735, 255, 10));
    out.push_back(make("Command5", K::PushButton, "Frame4", "<-- ?", 3960, 2280, 735, 255, 4));

    ControlView check1 =
        make("Check1", K::ToggleButton, "", "Modify Zones/调整区域", 3600, 3720, 4815, 375, 11);
    check1.checked = m_editing;
    out.push_back(check1);

    out.push_back(
        make("Frame2", K::Frame, "", "Resize Effect Zone/重设效果区", 120, 4200, 3015, 2055));
    for (int i = 0; i < kZoneCount; ++i) {
        const SelectorLayout& l = kSelector[i];
        ControlView c = make("", K::OptionButton, "Frame2", l.caption, l.left, l.top, l.width, 255,
                             kSelectorTab[i]);
        c.name = indexed("OptionG", i);
        c.enabled = m_selectorEnabled;
        c.selected = m_selectorSelected[static_cast<std::size_t>(i)];
        c.visible = i != kReverseZone || m_reverseSelectorVisible;
        out.push_back(c);
    }
    out.push_back(
        make("Command3", K::PushButton, "Frame2", "Redraw/重画", 120, 1200, 2055, 495, 19));
    out.push_back(make("Label2", K::Label, "", m_label2, 3240, 4320, 2895, 375));
    return out;
}

const std::vector<MenuItem>& Form2::menuBar() {
    static const std::vector<MenuItem> bar = {
        {"MenuOptFile",
         "File&&Option/文件与设置",
         {
             {"MenuFile",
              "Profile/配置文件",
              {{"MenuOpen", "Open/打开...", {}}, {"MenuSave", "Save/保存...", {}}}},
             {"MenuKey",
              "Key/按键",
              {{"MenuOpenKey", "Open/打开...", {}},
               {"MenuDash1", "-", {}},
               {"MenuReload", "Reload/重载 key.cfg", {}}}},
             {"MenuDash", "-", {}},
             {"MenuReset", "Reset all/重置所有选项", {}},
         }},
        {"MenuCreateFile",
         "Generate File/生成文件",
         {{"MenuCrtDefault", "default.cfg", {}},
          {"MenuCrtKey", "key.cfg", {}},
          {"MenuCrtHelp", "help.html", {}}}},
        {"MenuUt",
         "Utlities/工具",
         {{"MenuNotepad", "Notepad/记事本", {}},
          {"MenuAppFolder", "AppFolder/程序目录", {}},
          {"MenuVClist", "Virtual Code List", {}},
          {"MenuSClist", "Scan Code List", {}}}},
        {"MenuHelp",
         "Help/帮助",
         {{"Menu111", "111", {}},
          {"Menu222", "222", {}},
          {"MenuMore", "....(more)", {}},
          {"MenuDash2", "-", {}},
          {"MenuAbout", "About", {}},
          {"MenuAboutCN", "关于", {}}}},
    };
    return bar;
}

} // namespace trelvane
