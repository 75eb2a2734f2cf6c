// The window's rules and events: start-up, the timer's ticks, clicks, typing and closing;
// the key output settled after each, and every box and dialog opened through one door.
#include "ui/Form2.h"

#include "engine/NumberReading.h"
#include "files/gen_file.h"
#include "files/public.h"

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

void Form2::beforeModal() {
    settleKeyOutput();
    m_output.releaseHeldKeys();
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
    m_notices.refreshSticks(m_services.stick);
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
    if (m_notices.sticksChanged(m_services.stick)) {
        m_notices.refreshSticks(m_services.stick);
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

} // namespace trelvane
