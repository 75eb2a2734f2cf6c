// The part both windows share, driven through a window that records what it is told.
#include "ui/ShellCore.h"
#include "tests/Form2Fixture.h"
#include "ui/KeyOutputTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace trelvane {
namespace {

using namespace std::chrono_literals;

// Turns each notification into one string in a single list, so that a test can check presence,
// order and number of calls alike. The text formats here are what the tests compare with, so
// changing one means changing the expectations too.
class RecordingView final : public ShellView {
public:
    // Records only the name and caption of the control; a change in any other part of its state
    // looks the same here.
    void applyControl(ControlId id, const ControlState& s) override {
        calls.push_back("control " + std::string(nameOf(id)) + " " + std::string(s.caption));
    }
    // One call leaves one entry: when the zones changed, "marker" is not recorded even if the
    // marker moved as well.
    void showZoneMap(const ZoneMapView&, bool zonesChanged) override {
        calls.push_back(zonesChanged ? "zones" : "marker");
    }
    void showCaption(const std::string& caption) override { calls.push_back("caption " + caption); }
    void applyWindowSize() override { calls.push_back("size"); }
    void showStatusLines(const std::vector<StatusLine>& lines) override {
        calls.push_back("status " + std::to_string(lines.size()));
        statusLines = lines;
    }
    void showMenuCheck(CommandId id, bool checked) override {
        calls.push_back("check " + std::to_string(indexOf(id)) + (checked ? " on" : " off"));
    }
    // The delay is kept apart from the call text because it depends on the clock and could not be
    // matched exactly.
    void requestFrame(std::chrono::milliseconds delay) override {
        calls.push_back("request");
        frameDelay = delay;
    }
    void cancelFrame() override { calls.push_back("cancel"); }
    bool isShown() const override { return visible; }
    // An empty origin means the move starts from wherever the focus is, and is recorded as "focus
    // after focus".
    void moveFocusAfter(std::optional<ControlId> from) override {
        calls.push_back("focus after " +
                        (from ? std::string(nameOf(*from)) : std::string("focus")));
    }
    // A descriptor of -1 stands for watching nothing, so "watch -1" marks the end of watching.
    void watchStick(int descriptor) override {
        calls.push_back("watch " + std::to_string(descriptor));
    }

    // Needs the whole text to match, unlike count(), which compares beginnings.
    bool has(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Searching backwards from position 0 can match only at the start, so "control" counts every
    // control update whatever its name and caption.
    std::size_t count(const std::string& prefix) const {
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(),
                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    // Grows until a test clears it, which the tests do just before the step whose calls they want
    // to see alone.
    std::vector<std::string> calls;
    std::vector<StatusLine> statusLines;
    std::chrono::milliseconds frameDelay{};
    bool visible = false;
};

// A stick's node: follow() names descriptor 7 while `present`; a report waits until drained.
class FakeWake final : public WakeSource {
public:
    int follow(std::int16_t) override { return present ? 7 : -1; }
    // Reads the waiting report away and tells whether the stick could still be read; false stands
    // for an unplugged stick.
    bool drain() override {
        ++drains;
        waiting = false;
        return present;
    }
    bool reportWaiting() override { return waiting; }
    bool present = true;
    bool waiting = false;
    int drains = 0;
};

class ShellCoreTest : public Form2Test {
public:
    // A window on the model, its first frame drawn. A frame interval of an hour makes every
    // later change wait for a requested frame, however slow the machine.
    void open(ShellCoreOptions options = {}) {
        // Comes first because the core is built on the form that exists only after this call.
        start();
        core = std::make_unique<ShellCore>(*form, view, std::move(options));
        core->setFrameInterval(std::chrono::hours(1));
        core->start();
    }

    RecordingView view;
    // Declared after the view so that it is destroyed first, while the view it was given still
    // exists.
    std::unique_ptr<ShellCore> core;
};

TEST_F(ShellCoreTest, AWindowBuildsEveryControlButWhatTheZoneMapPaints) {
    const std::vector<ControlId> built = ShellCore::controlsToBuild();
    EXPECT_EQ(built.size(), kControlCount - 9) << "eight zone labels and the marker are painted";
    for (ControlId id : built) {
        // The nine painted controls lie on Frame1, so nothing built may have it as parent, though
        // Frame1 itself is built.
        EXPECT_NE(layoutOf(id).parent, ControlId::Frame1) << nameOf(id);
    }
    EXPECT_EQ(built.front(), ControlId::Frame1) << "stacking order";

    const std::vector<ControlId> tabs = ShellCore::tabOrder();
    ASSERT_FALSE(tabs.empty());
    for (std::size_t i = 1; i < tabs.size(); ++i) {
        // Strictly less, so two controls sharing a tab index would fail as well as a wrong order.
        EXPECT_LT(layoutOf(tabs[i - 1]).tabIndex, layoutOf(tabs[i]).tabIndex);
    }

    // Each run of option buttons in tab order is one group: gears 6 to N, then Redraw, then R.
    std::vector<std::pair<std::string_view, bool>> stack;
    for (const ShellCore::StackEntry& e : ShellCore::stackOf(ControlId::Frame2)) {
        stack.emplace_back(nameOf(e.id), e.startsGroup);
    }
    using S = std::vector<std::pair<std::string_view, bool>>;
    // The flag is set on the first entry of each run. Command3 is no option button and ends the
    // run of gears, so OptionG(7) has to start a group of its own.
    EXPECT_EQ(stack, (S{{"OptionG(6)", true},
                        {"OptionG(5)", false},
                        {"OptionG(4)", false},
                        {"OptionG(3)", false},
                        {"OptionG(2)", false},
                        {"OptionG(1)", false},
                        {"OptionG(0)", false},
                        {"Command3", true},
                        {"OptionG(7)", true}}));
    const std::vector<ControlId> holders = ShellCore::holders();
    EXPECT_EQ(holders, (std::vector<ControlId>{ControlId::Frame4, ControlId::Frame2}));
}

TEST_F(ShellCoreTest, TheFirstFrameDrawsEverythingAndLaterChangesWaitForTheirFrame) {
    open();
    EXPECT_TRUE(view.has("zones"));
    EXPECT_TRUE(view.has("caption " + form->caption()));
    EXPECT_TRUE(view.has("control Text1 " + form->text1()));
    EXPECT_FALSE(view.has("marker")) << "the marker is part of the zones' picture";
    EXPECT_EQ(view.count("control Label_G"), 0u) << "painted by the zone map";

    view.calls.clear();
    // A new stick position changes the model during the tick, but drawing it is left to the frame
    // the core asks for.
    stick.push(40000, 30000, 0);
    core->tick();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"request"})) << "drawn at the next frame";
    EXPECT_GT(view.frameDelay, 0ms);
    EXPECT_EQ(core->frameDue().has_value(), true);

    view.calls.clear();
    // Called directly in place of the view's timer, so the hour set as the interval never has to
    // pass.
    core->frame();
    EXPECT_TRUE(view.has("marker"));
    EXPECT_FALSE(core->frameDue().has_value());
    // Counts the one tick above; neither opening the window nor drawing a frame adds to it.
    EXPECT_EQ(core->tickCount(), 1u);

    view.calls.clear();
    core->frame();
    EXPECT_TRUE(view.calls.empty()) << "nothing changed since";
}

TEST_F(ShellCoreTest, UserEventsReachTheModelAndTheirChangesAreDrawnAtOnce) {
    open();
    struct Row {
        const char* name;
        std::function<void(ShellCore&)> act;
        // Start of the call text to look for, so a row can leave out a caption it does not care
        // about, as the one for Check1 does.
        std::string expected;
    };
    const Row rows[] = {
        {"a click shows the model's state of the button",
         [](ShellCore& c) { c.click(ControlId::Check1); }, "control Check1"},
        {"an edit shows the field as the model rewrote it", [](ShellCore& c) { c.edit("0012"); },
         "control Text1 12"},
        {"a menu choice sets the marks of the output menu",
         [](ShellCore& c) { c.menu(CommandId::MenuOutputBoth); },
         "check " + std::to_string(indexOf(CommandId::MenuOutputBoth)) + " on"},
    };
    for (const Row& row : rows) {
        view.calls.clear();
        row.act(*core);
        EXPECT_TRUE(std::any_of(view.calls.begin(), view.calls.end(), [&](const std::string& c) {
            return c.rfind(row.expected, 0) == 0;
        })) << row.name;
        // The hour between frames holds back stick changes, but must not hold back the answer to a
        // user's action.
        EXPECT_FALSE(view.has("request")) << row.name << ": an event is drawn without waiting";
    }
    // Read after the loop because the rows act on one core in turn, and their effects on the model
    // add up.
    EXPECT_EQ(form->shifter().settings().DeviceId, 12);
    EXPECT_TRUE(form->menuChecked(CommandId::MenuOutputBoth));
    EXPECT_TRUE(view.has("check " + std::to_string(indexOf(CommandId::MenuOutputKeys)) + " off"));
}

TEST_F(ShellCoreTest, TheFocusMoveOfTheDeviceIdRuleWaitsUntilTheWindowIsShown) {
    open();
    view.calls.clear();
    core->edit("3"); // the device-id rule moves the focus on
    EXPECT_EQ(view.count("focus"), 0u) << "nothing has the focus before the window is shown";
    view.visible = true;
    // Returns true when it carried out a focus move that had been held back, and so false on the
    // second call. The held move names Text1 as its origin because nothing had the focus when it
    // was made.
    EXPECT_TRUE(core->shown());
    EXPECT_TRUE(view.has("focus after Text1"));
    EXPECT_FALSE(core->shown()) << "once";

    view.calls.clear();
    core->edit("4");
    EXPECT_TRUE(view.has("focus after focus")) << "shown: from where the focus is";
}

TEST_F(ShellCoreTest, AClosedWindowReleasesTheKeysAndNeitherTicksNorDraws) {
    open();
    core->startTicking();
    for (auto [x, y] : {std::pair{32767u, 32767u}, {32767u, 20000u}, {30000u, 2000u}}) {
        stick.push(x, y, 0); // neutral, the gap, gear 3
        core->tick();
    }
    // Stops the test here if no key is down, since the release checked after close() would then
    // prove nothing.
    ASSERT_TRUE(form->keyOutput().anyKeyHeld());
    const std::uint64_t ticks = core->tickCount();

    view.calls.clear();
    core->close();
    EXPECT_FALSE(form->keyOutput().anyKeyHeld());
    EXPECT_TRUE(form->isClosed());
    // After the close, a tick, a click, a redraw and a second close must all pass without effect;
    // the click on Check1 would otherwise record a control call.
    core->tick();
    core->click(ControlId::Check1);
    core->syncView();
    core->close();
    EXPECT_EQ(core->tickCount(), ticks);
    EXPECT_EQ(view.count("control"), 0u);
    EXPECT_FALSE(core->isTicking());
}

TEST_F(ShellCoreTest, TheStickIsWatchedWhileTickingAndEachReportIsOneTick) {
    FakeWake wake;
    ShellCoreOptions options;
    // The core receives a pointer to the fake, so the test can change its state while the core is
    // using it.
    options.wake = &wake;
    open(std::move(options));
    EXPECT_EQ(view.count("watch"), 0u) << "not before Timer1 runs";
    core->startTicking();
    EXPECT_TRUE(view.has("watch 7"));

    core->tickOnWaitingReport();
    EXPECT_EQ(core->tickCount(), 0u) << "no report waiting: no tick";
    wake.waiting = true;
    core->tickOnWaitingReport();
    EXPECT_EQ(core->tickCount(), 1u);
    // One drain for two calls shows that the first call, with no report waiting, did not read the
    // stick at all.
    EXPECT_EQ(wake.drains, 1);
    core->tickOnWaitingReport();
    EXPECT_EQ(core->tickCount(), 1u) << "the report was read away";

    view.calls.clear();
    wake.present = false; // unplugged: the read fails
    // The failed read drops the watch but still runs one tick, so the model learns of the loss
    // without waiting for the timer.
    core->stickReported();
    EXPECT_TRUE(view.has("watch -1"));
    EXPECT_EQ(core->tickCount(), 2u) << "the tick that sees the stick gone";
    // With no descriptor watched the call returns before ticking, so the count stays at 2.
    core->stickReported();
    EXPECT_EQ(core->tickCount(), 2u) << "nothing watched, nothing to report";

    wake.present = true;
    // Following is tried again on a tick, so a stick that returns is picked up without restarting
    // the timer.
    core->tick();
    EXPECT_TRUE(view.has("watch 7")) << "the next tick follows the stick again";
    core->stopTicking();
    EXPECT_EQ(view.calls.back(), "watch -1");
}

TEST_F(ShellCoreTest, AGameWithHigherRightsInFrontIsSaidWhileItIsThere) {
    bool outranks = true;
    ShellCoreOptions options;
    // Captured by reference, so changing the variable later changes the answer the core gets.
    options.keyTargetOutranksUs = [&outranks] { return outranks; };
    open(std::move(options));
    const auto said = [this] {
        return std::any_of(view.statusLines.begin(), view.statusLines.end(),
                           [](const StatusLine& l) { return l.text == gameOutranksUsLine(); });
    };
    core->tick();
    core->frame();
    EXPECT_TRUE(said());

    outranks = false;
    // The answer is asked for again only after this interval, so the test waits it out with 10 ms
    // to spare before the tick that should notice the change.
    std::this_thread::sleep_for(ShellCore::kKeyTargetCheckInterval + 10ms);
    core->tick();
    core->frame();
    EXPECT_FALSE(said());
}

TEST(ZoneMapPicture, KeepsItsOwnCaptionsAndSaysWhatToRepaint) {
    std::string caption = "N";
    ZoneMapView view;
    // The view refers to the caption's storage instead of holding a copy, which is what lets the
    // assignment below change it from outside.
    view.zones[0] = {0, 0, 100, 100, true, {}, caption};
    view.zones[1] = {0, 0, 0, 100, true, {}, {}};
    ZoneMapPicture picture;
    EXPECT_TRUE(picture.take(view, true));
    caption = "X"; // the model's storage changes under the view
    EXPECT_EQ(picture.view().zones[0].caption, "N");
    EXPECT_TRUE(picture.zoneDrawn(0));
    EXPECT_FALSE(picture.zoneDrawn(1)) << "no width";
    EXPECT_FALSE(picture.zoneDrawn(2)) << "hidden";

    view.markerLeft = 500;
    // The result tells whether the zones need repainting. The marker position is taken over even
    // when it is false, while the stored caption stays "N" although the view now reads "X".
    EXPECT_FALSE(picture.take(view, false)) << "only the marker moved";
    EXPECT_EQ(picture.view().markerLeft, 500);
    EXPECT_EQ(picture.view().zones[0].caption, "N") << "captions are taken with the zones";
}

} // namespace
} // namespace trelvane
