#pragma once

#include "engine/Interfaces.h"
#include "engine/Module_sendInput.h"
#include "engine/Tick.h"
#include "engine/v9module.h"
#include "files/Dialogs.h"
#include "files/FileAccess.h"
#include "files/file.h"
#include "ui/Controls.h"
#include "ui/Desktop.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelvane {

// The outside world of the window.
struct Form2Services {
    StickReader& stick;
    KeyInjector& keys;
    Waiter& waiter;
    Dialogs& dialogs;
    FileAccess& files;
    Desktop& desktop;
    std::string appFolder; // the folder that holds the program file
};

// The main window without a toolkit: its controls, texts, states and places, its
// events and commands, and the zone map with zone editing. A shell draws controls()
// and forwards the user's clicks and typing, the timer and the close.
//
// Settings and the option controls cannot disagree: the controls show the shifter's
// settings, and a click sets the setting, whose interlocks fire once.
class Form2 final : public ShifterHost {
public:
    explicit Form2(const Form2Services& services);
    Form2(const Form2&) = delete;
    Form2& operator=(const Form2&) = delete;

    // The start-up sequence; runs once, before the window is first shown.
    void load();
    // Timer1 asks for the shortest interval; the real rate is what the toolkit delivers.
    static constexpr int kTimerIntervalMs = 1;
    // One expiry of Timer1. Skipped while a modal dialog of this window is open.
    void timerTick();
    // A user's click on a control by its design name. False when there is no such
    // clickable control; a click on a disabled or hidden control does nothing.
    bool click(std::string_view name);
    // The text of Text1 becomes `text`, as typed; its change rule runs when it changed.
    void setText1(const std::string& text);
    // A menu command by its design name; false when there is no such command.
    bool menu(std::string_view name);
    // Closing the window: releases the keys the shifter still holds down.
    void close();

    // Every control, each frame's children from the bottom of the stack to the top.
    std::vector<ControlView> controls() const;
    static const std::vector<MenuItem>& menuBar();
    const std::string& caption() const { return m_caption; }
    static constexpr float kWindowWidth = 8610;
    float windowHeight() const { return m_windowHeight; }
    const std::string& text1() const { return m_text1; }
    bool zoneEditing() const { return m_editing; }
    std::int16_t selectedGear() const;
    std::int32_t dragHalfWidth() const { return m_dragHalfWidth; }
    std::int32_t dragHalfHeight() const { return m_dragHalfHeight; }

    Shifter& shifter() { return m_shifter; }
    const Shifter& shifter() const { return m_shifter; }
    const TickCycle& tickCycle() const { return m_tick; }

    // ShifterHost
    void refreshZoneMap() override;
    void setReverseSelectorVisible(bool visible) override;
    void showMessage(const std::string& text) override;
    void setDeviceIdText(const std::string& text) override { setText1(text); }
    std::string deviceIdText() const override { return m_text1; }
    bool zoneEditingOn() const override { return m_editing; }
    void zoneEditStep() override;

private:
    // Every dialog of the window goes through here, so that ticks wait while one is open.
    class ModalDialogs final : public Dialogs {
    public:
        explicit ModalDialogs(Dialogs& backend) : m_backend(backend) {}
        MessageAnswer messageBox(const std::string& text, MessageButtons buttons,
                                 MessageAnswer defaultButton) override;
        void setOpenDialogFolder(const std::string& folder) override;
        std::string openFile(const std::string& filter) override;
        std::string saveFile(const std::string& filter) override;
        bool isOpen() const { return m_depth > 0; }

    private:
        // Counts a dialog as open for as long as it lives.
        struct Open {
            explicit Open(int& depth) : m_depth(depth) { ++m_depth; }
            ~Open() { --m_depth; }
            int& m_depth;
        };
        Dialogs& m_backend;
        int m_depth = 0;
    };

    struct ZoneLabel {
        float left = 0, top = 0, width = 0, height = 0;
        bool visible = true;
    };

    void runDeviceIdRule();
    MessageAnswer message(const std::string& text, MessageButtons buttons = MessageButtons::Ok,
                          MessageAnswer defaultButton = MessageAnswer::Ok);
    void switchZoneEditing(bool on);
    void selectZone(int index);
    void redrawSelectedZone();
    void growSelectedZone(const StickSample& s);
    void openAppFolder();
    void openInNotepad();
    void writeHelpPage();

    Form2Services m_services;
    ModalDialogs m_dialogs;
    Shifter m_shifter;
    KeyOutput m_output;
    TickCycle m_tick;
    SettingsContext m_settings;

    std::string m_caption = "Form2";
    float m_windowHeight = 6540;
    std::string m_text1 = "2";
    std::string m_label2 = "Label2";
    std::string m_label3 = "Label3";
    bool m_ticked = false;
    bool m_editing = false;
    bool m_loaded = false;
    std::array<ZoneLabel, kZoneCount> m_zoneLabels{};
    std::array<bool, kZoneCount> m_selectorSelected{};
    bool m_selectorEnabled = false;
    bool m_reverseSelectorVisible = true;
    std::int32_t m_dragHalfWidth = 0;
    std::int32_t m_dragHalfHeight = 0;
};

} // namespace trelvane
