// ShellCore: what every window does alike, written once: the ticks and their frames, the
// forwarding of the user's events to the model, the focus move, and what a window builds.
#pragma once

#include "ui/Form2.h"
#include "ui/ViewSync.h"
#include "ui/WakeSource.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelvane {

// What a window does for the shell core: it draws what it is given. Every call comes from
// the core, on the window's thread.
class ShellView {
public:
    virtual ~ShellView() = default;
    // Brings the window's control `id` (one of ShellCore::controlsToBuild()) to `state`.
    virtual void applyControl(ControlId id, const ControlState& state) = 0;
    // Takes a new picture of the zone map; with `zonesChanged` false only the marker moved.
    virtual void showZoneMap(const ZoneMapView& view, bool zonesChanged) = 0;
    // Sets the window's title.
    virtual void showCaption(const std::string& caption) = 0;
    // Sizes the window to the model's height, status lines included.
    virtual void applyWindowSize() = 0;
    // Shows the model's status lines below the controls, top one first; none hides them.
    virtual void showStatusLines(const std::vector<StatusLine>& lines) = 0;
    // Sets the check mark of a checkable menu command.
    virtual void showMenuCheck(CommandId id, bool checked) = 0;
    // Asks for one call of ShellCore::frame() after `delay`; a new request replaces the last.
    virtual void requestFrame(std::chrono::milliseconds delay) = 0;
    // Drops the request of requestFrame(), if any.
    virtual void cancelFrame() = 0;
    // Whether the window is shown on screen.
    virtual bool isShown() const = 0;
    // Moves the keyboard focus as Tab would: from the control after `from`, or from where
    // the focus is when `from` is none.
    virtual void moveFocusAfter(std::optional<ControlId> from) = 0;
    // Watches `descriptor` and calls ShellCore::tickOnWaitingReport() when it is readable (a
    // report that a paint ticked first is not ticked twice); -1: watch nothing. Only called
    // when ShellCoreOptions::wake is set.
    virtual void watchStick(int descriptor) = 0;
};

struct ShellCoreOptions {
    // Runs after every tick (the latency bench notes when the tick ended).
    std::function<void()> afterTick;
    // Runs a tick the moment the stick reports, besides Timer1's. May be null.
    WakeSource* wake = nullptr;
    // Whether the program in front runs with higher rights than this one, so that the system
    // drops the keys sent to it; asked after a tick, four times a second at most, and a status
    // line says so while it does. None: never asked.
    std::function<bool()> keyTargetOutranksUs;
};

// One window's part of the program between the model and the toolkit. The window builds its
// controls and menus from the lists below, hands every user event here, calls tick() on
// Timer1 and frame() when it asked for one; the core asks the model and tells the window what
// to draw, redrawing the areas whose revision changed at most once per screen frame.
class ShellCore {
public:
    using Clock = ViewSync::Clock;
    static constexpr std::chrono::milliseconds kKeyTargetCheckInterval{250};

    ShellCore(Form2& form, ShellView& view, ShellCoreOptions options = {});
    ShellCore(const ShellCore&) = delete;
    ShellCore& operator=(const ShellCore&) = delete;
    ~ShellCore();

    // What a window builds: every control but the zone labels and the marker, which the zone
    // map paints, in stacking order.
    static std::vector<ControlId> controlsToBuild();
    // The controls that take the focus by Tab, in tab order.
    static std::vector<ControlId> tabOrder();
    // One holder's stack of controls for Tab and the arrow keys (the top level when `holder`
    // is none, or a frame's): a frame stands where its first tab stop does and what takes no
    // focus stands last; each run of option buttons is one group, begun by `startsGroup`.
    struct StackEntry {
        ControlId id;
        bool startsGroup = false;
    };
    static std::vector<StackEntry> stackOf(std::optional<ControlId> holder);
    // The frames that hold controls of their own (Frame1's are painted, not built).
    static std::vector<ControlId> holders();
    // The controls of `area` a window redraws when it changes.
    const std::vector<ControlId>& controlsOf(ViewArea area) const {
        return m_areaControls[static_cast<std::size_t>(area)];
    }

    // Draws the controls that never change and then every area; once, when the window has
    // built its controls.
    void start();
    // Timer1 runs from now on (ticks, and the stick's wake-ups are watched).
    void startTicking();
    // No more ticks; the stick is no longer watched.
    void stopTicking();
    bool isTicking() const { return m_ticking; }

    // One expiry of Timer1: the model's tick, the per-tick hook, and a frame if the view
    // changed.
    void tick();
    // The watched descriptor is readable: what it holds is read away and a tick runs.
    void stickReported();
    // Runs the tick of a stick report that is waiting, if one is: a window asks before it
    // paints, so that a report that came in the meantime does not wait for the paint.
    void tickOnWaitingReport();

    // The user's events.
    void click(ControlId id);
    void edit(const std::string& text);
    void menu(CommandId id);
    void statusLineClicked(std::size_t index);
    // The window became visible: the focus move the model asked for before is made now.
    // True when it moved the focus.
    bool shown();
    // The window closes: the keys go up and nothing ticks or draws any more. Once.
    void close();
    bool isClosed() const { return m_closed; }

    // The frame asked for by requestFrame() is due.
    void frame() { syncView(); }
    // Redraws now every area whose revision changed since the last drawing.
    void syncView();
    // Redraws every control, the zone map and the window's size (after a DPI change).
    void redrawAll();
    // When the next frame is due, if one is.
    std::optional<Clock::time_point> frameDue() const { return m_frameDue; }

    // Hands the model why a backend cannot be used: a short line and the whole text.
    void setBackendStatus(const std::string& line, const std::string& details);

    // Whether a call into the model is under way: a window that is woken inside one (by a
    // loop of the system's that the call runs) must not tick.
    bool insideModelCall() const { return m_modelCalls > 0; }

    Form2& form() { return m_form; }
    const Form2& form() const { return m_form; }
    std::uint64_t tickCount() const { return m_ticks; }
    std::uint64_t frameCount() const { return m_sync.frameCount(); }
    std::chrono::milliseconds frameInterval() const { return m_sync.frameInterval(); }
    void setFrameInterval(std::chrono::milliseconds interval) { m_sync.setFrameInterval(interval); }
    // The frame interval of a screen refreshing `hertz` times a second (0 or 1: the
    // hardware's default rate, `fallback`).
    static std::chrono::milliseconds frameIntervalOf(double hertz,
                                                     std::chrono::milliseconds fallback);

private:
    // Counts a call into the model for as long as it lasts.
    class ModelCall {
    public:
        explicit ModelCall(int& calls) : m_calls(calls) { ++m_calls; }
        ModelCall(const ModelCall&) = delete;
        ModelCall& operator=(const ModelCall&) = delete;
        ~ModelCall() { --m_calls; }

    private:
        int& m_calls;
    };

    void applyControl(ControlId id);
    void applyArea(ViewArea area);
    void applyMenuChecks();
    void afterUserEvent();
    void scheduleFrame(Clock::time_point now);
    void checkKeyTarget(Clock::time_point now);
    // Watches the wake-up source that stands for the stick the device id reads now.
    void followWake();
    void focusNext();

    Form2& m_form;
    ShellView& m_view;
    ShellCoreOptions m_options;
    std::array<std::vector<ControlId>, kViewAreaCount> m_areaControls;
    ViewSync m_sync;
    std::optional<Clock::time_point> m_frameDue;
    bool m_ticking = false;
    bool m_closed = false;
    bool m_focusNextOnShow = false;
    int m_watched = -1;
    int m_modelCalls = 0;
    Clock::time_point m_nextKeyTargetCheck{};
    bool m_keyTargetOutranksUs = false;
    std::uint64_t m_ticks = 0;
};

// The zone map as a window last took it, with its own copies of the captions (the model's
// views last only until its next event), and what a new picture needs repainted.
class ZoneMapPicture {
public:
    ZoneMapPicture() = default;
    ZoneMapPicture(const ZoneMapPicture&) = delete;
    ZoneMapPicture& operator=(const ZoneMapPicture&) = delete;

    // Takes a new picture. True when all of it is to be repainted; false when only the
    // marker moved, and only its old and new places are.
    bool take(const ZoneMapView& view, bool zonesChanged);
    // The picture; its captions view this object's copies.
    const ZoneMapView& view() const { return m_view; }
    // Whether zone `zone` is drawn at all.
    bool zoneDrawn(int zone) const;

private:
    ZoneMapView m_view;
    std::array<std::string, kZoneCount> m_captions;
    std::string m_markerCaption;
};

} // namespace trelvane
