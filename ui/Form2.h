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
#include "ui/Ids.h"
#include "ui/StatusNotices.h"

#include <array>
#include <cstdint>
#include <functional>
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
    // Hears every key operation the engine asks for (trelvane-cli prints them). May be null.
    KeyRequestObserver* keyRequests = nullptr;
    // The shifter device, made while the output choice has buttons. Null: none can be made.
    ShifterDevice* shifterDevice = nullptr;
};

// The main window without a toolkit: its controls, texts, states and places, its
// events and commands, and the zone map with zone editing. A shell builds the window once
// from formLayout() and menuBar(), forwards the user's clicks, typing, menu choices, the
// timer and the close, and redraws from the views whatever revisions() says changed.
//
// Settings and the option controls cannot disagree: the controls show the shifter's
// settings, and a click sets the setting, whose interlocks fire once.
//
// How events nest: a setting's setter fires its interlocks inside the call (the reverse
// gear refreshes the zone map, which may open the invalid-zone box); setting Text1 runs the
// device-id rule, which rewrites Text1 and so runs itself once more inside; a profile line
// sets the settings and Text1 this way, and the load that read it refreshes the map and
// opens its summary box; a tick can open a box (the invalid-zone box while editing).
// Ticks wait while any box or dialog is open.
class Form2 final : private ShifterHost, private KeyOutputListener {
public:
    explicit Form2(const Form2Services& services);
    Form2(const Form2&) = delete;
    Form2& operator=(const Form2&) = delete;
    ~Form2() override;

    // The start-up sequence; runs once, before the window is first shown.
    void load();
    // Timer1 asks for the shortest interval; the real rate is what the toolkit delivers.
    static constexpr int kTimerIntervalMs = 1;
    // One expiry of Timer1. Skipped while a modal dialog of this window is open.
    void timerTick();
    // A user's click on a control. False when the control takes no clicks (labels, frames,
    // the text box); a click on a disabled or hidden control does nothing.
    bool click(ControlId id);
    // The text of Text1 becomes `text`, as typed; its change rule runs when it changed.
    void setText1(const std::string& text);
    // A menu command.
    void menu(CommandId id);
    // Whether a menu command shows a check mark (the output choice in force).
    bool menuChecked(CommandId id) const;
    // Closing the window: releases the keys the shifter still holds down. Final: later
    // ticks, clicks, typing and commands do nothing.
    void close();
    bool isClosed() const { return m_closed; }
    // Releases every key held down; the one way out for every path that ends or stops the
    // program. The state machine stays where it was: should the program go on, its next tick
    // presses again the gear the stick still holds.
    void releaseHeldKeys() { m_output.releaseHeldKeys(); }
    const KeyOutput& keyOutput() const { return m_output; }
    // The device-id rule moves the focus from the field to the next control of the window;
    // the shell does it through its toolkit. No keystroke is synthesised for it.
    void setFocusNextHandler(std::function<void()> handler) { m_focusNext = std::move(handler); }
    // Why the first-choice key output cannot be used: a short line and the whole text with
    // what to do. Empty: none.
    void setBackendNotice(const std::string& line, const std::string& details);
    // A trouble the key output's backend met while running (a code with no key, a failed
    // write): the latest is shown.
    void reportKeyOutputTrouble(const std::string& line, const std::string& details);
    // The status lines the window shows beside its design, in order: the stick the device id
    // reads (or that it cannot be read), the key output's trouble, the shifter device's
    // trouble, a system key left out, keys that cannot be sent. Each fits the design width,
    // "English / Chinese" on one line.
    std::vector<StatusLine> statusLines() const;
    // The user asked what a status line means: its whole text, in a box.
    void showStatusDetails(std::size_t index);

    // Change counts per area of the window; they only grow.
    ViewRevisions revisions() const;
    // What changes about one control; its layout is layoutOf(id).
    ControlState controlState(ControlId id) const;
    // The zone map as one picture.
    ZoneMapView zoneMapView() const;
    // Every control with its state, in stacking order (for printing and tests).
    std::vector<ControlView> controls() const;
    static const std::vector<MenuItem>& menuBar() { return formMenuBar(); }
    const std::string& caption() const { return m_caption; }
    // The product name and release, as the caption and the About box show it.
    static constexpr const char* kDisplayName = "Trelvane beta1";
    static constexpr float kWindowWidth = 8610;
    float windowHeight() const { return m_windowHeight; }
    // Where the status lines begin, in twips from the top of the client area, in a window of
    // windowHeight() whose frame, title bar and menu bar take `nonClient` twips of it: the
    // window grows to hold them there, and no control from there down is shown.
    float statusAreaTop(float nonClient) const;
    const std::string& text1() const { return m_text1; }
    bool zoneEditing() const { return m_editing; }
    std::int16_t selectedGear() const;
    std::int32_t dragHalfWidth() const { return m_dragHalfWidth; }
    std::int32_t dragHalfHeight() const { return m_dragHalfHeight; }

    // The engine's state, for printing and for tests; shells use the views above.
    Shifter& shifter() { return m_shifter; }
    const Shifter& shifter() const { return m_shifter; }
    const TickCycle& tickCycle() const { return m_tick; }

private:
    // Every dialog of the window goes through here, so that ticks wait while one is open.
    class ModalDialogs final : public Dialogs {
    public:
        ModalDialogs(Dialogs& backend, Form2& form) : m_backend(backend), m_form(form) {}
        MessageAnswer messageBox(const std::string& text, MessageButtons buttons,
                                 MessageAnswer defaultButton) override;
        void setOpenDialogFolder(const std::string& folder) override;
        std::string openFile(const std::string& filter) override;
        std::string saveFile(const std::string& filter,
                             const std::string& defaultExtension) override;
        bool isOpen() const { return m_depth > 0; }

    private:
        // Counts a dialog as open for as long as it lives.
        struct Open {
            explicit Open(int& depth) : m_depth(depth) { ++m_depth; }
            ~Open() { --m_depth; }
            int& m_depth;
        };
        Dialogs& m_backend;
        Form2& m_form;
        int m_depth = 0;
    };

    struct ZoneLabel {
        float left = 0, top = 0, width = 0, height = 0;
        bool visible = true;
        friend bool operator==(const ZoneLabel&, const ZoneLabel&) = default;
    };

    // ShifterHost (ZoneMap.cpp, Form2.cpp)
    void refreshZoneMap() override;
    void setReverseSelectorVisible(bool visible) override;
    void showMessage(const std::string& text) override;
    void setDeviceIdText(const std::string& text) override { setText1Now(text); }
    std::string deviceIdText() const override { return m_text1; }
    bool zoneEditingOn() const override { return m_editing; }
    void zoneEditStep() override;

    // KeyOutputListener (StatusNotices.cpp)
    void systemKeyLeftOut(const KeyboardInput& input) override;
    void keysBlocked(bool blocked) override;
    void shifterDeviceTrouble(const DeviceTrouble& trouble) override;

    // Rules and events (Form2.cpp).
    // What decides which key a gear sends; a change releases every key held.
    struct OutputChoice {
        bool lfsMode = false;
        PressMode pressMode = PressMode::PressAndHold;
        KeyTables keys;
        OutputKind output = OutputKind::Keys;
    };
    OutputChoice outputChoice() const;
    // Releases the keys held when the keys they were pressed with no longer apply. Run
    // after every event and before any dialog opens; a tick changes no setting.
    void settleKeyOutput();
    // Before a box or dialog opens: no key stays down while it waits for the user. The state
    // machine stays where it was: the first tick after the box presses again the gear the
    // stick still holds.
    void beforeModal();
    void setText1Now(const std::string& text);
    void runDeviceIdRule();
    MessageAnswer message(const std::string& text, MessageButtons buttons = MessageButtons::Ok,
                          MessageAnswer defaultButton = MessageAnswer::Ok);

    // The menu commands (Commands.cpp, HelpPage.cpp).
    void desktopFailed(const char* english, const char* chinese, const std::string& path);
    void openAppFolder();
    void openInNotepad();
    void writeHelpPage();

    // The zone map and zone editing (ZoneMap.cpp).
    void switchZoneEditing(bool on);
    void selectZone(int index);
    void redrawSelectedZone();
    void growSelectedZone(const StickSample& s);

    // The view's own state and its change counts (Form2View.cpp).
    void touch(ViewArea area) { ++m_revisions.count[static_cast<std::size_t>(area)]; }
    void setLabel2(std::string text);
    void setLabel3(std::string text);

    Form2Services m_services;
    ModalDialogs m_dialogs;
    Shifter m_shifter;
    KeyOutput m_output;
    TickCycle m_tick;
    SettingsContext m_settings;

    bool m_loaded = false;
    bool m_closed = false;
    bool m_ticked = false;
    OutputChoice m_outputChoice;
    std::function<void()> m_focusNext;
    StatusNotices m_notices;

    std::string m_caption = "Form2";
    float m_windowHeight = 6540;
    std::string m_text1 = "2";
    std::string m_label2 = "Label2";
    std::string m_label3 = "Label3";
    ViewRevisions m_revisions;

    bool m_editing = false;
    int m_label2Zone = -2; // the zone Label2 names while editing; -1 none, -2 not set
    // The invalid-reverse-zone box during editing ticks: shown once after editing is
    // switched on, and again only when zone 7 or the reverse option changed.
    bool m_inEditingTick = false;
    bool m_editInvalidShown = false;
    Zone m_editInvalidZone;
    bool m_editInvalidReverse = false;
    std::array<ZoneLabel, kZoneCount> m_zoneLabels{};
    std::array<bool, kZoneCount> m_selectorSelected{};
    bool m_selectorEnabled = false;
    bool m_reverseSelectorVisible = true;
    std::int32_t m_dragHalfWidth = 0;
    std::int32_t m_dragHalfHeight = 0;
};

} // namespace trelvane
