#include "platform/linux/OwnKeyEvents.h"
#include "platform/test/RecordingBackends.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <vector>

namespace trelvane {
namespace {

// Gear 3's default key, scan code 8: the key 7, Linux KEY_7, X key code 16.
constexpr std::uint16_t kScan7 = 8;
constexpr std::uint32_t kX7 = KEY_7 + 8;
constexpr std::uint32_t kX1 = KEY_1 + 8;

struct Step {
    enum Kind { Focus, Unfocus, Emitted, Hold, Release, Event };
    Kind kind;
    bool down = false;         // Emitted, Event: a press or key-down
    std::uint32_t keycode = 0; // Event
    bool own = false;          // Event: what the rule is to say
};

Step emitted(bool down) {
    return {Step::Emitted, down};
}
Step event(std::uint32_t keycode, bool press, bool own) {
    return {Step::Event, press, keycode, own};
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
        case Step::Emitted:
            rule.emitted(KEY_7, step.down);
            break;
        case Step::Hold:
            output.pressScanKey(kScan7);
            break;
        case Step::Release:
            output.releaseScanKey(kScan7);
            break;
        case Step::Event:
            EXPECT_EQ(rule.isOwn(step.keycode, step.down), step.own)
                << (step.down ? "press " : "release ") << step.keycode;
            break;
        }
    }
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
        Case{"TheRepeatsOfAHeldKey",
             {{Step::Hold},
              {Step::Focus},
              event(kX7, true, true),
              event(kX7, true, true),
              {Step::Release},
              emitted(false),
              event(kX7, false, true),
              event(kX7, true, false)}},
        // Released while no window of the program had the focus: the release that comes
        // once one has it follows a press taken as the program's own.
        Case{"TheReleaseOfATakenPress",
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
        Case{"CodesBeyondTheXRangeAreNeverOwn", {{Step::Focus}, event(300, true, false)}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

} // namespace
} // namespace trelvane
