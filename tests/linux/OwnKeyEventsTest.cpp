#include "platform/linux/OwnKeyEvents.h"
#include "platform/scripted/RecordingBackends.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <vector>

namespace trelvane {
namespace {

// Gear 3's default key, scan code 8: the key 7, Linux KEY_7, X key code 16.
constexpr std::uint16_t kScan7 = 8;
constexpr std::uint32_t kX7 = KEY_7 + 8;
constexpr std::uint32_t kX1 = KEY_1 + 8;

using Source = OwnKeyEvents::Source;

struct Step {
    enum Kind { Focus, Unfocus, Modal, NoWayBack, Emitted, Hold, Release, Ticks, Event };
    Kind kind;
    bool down = false;         // Emitted, Event: a press or key-down
    std::uint32_t keycode = 0; // Event
    bool own = false;          // Event: what the rule is to say
    bool repeat = false;       // Event
    Source source = Source::Unknown;
    std::uint64_t ticks = 0; // Ticks
};

Step emitted(bool down) {
    return {Step::Emitted, down};
}
// A change of a key at the window, with where the window system says it came from.
Step event(std::uint32_t keycode, bool press, bool own, Source source = Source::Unknown) {
    return {Step::Event, press, keycode, own, false, source};
}
// The auto-repeat of a key held down: a release and a press, or a press alone.
Step repeat(std::uint32_t keycode, bool press, bool own) {
    return {Step::Event, press, keycode, own, true};
}
Step ticks(std::uint64_t count) {
    return {Step::Ticks, false, 0, false, false, Source::Unknown, count};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    friend std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }
};

class OwnKeyEventsCases : public ::testing::TestWithParam<Case> {};

TEST_P(OwnKeyEventsCases, TellsTheProgramsOwnKeysFromTheUsers) {
    RecordingKeyInjector injector;
    ShifterSettings settings;
    KeyOutput output(settings, injector, injector);
    OwnKeyEvents rule(output);
    // The model's ticks: the rule's clock, standing still but for Ticks steps.
    std::uint64_t now = 1000;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(index++);
        switch (step.kind) {
        case Step::Focus:
            rule.setWindowFocused(true);
            break;
        case Step::Unfocus:
            rule.setWindowFocused(false);
            break;
        case Step::Modal:
            rule.modalChanged();
            break;
        case Step::NoWayBack:
            rule.setKeysComeBack(false);
            break;
        case Step::Emitted:
            rule.emitted(KEY_7, step.down, now);
            break;
        case Step::Hold:
            output.pressScanKey(kScan7);
            break;
        case Step::Release:
            output.releaseScanKey(kScan7);
            break;
        case Step::Ticks:
            now += step.ticks;
            break;
        case Step::Event:
            EXPECT_EQ(rule.isOwn({step.keycode, step.down, step.repeat, step.source}, now),
                      step.own)
                << (step.repeat ? "repeated " : "") << (step.down ? "press " : "release ")
                << step.keycode;
            break;
        }
    }
}

// The steps before the key output holds gear 3's key from a window of the program with
// the focus: its press went out and came back.
std::vector<Step> heldHere(std::vector<Step> then) {
    std::vector<Step> steps{{Step::Focus}, {Step::Hold}, emitted(true), event(kX7, true, true)};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnKeyEventsCases,
    ::testing::Values(
        // The window reads a tap's press only after its key-up went out: by its echo.
        Case{"ATapIsKnownByItsEchoes",
             {{Step::Focus},
              emitted(true),
              emitted(false),
              event(kX7, true, true),
              event(kX7, false, true),
              event(kX7, true, false),
              event(kX7, false, false)}},
        // Held when the window took the focus: the server's repeats, then the key-up's echo.
        Case{"TheRepeatsOfAKeyHeldWhenTheFocusCame",
             {{Step::Hold},
              {Step::Focus},
              repeat(kX7, false, true),
              repeat(kX7, true, true),
              {Step::Release},
              emitted(false),
              event(kX7, false, true),
              event(kX7, true, false)}},
        // Released while no window of the program had the focus: the release that comes
        // once one has it follows a press taken as the program's own.
        Case{"TheReleaseOfAPressTakenAsOwn",
             {{Step::Hold},
              event(kX7, true, true),
              {Step::Release},
              emitted(false),
              event(kX7, false, true),
              event(kX7, true, false)}},
        Case{"KeysTheOutputDoesNotHoldAreTheUsers",
             {{Step::Focus}, {Step::Hold}, event(kX1, true, false), event(kX1, false, false)}},
        Case{"ChangesMadeWithoutTheFocusHaveNoEchoHere",
             {emitted(true),
              emitted(false),
              {Step::Focus},
              event(kX7, true, false),
              event(kX7, false, false)}},
        Case{"EchoesLeftWhenTheFocusGoesAreForgotten",
             {{Step::Focus},
              emitted(true),
              emitted(false),
              {Step::Unfocus},
              {Step::Focus},
              event(kX7, true, false),
              event(kX7, false, false)}},
        // Held in a window of the program, released in the game: a 7 typed on coming back
        // is the user's.
        Case{"APressTakenBeforeTheFocusWentIsForgotten", heldHere({{Step::Unfocus},
                                                                   {Step::Release},
                                                                   emitted(false),
                                                                   {Step::Focus},
                                                                   event(kX7, true, false),
                                                                   repeat(kX7, true, false),
                                                                   event(kX7, false, false)})},
        // The user holds the key down in the game and comes back with it held: its repeats
        // are the user's, whoever pressed the key last before.
        Case{"RepeatsOfAKeyTheUserHeldWhenTheFocusCame", heldHere({{Step::Release},
                                                                   emitted(false),
                                                                   event(kX7, false, true),
                                                                   {Step::Unfocus},
                                                                   {Step::Focus},
                                                                   repeat(kX7, false, false),
                                                                   repeat(kX7, true, false)})},
        // The key goes up before a box opens; its echo reaches the window that the box
        // blocks, and the toolkit drops it unseen.
        Case{"EchoesAwaitedWhenABoxOpensAreForgotten", heldHere({{Step::Release},
                                                                 emitted(false),
                                                                 {Step::Modal},
                                                                 {Step::Modal},
                                                                 event(kX7, true, false),
                                                                 event(kX7, false, false)})},
        // Repeats that the server made before the key went up come after its key-up went
        // out.
        Case{"RepeatsOnTheirWayWhenTheKeyGoesUp", heldHere({repeat(kX7, false, true),
                                                            repeat(kX7, true, true),
                                                            {Step::Release},
                                                            emitted(false),
                                                            repeat(kX7, false, true),
                                                            repeat(kX7, true, true),
                                                            event(kX7, false, true),
                                                            event(kX7, true, false),
                                                            repeat(kX7, true, false)})},
        // The server reports the key-up in the same millisecond as a repeat made before it:
        // the repeat's release is taken for the key-up, and the key-up for a repeat.
        Case{"ARepeatInTheMillisecondOfTheKeyUp", heldHere({{Step::Release},
                                                            emitted(false),
                                                            event(kX7, false, true, Source::Own),
                                                            repeat(kX7, true, true),
                                                            repeat(kX7, false, true),
                                                            event(kX7, true, false, Source::Other),
                                                            repeat(kX7, true, false)})},
        // Echoes that never come (dropped where the rule cannot see) are given up once
        // the key output is idle...
        Case{"EchoesAreGivenUpOnceTheOutputIsIdle", heldHere({{Step::Release},
                                                              emitted(false),
                                                              ticks(OwnKeyEvents::kIdleTicks),
                                                              event(kX7, true, false)})},
        // ...and not before.
        Case{"EchoesAreAwaitedUntilTheOutputIsIdle",
             {{Step::Focus},
              emitted(true),
              emitted(false),
              ticks(OwnKeyEvents::kIdleTicks - 1),
              event(kX7, true, true),
              event(kX7, false, true)}},
        // A key held is no idle output, however long.
        Case{"AKeyHeldKeepsItsEchoes",
             {{Step::Focus},
              {Step::Hold},
              emitted(true),
              ticks(10 * OwnKeyEvents::kIdleTicks),
              event(kX7, true, true)}},
        // What the window system says goes before the echoes awaited.
        Case{"TheWindowSystemsWordGoesFirst", heldHere({{Step::Release},
                                                        emitted(false),
                                                        event(kX7, true, false, Source::Other),
                                                        event(kX7, false, false, Source::Other),
                                                        event(kX7, false, true, Source::Own),
                                                        event(kX1, true, true, Source::Own),
                                                        repeat(kX1, true, true),
                                                        event(kX1, false, true, Source::Own),
                                                        event(kX7, true, false)})},
        // XTest keys with the windows not on the X server never come back.
        Case{"NothingIsOwnWhereTheKeysCannotComeBack",
             {{Step::NoWayBack},
              {Step::Focus},
              {Step::Hold},
              emitted(true),
              event(kX7, true, false),
              repeat(kX7, true, false),
              event(kX7, true, false, Source::Own)}},
        Case{"CodesBeyondTheXRangeAreNeverOwn", {{Step::Focus}, event(300, true, false)}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

} // namespace
} // namespace trelvane
