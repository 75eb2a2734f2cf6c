// SDL's joystick reading on a real kernel: sticks made with uinput, as evdev devices that
// udev (or, with SDL_JOYSTICK_DISABLE_UDEV=1, SDL's own scan of /dev/input) announces. Runs
// as root inside the virtual machine, once in each way.
#include "engine/v9module.h"
#include "platform/linux/SdlStickReader.h"
#include "tests/vm/InputDevices.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

namespace trelvane {
namespace {

using vm::Milliseconds;
using vm::UinputStick;

// Long enough for udev to announce a device in the emulated machine.
constexpr Milliseconds kArrival{30000};
// A centred stick may read up to 1 % of the travel away from the middle.
constexpr std::uint32_t kCentreTolerance = 655;

// Reads device `id` until the sample satisfies `want` or the time is up; the last sample
// read is left in `sample`. False when no read succeeded or `want` never held.
bool readUntil(SdlStickReader& reader, std::int16_t id, StickSample& sample,
               const std::function<bool(const StickSample&)>& want,
               Milliseconds timeout = kArrival) {
    bool ok = false;
    vm::waitFor(
        [&] {
            StickSample s;
            // A failed read counts as "not yet" and the polling goes on. As `sample` is assigned
            // only after a good read, the failure messages can still show the last values that
            // came.
            if (!reader.read(id, s)) {
                ok = false;
                return false;
            }
            sample = s;
            ok = want(s);
            return ok;
        },
        timeout);
    return ok;
}

// Accepts the first sample that comes, and so waits just until SDL has found the device and the
// reader has given it this id.
bool readsAtAll(SdlStickReader& reader, std::int16_t id, StickSample& sample) {
    return readUntil(reader, id, sample, [](const StickSample&) { return true; });
}

std::uint32_t distance(std::uint32_t a, std::uint32_t b) {
    // The operands are unsigned, so the smaller is taken from the larger: 32700 and 32768 give 68,
    // where a plain a - b would wrap round to 4294967228.
    return a > b ? a - b : b - a;
}

// SDL's list of joysticks, for the failure messages.
std::string sdlList() {
    std::ostringstream os;
    os << "SDL's list:";
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        const char* name = SDL_JoystickNameForIndex(i);
        const char* path = SDL_JoystickPathForIndex(i);
        os << " [" << i << ": " << (name ? name : "?") << ", " << (path ? path : "?") << ']';
    }
    return os.str();
}

const char* how() {
    const char* v = std::getenv("SDL_JOYSTICK_DISABLE_UDEV");
    return v != nullptr && *v == '1' ? "without udev" : "with udev";
}

struct RangeCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int minimum;
    int maximum;
};

class KernelStickRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(KernelStickRangeTest, AxisEndsReadAsTheEndsOfTheScaleAndTheCentreAsTheMiddle) {
    const RangeCase& c = GetParam();
    SCOPED_TRACE(how());
    UinputStick stick("Trelvane test stick", c.minimum, c.maximum);
    ASSERT_TRUE(stick.plugged()) << stick.error();
    SdlStickReader reader;
    ASSERT_TRUE(reader.isAvailable()) << reader.failure();
    StickSample s;
    ASSERT_TRUE(readsAtAll(reader, 0, s)) << "SDL did not find the stick";

    // The axes go to opposite ends, so swapped or reversed axes would show. The next move turns
    // both round.
    stick.move(c.minimum, c.maximum);
    EXPECT_TRUE(readUntil(reader, 0, s, [](auto& v) { return v.X == 0 && v.Y == 65535; }))
        << "X " << s.X << ", Y " << s.Y;
    stick.move(c.maximum, c.minimum);
    EXPECT_TRUE(readUntil(reader, 0, s, [](auto& v) { return v.X == 65535 && v.Y == 0; }))
        << "X " << s.X << ", Y " << s.Y;
    // Whole-number division gives -1, 127 and 511 for the three ranges, each half a unit below the
    // true middle. In the byte range 127 comes to about 32639 of 65535, some 129 below 32768 and
    // well within the tolerance.
    const int centre = c.minimum + (c.maximum - c.minimum) / 2;
    stick.move(centre, centre);
    EXPECT_TRUE(readUntil(reader, 0, s,
                          [](auto& v) {
                              return distance(v.X, 32768) <= kCentreTolerance &&
                                     distance(v.Y, 32768) <= kCentreTolerance;
                          }))
        << "X " << s.X << ", Y " << s.Y;
}

INSTANTIATE_TEST_SUITE_P(Ranges, KernelStickRangeTest,
                         ::testing::Values(RangeCase{"Signed16", -32768, 32767},
                                           RangeCase{"Byte", 0, 255},
                                           RangeCase{"TenBits", 0, 1023}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(KernelStickTest, TheFirstTwoButtonsAreButtonBitsOneAndTwo) {
    SCOPED_TRACE(how());
    UinputStick stick("Trelvane test stick", -32768, 32767);
    ASSERT_TRUE(stick.plugged()) << stick.error();
    SdlStickReader reader;
    StickSample s;
    ASSERT_TRUE(readsAtAll(reader, 0, s)) << "SDL did not find the stick";
    // The cases run on one stick without a reset between them, and each differs from the one
    // before, so a stale sample cannot pass. The second releases one button and presses the other
    // in a single report, and the last shows that both come up again.
    const struct {
        bool first, second;
        std::uint32_t bits;
    } cases[] = {{true, false, kButton1},
                 {false, true, kButton2},
                 {true, true, kButton1 | kButton2},
                 {false, false, 0}};
    for (const auto& b : cases) {
        stick.buttons(b.first, b.second);
        // Compares the whole value and not single bits, so a further button bit would fail the
        // case.
        EXPECT_TRUE(readUntil(reader, 0, s, [&](auto& v) { return v.Buttons == b.bits; }))
            << "buttons " << b.first << b.second << " read as " << s.Buttons;
    }
}

// Sticks plugged after the reader started, and sticks there before it (udev has dealt with
// them, as with sticks plugged in before the program starts).
class KernelStickPlugTest : public ::testing::TestWithParam<bool> {
protected:
    void plugTwo(bool readerFirst) {
        if (readerFirst) {
            reader = std::make_unique<SdlStickReader>();
        }
        first = std::make_unique<UinputStick>("Trelvane test stick A", -32768, 32767);
        ASSERT_TRUE(first->plugged()) << first->error();
        // The position serves as the stick's mark: A at the low end reads X 0 and B at the high
        // end 65535, which is how the tests tell which stick stands behind an id.
        first->move(-32768, 0);
        // The second is plugged once the first has arrived.
        if (readerFirst) {
            StickSample s;
            ASSERT_TRUE(readsAtAll(*reader, 0, s)) << "SDL did not find stick A";
        }
        second = std::make_unique<UinputStick>("Trelvane test stick B", -32768, 32767);
        ASSERT_TRUE(second->plugged()) << second->error();
        second->move(32767, 0);
        if (!readerFirst) {
            vm::settleUdev();
            reader = std::make_unique<SdlStickReader>();
        }
        // Checked last because in one of the two orders the reader has only just been made.
        ASSERT_TRUE(reader->isAvailable()) << reader->failure();
    }
    void plugTwo() { plugTwo(GetParam()); }
    bool reads(std::int16_t id, std::uint32_t x) {
        StickSample s;
        return readUntil(*reader, id, s, [&](auto& v) { return v.X == x; });
    }

    // Members are destroyed in reverse order, so both sticks go before the reader does.
    std::unique_ptr<SdlStickReader> reader;
    std::unique_ptr<UinputStick> first;
    std::unique_ptr<UinputStick> second;
};

TEST_P(KernelStickPlugTest, TwoSticksGetDeviceIdsZeroAndOneInTheOrderTheyWerePlugged) {
    SCOPED_TRACE(how());
    ASSERT_NO_FATAL_FAILURE(plugTwo());
    EXPECT_TRUE(reads(0, 0)) << "device id 0 is not stick A; " << sdlList();
    EXPECT_TRUE(reads(1, 65535)) << "device id 1 is not stick B; " << sdlList();
    StickSample s;
    // One read without waiting is enough here, as both sticks have already been found.
    EXPECT_FALSE(reader->read(2, s));
}

TEST_P(KernelStickPlugTest, AnUnpluggedStickFailsAtOnceAndReadsUnderItsIdWhenPluggedAgain) {
    SCOPED_TRACE(how());
    ASSERT_NO_FATAL_FAILURE(plugTwo());
    ASSERT_TRUE(reads(0, 0));
    ASSERT_TRUE(reads(1, 65535));

    first->unplug();
    StickSample s;
    // Calls read() directly and not through reads(), which would poll and so hide a first read
    // that still gave the old sample.
    EXPECT_FALSE(reader->read(0, s)) << "the first read after stick A went";
    EXPECT_FALSE(reader->read(0, s)) << "and the next";
    EXPECT_TRUE(reads(1, 65535)) << "stick B keeps device id 1";
    // Asked again after stick B has been read, to show that B has not moved down into the free
    // place.
    EXPECT_FALSE(reader->read(0, s)) << "device id 0 reads another stick";

    ASSERT_TRUE(first->plug()) << first->error();
    first->move(-32768, 0);
    // Polls, because the new device takes time to arrive. X 0 can only be stick A, since B still
    // stands at 65535.
    EXPECT_TRUE(reads(0, 0)) << "stick A plugged in again is not device id 0";
    EXPECT_TRUE(reads(1, 65535));

    second->unplug();
    EXPECT_FALSE(reader->read(1, s)) << "the first read after stick B went";
    EXPECT_TRUE(reads(0, 0));
    ASSERT_TRUE(second->plug()) << second->error();
    second->move(32767, 0);
    EXPECT_TRUE(reads(1, 65535)) << "stick B plugged in again is not device id 1";
}

// Bool() runs each test with false and with true, the value that plugTwo() takes as readerFirst.
// The prefix is left empty, so the suite's name stands alone.
INSTANTIATE_TEST_SUITE_P(, KernelStickPlugTest, ::testing::Bool(), [](const auto& p) {
    return std::string(p.param ? "PluggedWhileReading" : "PluggedBeforeTheReaderStarted");
});

} // namespace
} // namespace trelvane
