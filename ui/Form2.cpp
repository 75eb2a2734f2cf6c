#include "ui/Form2.h"

#include "engine/NumberReading.h"
#include "files/gen_file.h"
#include "files/public.h"
#include "ui/KeyOutputTexts.h"

#include <string>

namespace trelvane {

namespace {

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

// Zone captions of the map, by zone index.
constexpr std::string_view kZoneCaption[kZoneCount] = {"C/NZ", "1", "2", "3", "4", "5", "6", "R"};

} // namespace

MessageAnswer Form2::ModalDialogs::messageBox(const std::string& text, MessageButtons buttons,
                                              MessageAnswer defaultButton) {
    m_form.beforeModal();
    const Open open(m_depth);
    return m_backend.messageBox(text, buttons, defaultButton);
}

void Form2::ModalDialogs::setOpenDialogFolder(const std::string& folder) {
    m_backend.setOpenDialogFolder(folder);
}

std::string Form2::ModalDialogs::openFile(const std::string& filter) {
    m_form.beforeModal();
    const Open open(m_depth);
    return m_backend.openFile(filter);
}

std::string Form2::ModalDialogs::saveFile(const std::string& filter,
                                          const std::string& defaultExtension) {
    m_form.beforeModal();
    const Open open(m_depth);
    return m_backend.saveFile(filter, defaultExtension);
}

Form2::Form2(const Form2Services& services)
    : m_services(services), m_dialogs(services.dialogs, *this), m_shifter(*this),
      m_output(m_shifter.settings(), services.keys, services.waiter, services.keyRequests),
      m_tick(m_shifter, services.stick, m_output), m_settings{m_shifter, m_dialogs, services.files,
                                                              services.appFolder} {
    m_outputChoice = outputChoice();
    m_output.setListener(this);
    m_output.setShifterDevice(services.shifterDevice);
}

Form2::~Form2() {
    close();
}

MessageAnswer Form2::message(const std::string& text, MessageButtons buttons,
                             MessageAnswer defaultButton) {
    return m_dialogs.messageBox(text, buttons, defaultButton);
}

void Form2::showMessage(const std::string& text) {
    // With a 1 ms timer the editing ticks would reopen the invalid-zone box the moment it
    // is closed, and the user could not get out: an editing tick shows it once, and again
    // only after zone 7 or the reverse option changed.
    if (m_inEditingTick && text == kInvalidReverseZoneMessage) {
        const Zone& zone7 = m_shifter.zones[kReverseZone];
        const bool reverse = m_shifter.settings().ReverseGear;
        if (m_editInvalidShown && zone7 == m_editInvalidZone && reverse == m_editInvalidReverse) {
            return;
        }
        m_editInvalidShown = true;
        m_editInvalidZone = zone7;
        m_editInvalidReverse = reverse;
    }
    message(text);
}

Form2::OutputChoice Form2::outputChoice() const {
    const ShifterSettings& s = m_shifter.settings();
    return {s.LfsMode, s.PressMode, m_shifter.keys, s.Output};
}

void Form2::settleKeyOutput() {
    m_tick.releaseKeysOfOptionsOff();
    const OutputChoice now = outputChoice();
    const OutputChoice& was = m_outputChoice;
    if (now.lfsMode == was.lfsMode && now.pressMode == was.pressMode &&
        now.keys.ScanKeyTable == was.keys.ScanKeyTable &&
        now.keys.VirtualKeyTable == was.keys.VirtualKeyTable && now.output == was.output) {
        return;
    }
    const bool deviceChanged = sendsButtons(now.output) != sendsButtons(was.output);
    m_outputChoice = now;
    // The next neutral would release the new codes, not the ones pressed: release those now.
    // The gear the stick still holds goes down again at the next tick, on the new output.
    m_output.releaseHeldKeys();
    if (deviceChanged) {
        m_output.useShifterDevice(sendsButtons(now.output));
    }
}

bool Form2::menuChecked(CommandId id) const {
    const OutputKind output = m_shifter.settings().Output;
    switch (id) {
    case CommandId::MenuOutputKeys:
        return output == OutputKind::Keys;
    case CommandId::MenuOutputButtons:
        return output == OutputKind::Buttons;
    case CommandId::MenuOutputBoth:
        return output == OutputKind::Both;
    default:
        return false;
    }
}

void Form2::shifterDeviceTrouble(const DeviceTrouble& trouble) {
    const StatusLine now =
        trouble.kind == DeviceTrouble::Kind::None
            ? StatusLine{}
            : StatusLine{shifterDeviceTroubleLine(trouble), shifterDeviceTroubleText(trouble)};
    if (!(now == m_deviceNotice)) {
        m_deviceNotice = now;
        touch(ViewArea::Notices);
    }
}

void Form2::beforeModal() {
    settleKeyOutput();
    m_output.releaseHeldKeys();
}

void Form2::systemKeyLeftOut(const KeyboardInput& input) {
    m_systemKeyNotice = {systemKeyLeftOutLine(input), systemKeyLeftOutText(input)};
    touch(ViewArea::Notices);
}

void Form2::keysBlocked(bool blocked) {
    m_keysBlocked = blocked;
    touch(ViewArea::Notices);
}

void Form2::setBackendNotice(const std::string& line, const std::string& details) {
    const StatusLine now{line, details};
    if (!(now == m_backendNotice)) {
        m_backendNotice = now;
        touch(ViewArea::Notices);
    }
}

void Form2::reportKeyOutputTrouble(const std::string& line, const std::string& details) {
    const StatusLine now{line, details};
    if (!(now == m_troubleNotice)) {
        m_troubleNotice = now;
        touch(ViewArea::Notices);
    }
}

void Form2::refreshSticks() {
    StickReader& reader = m_services.stick;
    if (!reader.canListSticks()) {
        return;
    }
    m_stickChangesSeen = reader.deviceChanges();
    std::vector<StickInfo> now = reader.connectedSticks();
    if (now != m_sticks) {
        m_sticks = std::move(now);
        touch(ViewArea::Notices);
    }
}

StatusLine Form2::stickStatusLine() const {
    const std::int16_t id = m_shifter.settings().DeviceId;
    if (!m_services.stick.canListSticks()) {
        if (!m_tick.stickLost()) {
            return {};
        }
        return {stickCannotBeReadText(id), {}};
    }
    for (const StickInfo& s : m_sticks) {
        if (s.deviceId == id) {
            return m_tick.stickLost()
                       ? StatusLine{stickCannotBeReadText(id, s.name), stickListText(id, m_sticks)}
                       : StatusLine{stickNameText(id, s.name), stickListText(id, m_sticks)};
        }
    }
    return {noStickText(id, m_sticks), stickListText(id, m_sticks)};
}

std::vector<StatusLine> Form2::statusLines() const {
    std::vector<StatusLine> out;
    for (StatusLine line :
         {stickStatusLine(), m_backendNotice, m_troubleNotice, m_deviceNotice, m_systemKeyNotice}) {
        if (!line.text.empty()) {
            out.push_back(std::move(line));
        }
    }
    if (m_keysBlocked) {
        out.push_back({keysBlockedLine(), keysBlockedText()});
    }
    return out;
}

void Form2::showStatusDetails(std::size_t index) {
    if (m_closed) {
        return;
    }
    const std::vector<StatusLine> lines = statusLines();
    if (index < lines.size() && !lines[index].details.empty()) {
        message(lines[index].details);
    }
    settleKeyOutput();
}

ViewRevisions Form2::revisions() const {
    ViewRevisions r = m_revisions;
    r.count[static_cast<std::size_t>(ViewArea::Marker)] += m_tick.markerRevision();
    r.count[static_cast<std::size_t>(ViewArea::Readout)] += m_tick.readoutRevision();
    r.count[static_cast<std::size_t>(ViewArea::Options)] += m_shifter.settingsRevision();
    r.count[static_cast<std::size_t>(ViewArea::Notices)] += m_tick.stickRevision();
    return r;
}

void Form2::setLabel2(std::string text) {
    if (text != m_label2) {
        m_label2 = std::move(text);
        touch(ViewArea::Status);
    }
}

void Form2::setLabel3(std::string text) {
    if (text != m_label3) {
        m_label3 = std::move(text);
        touch(ViewArea::Status);
    }
}

void Form2::load() {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    m_caption = kDisplayName;
    touch(ViewArea::Window);
    setLabel2("");
    setLabel3("");
    m_dialogs.setOpenDialogFolder(m_services.appFolder);
    m_shifter.latch = kStartLatch;
    refreshSticks();
    m_shifter.resetAll();
    const bool profileFound = loadFromAppFolder(m_settings, SettingsFileKind::Profile, true);
    refreshZoneMap();
    // The window may be closed while a start-up box is open: the rest of the sequence,
    // which could write files, does not run then.
    if (!profileFound) {
        if (message(kNoDefaultProfileMessage, MessageButtons::YesNo, MessageAnswer::Yes) ==
                MessageAnswer::Yes &&
            !m_closed) {
            generateDefaultProfile(m_settings);
        }
    }
    if (m_closed) {
        return;
    }
    if (!loadFromAppFolder(m_settings, SettingsFileKind::KeyFile, true)) {
        message(kNoKeyFileMessage);
        if (m_closed) {
            return;
        }
        generateKeyFile(m_settings);
    }
    settleKeyOutput();
}

void Form2::timerTick() {
    // A modal dialog waits for the user inside the handler that opened it; ticks wait too.
    if (m_closed || m_dialogs.isOpen()) {
        return;
    }
    if (!m_ticked) {
        m_ticked = true; // Label1 now shows the readout instead of its design caption
        touch(ViewArea::Readout);
    }
    // A stick plugged in or out: the stick's line is written again.
    if (m_services.stick.deviceChanges() != m_stickChangesSeen) {
        refreshSticks();
    }
    m_tick.tick();
}

void Form2::close() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_output.releaseHeldKeys();
    m_output.useShifterDevice(false);
}

void Form2::setText1(const std::string& text) {
    if (m_closed) {
        return;
    }
    setText1Now(text);
    settleKeyOutput();
}

void Form2::setText1Now(const std::string& text) {
    if (text == m_text1) {
        return;
    }
    m_text1 = text;
    touch(ViewArea::Options);
    runDeviceIdRule();
}

void Form2::runDeviceIdRule() {
    // A number beyond the 16-bit range is refused: the id in use stays and the field
    // is rewritten to show it.
    if (auto id = toInt16(readNumber(m_text1))) {
        if (*id != m_shifter.settings().DeviceId &&
            (m_tick.stickLost() || m_services.stick.canListSticks())) {
            touch(ViewArea::Notices); // the stick's line names the device id
        }
        m_shifter.setDeviceId(*id);
    }
    setText1Now(std::to_string(m_shifter.settings().DeviceId));
    // The focus leaves the field for the next control, by the toolkit: a synthesised Tab
    // would go to whatever program has the focus, at start-up before the window is shown.
    if (m_focusNext) {
        m_focusNext();
    }
}

bool Form2::click(ControlId id) {
    const ControlKind kind = layoutOf(id).kind;
    if (kind == ControlKind::Label || kind == ControlKind::Frame || kind == ControlKind::TextBox) {
        return false;
    }
    if (m_closed) {
        return true;
    }
    const ShifterSettings& s = m_shifter.settings();
    using C = ControlId;
    switch (id) {
    case C::Option1:
        m_shifter.setPressMode(PressMode::PressAndHold);
        break;
    case C::Option2:
        m_shifter.setPressMode(PressMode::PressThenRelease);
        break;
    case C::Check1:
        switchZoneEditing(!m_editing);
        break;
    case C::Check2:
        m_shifter.setLfsMode(!s.LfsMode);
        break;
    case C::Check3:
        m_shifter.setAutoCentre(!s.AutoCentre);
        break;
    case C::Check4:
        if (s.NeutralKeyEnabled) {
            m_shifter.setNeutralKey(!s.NeutralKey);
        }
        break;
    case C::Check5:
        m_shifter.setReverseGear(!s.ReverseGear);
        break;
    case C::Command3:
        redrawSelectedZone();
        break;
    case C::Command4:
        message(kLfsHelp);
        break;
    case C::Command5:
        message(kAutoCentreHelp);
        break;
    case C::Command6:
        message(kNeutralHelp);
        break;
    case C::Command7:
        message(kReverseHelp);
        break;
    default:
        if (const int i = arrayIndexOf(id); i >= 0) {
            const bool visible = i != kReverseZone || m_reverseSelectorVisible;
            if (m_selectorEnabled && visible) {
                selectZone(i);
            }
        }
        break;
    }
    settleKeyOutput();
    return true;
}

ControlState Form2::controlState(ControlId id) const {
    const ControlLayout& l = layoutOf(id);
    ControlState c;
    c.caption = l.caption;
    c.left = l.left;
    c.top = l.top;
    c.width = l.width;
    c.height = l.height;
    const ShifterSettings& s = m_shifter.settings();
    using C = ControlId;
    switch (id) {
    case C::Labelx:
        c.left = static_cast<float>(m_tick.markerLeft());
        c.top = static_cast<float>(m_tick.markerTop());
        break;
    case C::Label1:
        if (m_ticked) {
            c.caption = m_tick.readout();
        }
        break;
    case C::Label2:
        c.caption = m_label2;
        break;
    case C::Label3:
        c.caption = m_label3;
        break;
    case C::Text1:
        c.caption = m_text1;
        break;
    case C::Option1:
        c.selected = s.PressMode == PressMode::PressAndHold;
        break;
    case C::Option2:
        c.selected = s.PressMode == PressMode::PressThenRelease;
        break;
    case C::Check1:
        c.checked = m_editing;
        break;
    case C::Check2:
        c.checked = s.LfsMode;
        break;
    case C::Check3:
        c.checked = s.AutoCentre;
        break;
    case C::Check4:
        c.checked = s.NeutralKey;
        c.enabled = s.NeutralKeyEnabled;
        break;
    case C::Check5:
        c.checked = s.ReverseGear;
        break;
    default:
        if (const int i = arrayIndexOf(id); i >= 0) {
            const auto zi = static_cast<std::size_t>(i);
            if (l.kind == ControlKind::OptionButton) {
                c.enabled = m_selectorEnabled;
                c.selected = m_selectorSelected[zi];
                c.visible = i != kReverseZone || m_reverseSelectorVisible;
            } else {
                const ZoneLabel& z = m_zoneLabels[zi];
                c.left = z.left;
                c.top = z.top;
                c.width = z.width;
                c.height = z.height;
                c.visible = z.visible;
            }
        }
        break;
    }
    return c;
}

ZoneMapView Form2::zoneMapView() const {
    const ControlLayout& frame = layoutOf(ControlId::Frame1);
    const ControlLayout& marker = layoutOf(ControlId::Labelx);
    ZoneMapView v;
    v.width = frame.width;
    v.height = frame.height;
    v.background = frame.background.value_or(Rgb{});
    for (int i = 0; i < kZoneCount; ++i) {
        const auto zi = static_cast<std::size_t>(i);
        const ZoneLabel& z = m_zoneLabels[zi];
        ZoneRectView& r = v.zones[zi];
        r.left = z.left;
        r.top = z.top;
        r.width = z.width;
        r.height = z.height;
        r.visible = z.visible;
        r.background = layoutOf(zoneLabelId(i)).background.value_or(Rgb{});
        r.caption = kZoneCaption[i];
    }
    v.markerLeft = static_cast<float>(m_tick.markerLeft());
    v.markerTop = static_cast<float>(m_tick.markerTop());
    v.markerSize = marker.width;
    v.markerColour = marker.foreground.value_or(Rgb{});
    v.markerCaption = marker.caption;
    return v;
}

std::vector<ControlView> Form2::controls() const {
    std::vector<ControlView> out;
    out.reserve(kControlCount);
    for (const ControlLayout& l : formLayout()) {
        const ControlState st = controlState(l.id);
        ControlView c;
        c.name = nameOf(l.id);
        c.kind = l.kind;
        c.parent = l.parent ? std::string(nameOf(*l.parent)) : std::string();
        c.caption = st.caption;
        c.left = st.left;
        c.top = st.top;
        c.width = st.width;
        c.height = st.height;
        c.visible = st.visible;
        c.enabled = st.enabled;
        c.checked = st.checked;
        c.selected = st.selected;
        c.foreground = l.foreground;
        c.background = l.background;
        c.transparent = l.transparent;
        c.centred = l.centred;
        c.bordered = l.bordered;
        c.tabIndex = l.tabIndex;
        out.push_back(std::move(c));
    }
    return out;
}

const std::vector<MenuItem>& Form2::menuBar() {
    const auto leaf = [](CommandId id, const char* caption) {
        return MenuItem{std::string(nameOf(id)), caption, {}, id};
    };
    const auto choice = [](CommandId id, const char* caption) {
        return MenuItem{std::string(nameOf(id)), caption, {}, id, true};
    };
    const auto separator = [](const char* name) { return MenuItem{name, "-", {}, std::nullopt}; };
    const auto menu = [](const char* name, const char* caption, std::vector<MenuItem> items) {
        return MenuItem{name, caption, std::move(items), std::nullopt};
    };
    using C = CommandId;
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

} // namespace trelvane
