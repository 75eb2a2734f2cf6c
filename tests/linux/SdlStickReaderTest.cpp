/*
 * Moves joysticks of SDL's virtual driver and checks what SdlStickReader reports for them: scaled
 * axes, button bits, device ids, the list of sticks and the count of changes. A test attaches a
 * virtual stick, sets its state through a handle of its own, then calls the reader, which has to
 * find the joystick and its new state by itself. The reader must exist before a stick is attached
 * and outlive it, as the joystick subsystem is up only while some reader lives. Expected ids are
 * worked out from the number of joysticks present beforehand, so real ones on the machine don't
 * upset them.
 */
#include "platform/linux/SdlStickReader.h"

#include "engine/v9module.h"
#include "platform/linux/UinputShifterDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace trelvane {
namespace {

// A joystick of SDL's virtual driver, with a handle of the test's own to move it.
class VirtualStick {
public:
    // Needs the joystick subsystem to be running already. The index is only the place in SDL's
    // list at the time of attaching and shifts when an earlier joystick goes; the instance id
    // stays with this joystick, so detach() relies on that instead.
    VirtualStick(int axes, int buttons, const char* name = nullptr, Uint16 vendor = 0,
                 Uint16 product = 0) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        m_index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(m_index, 0) << SDL_GetError();
        m_instance = SDL_JoystickGetDeviceInstanceID(m_index);
        m_handle = SDL_JoystickOpen(m_index);
        EXPECT_NE(m_handle, nullptr) << SDL_GetError();
    }
    ~VirtualStick() { detach(); }
    int index() const { return m_index; }
    // Axes and buttons beyond the end of the vectors keep their last state, so an empty button
    // list releases nothing. SDL applies the new values at its next joystick update, not here,
    // which leaves it to the reader's read to bring them in.
    void set(std::vector<Sint16> axes, std::vector<bool> buttons = {}) {
        for (std::size_t i = 0; i < axes.size(); ++i) {
            SDL_JoystickSetVirtualAxis(m_handle, static_cast<int>(i), axes[i]);
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            SDL_JoystickSetVirtualButton(m_handle, static_cast<int>(i), buttons[i] ? 1 : 0);
        }
    }
    void detach() {
        if (m_handle != nullptr) {
            SDL_JoystickClose(m_handle);
            // The null handle marks the stick as gone, so the destructor can follow an explicit
            // detach() without detaching twice.
            m_handle = nullptr;
            // Earlier joysticks may have gone since: find this one's place now.
            for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                if (SDL_JoystickGetDeviceInstanceID(i) == m_instance) {
                    SDL_JoystickDetachVirtual(i);
                }
            }
        }
    }

private:
    int m_index = -1;
    SDL_JoystickID m_instance = -1;
    SDL_Joystick* m_handle = nullptr;
};

// The framework builds a new fixture, and so a new reader, for each test. Sticks local to a test
// body are destroyed before the fixture, which means they detach while the reader still holds SDL
// open.
class SdlStickReaderTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so no stick is attached without a working
    // subsystem.
    void SetUp() override { ASSERT_TRUE(reader.isAvailable()) << reader.failure(); }

    SdlStickReader reader;
    StickSample sample;
};

TEST_F(SdlStickReaderTest, AxesAndButtonsOnTheWindowsScale) {
    VirtualStick stick(3, 4);
    const auto id = static_cast<std::int16_t>(stick.index());
    // Each axis is SDL's signed value plus 32768: -32768 gives 0, 0 gives 32768, 100 gives 32868
    // and 32767 gives 65535. The rows share one stick and run in order; those with no button list
    // come before the first press, and later rows name the buttons they need released.
    const struct {
        const char* name;
        std::vector<Sint16> axes;
        std::vector<bool> buttons;
        StickSample expected;
    } cases[] = {
        {"full left and forward", {-32768, -32768, -32768}, {}, {0, 0, 0, 0}},
        {"full right and back", {32767, 32767, 32767}, {}, {65535, 65535, 65535, 0}},
        {"centre", {0, 0, 0}, {}, {32768, 32768, 32768, 0}},
        {"just left of centre", {-1, 1, -2}, {}, {32767, 32769, 32766, 0}},
        {"button 1", {100, -100, 0}, {true, false}, {32868, 32668, 32768, kButton1}},
        {"button 2", {0, 0, 0}, {false, true}, {32768, 32768, 32768, kButton2}},
        {"both buttons", {0, 0, 0}, {true, true}, {32768, 32768, 32768, kButton1 | kButton2}},
        {"buttons 3 and 4 are not read",
         {0, 0, 0},
         {false, false, true, true},
         {32768, 32768, 32768, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stick.set(c.axes, c.buttons);
        // The sample is carried over from the row before, so a field the reader failed to write
        // would show up as a stale value.
        ASSERT_TRUE(reader.read(id, sample));
        EXPECT_EQ(sample.X, c.expected.X);
        EXPECT_EQ(sample.Y, c.expected.Y);
        EXPECT_EQ(sample.Z, c.expected.Z);
        EXPECT_EQ(sample.Buttons, c.expected.Buttons);
    }
}

// Missing axes do not share one default: Y falls back to the middle, 32768, while Z falls back to
// 0.
TEST_F(SdlStickReaderTest, AStickWithFewerAxesAndButtons) {
    VirtualStick stick(1, 1);
    stick.set({-32768}, {true});
    ASSERT_TRUE(reader.read(static_cast<std::int16_t>(stick.index()), sample));
    EXPECT_EQ(sample.X, 0u);
    EXPECT_EQ(sample.Y, 32768u) << "no second axis: the middle";
    EXPECT_EQ(sample.Z, 0u) << "no third axis: 0, as Windows gives it";
    EXPECT_EQ(sample.Buttons, kButton1);
}

TEST_F(SdlStickReaderTest, UnpluggedFailsAndAJoystickArrivingAtThatPlaceIsRead) {
    auto stick = std::make_unique<VirtualStick>(2, 2);
    const auto id = static_cast<std::int16_t>(stick->index());
    stick->set({-32768, 32767}, {true, false});
    ASSERT_TRUE(reader.read(id, sample));

    stick->detach();
    // Values that the first read did not give, so that a failed read writing to the sample would
    // be noticed.
    sample = StickSample{1, 2, 3, 4};
    EXPECT_FALSE(reader.read(id, sample));
    EXPECT_FALSE(reader.read(id, sample)) << "and on every tick after";
    EXPECT_EQ(sample.X, 1u) << "a failed read leaves the sample alone";
    EXPECT_EQ(sample.Buttons, 4u);

    // The new stick is attached before the old object is destroyed, which is harmless as that one
    // has already detached. It has a third axis where the first had none, so a Z of 32768 instead
    // of 0 shows that the new joystick is being read.
    stick = std::make_unique<VirtualStick>(3, 2);
    // The rest depends on SDL giving the newcomer the same index, so a difference ends the test
    // here.
    ASSERT_EQ(stick->index(), id);
    stick->set({32767, -32768, 0}, {false, true});
    ASSERT_TRUE(reader.read(id, sample));
    EXPECT_EQ(sample.X, 65535u);
    EXPECT_EQ(sample.Y, 0u);
    EXPECT_EQ(sample.Z, 32768u);
    EXPECT_EQ(sample.Buttons, kButton2);
}

TEST_F(SdlStickReaderTest, DeviceIdsArePlacesThatKeepTheirJoystick) {
    const int before = SDL_NumJoysticks();
    auto first = std::make_unique<VirtualStick>(2, 2);
    VirtualStick second(2, 2);
    ASSERT_EQ(first->index(), before);
    ASSERT_EQ(second.index(), before + 1);
    first->set({-32768, -32768});
    second.set({32767, 32767});
    const auto id1 = static_cast<std::int16_t>(before);
    const auto id2 = static_cast<std::int16_t>(before + 1);
    ASSERT_TRUE(reader.read(id1, sample));
    EXPECT_EQ(sample.X, 0u);
    ASSERT_TRUE(reader.read(id2, sample));
    EXPECT_EQ(sample.X, 65535u);
    ASSERT_TRUE(reader.read(id1, sample)) << "switching back and forth";
    EXPECT_EQ(sample.X, 0u);

    EXPECT_FALSE(reader.read(static_cast<std::int16_t>(before + 2), sample)) << "past the list";
    EXPECT_FALSE(reader.read(-1, sample));
    EXPECT_FALSE(reader.read(32767, sample));

    // The first goes: its place is empty and the second keeps its own.
    first->detach();
    EXPECT_FALSE(reader.read(id1, sample)) << "the place of a joystick that went";
    ASSERT_TRUE(reader.read(id2, sample));
    EXPECT_EQ(sample.X, 65535u);

    // One plugged in takes the lowest free place, the one left empty.
    VirtualStick third(2, 2);
    third.set({0, -32768});
    ASSERT_TRUE(reader.read(id1, sample));
    EXPECT_EQ(sample.X, 32768u);
    EXPECT_EQ(sample.Y, 0u);
    ASSERT_TRUE(reader.read(id2, sample));
    EXPECT_EQ(sample.X, 65535u);
    EXPECT_FALSE(reader.read(SdlStickReader::kPlaces, sample)) << "past the last place";
}

TEST_F(SdlStickReaderTest, TheSticksPluggedInAreListedAndEachChangeIsCounted) {
    const auto before = static_cast<std::int16_t>(SDL_NumJoysticks());
    EXPECT_TRUE(reader.canListSticks());
    // Lets the reader take in what is already connected, so the count noted next is a settled
    // baseline. The result is ignored here and in the later reads of id 0, since that place may be
    // empty.
    reader.read(0, sample);
    const std::uint64_t changes = reader.deviceChanges();

    auto wheel = std::make_unique<VirtualStick>(2, 2, "Wheel");
    VirtualStick stick(2, 2, "Stick 2");
    reader.read(0, sample);
    EXPECT_GT(reader.deviceChanges(), changes) << "the reads see the sticks come";
    const std::vector<StickInfo> both = reader.connectedSticks();
    ASSERT_EQ(both.size(), static_cast<std::size_t>(before) + 2);
    EXPECT_EQ(both[static_cast<std::size_t>(before)], (StickInfo{before, "Wheel"}));
    EXPECT_EQ(both.back(), (StickInfo{static_cast<std::int16_t>(before + 1), "Stick 2"}));

    const std::uint64_t withBoth = reader.deviceChanges();
    reader.read(0, sample);
    // This id is the wheel's place, so reading a connected stick must not count as a change
    // either.
    reader.read(before, sample);
    EXPECT_EQ(reader.deviceChanges(), withBoth) << "no change, no count";

    // The wheel goes: its place is left empty, the stick keeps its own.
    wheel->detach();
    reader.read(0, sample);
    EXPECT_GT(reader.deviceChanges(), withBoth);
    const std::vector<StickInfo> one = reader.connectedSticks();
    // The list leaves out empty places but keeps the ids: with no other joysticks, one entry
    // remains and its id is 1, not 0.
    ASSERT_EQ(one.size(), static_cast<std::size_t>(before) + 1);
    EXPECT_EQ(one.back(), (StickInfo{static_cast<std::int16_t>(before + 1), "Stick 2"}));
}

// The shifter device is a joystick too, to SDL: plugged in before the stick, it would take the
// stick's device id. It takes no place and is never read, whichever id is asked; a joystick
// that has only its name or only its ids is an ordinary one.
TEST_F(SdlStickReaderTest, TheShifterDeviceIsNeitherListedNorRead) {
    constexpr Uint16 kVendor = UinputShifterDevice::kVendor;
    constexpr Uint16 kProduct = UinputShifterDevice::kProduct;
    // Name, vendor and product must all match for a joystick to be skipped; each later row breaks
    // at least one of the three.
    const struct {
        const char* name;
        Uint16 vendor;
        Uint16 product;
        bool skipped;
    } cases[] = {
        {"Trelvane shifter", kVendor, kProduct, true},
        {"Trelvane shifter", 0x1209, kProduct, false},
        {"Trelvane shifter", kVendor, 0x0001, false},
        {"Trelvane shifter", 0, 0, false},
        {"Trelvane shifter 2", kVendor, kProduct, false},
        {"Wheel", kVendor, kProduct, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.skipped ? ", skipped" : ", listed"));
        // A new reader for each row starts with no places left over from the sticks of the row
        // before.
        SdlStickReader fresh;
        ASSERT_TRUE(fresh.isAvailable());
        const auto before = static_cast<std::int16_t>(SDL_NumJoysticks());
        // Attached ahead of the stick on purpose, so that a shifter wrongly given a place would
        // push the stick's id up by one.
        VirtualStick shifter(2, 8, c.name, c.vendor, c.product);
        VirtualStick stick(2, 2, "Stick");
        // Told apart by what they read: the shifter full left with button 1 down.
        shifter.set({-32768, -32768}, {true, false, true});
        stick.set({32767, 0}, {false, true});

        const auto shifterAt = before;
        // With no other joysticks, the stick has id 0 when the shifter is skipped and id 1 when it
        // is listed.
        const auto stickAt = static_cast<std::int16_t>(c.skipped ? before : before + 1);
        std::vector<StickInfo> expected;
        for (std::int16_t id = 0; id < before; ++id) {
            expected.push_back({id, SDL_JoystickNameForIndex(id)});
        }
        if (!c.skipped) {
            expected.push_back({shifterAt, c.name});
        }
        expected.push_back({stickAt, "Stick"});
        EXPECT_EQ(fresh.connectedSticks(), expected);

        // Runs one id past either end of the valid range, so a shifter reachable under an
        // unexpected id would be found.
        for (int id = -1; id <= SdlStickReader::kPlaces; ++id) {
            SCOPED_TRACE("device id " + std::to_string(id));
            StickSample s{1, 2, 3, 4};
            const bool read = fresh.read(static_cast<std::int16_t>(id), s);
            // Tested first because shifterAt and stickAt are the same id when the shifter is
            // skipped.
            if (id == stickAt) {
                ASSERT_TRUE(read);
                EXPECT_EQ(s.X, 65535u);
                EXPECT_EQ(s.Buttons, kButton2);
            } else if (!c.skipped && id == shifterAt) {
                ASSERT_TRUE(read);
                EXPECT_EQ(s.X, 0u);
                EXPECT_EQ(s.Buttons, kButton1);
            } else if (id >= 0 && id < before) {
                EXPECT_TRUE(read) << "a joystick of the test machine";
            } else {
                EXPECT_FALSE(read);
            }
            EXPECT_FALSE(read && s.X == 0u && c.skipped) << "the shifter was read";
        }
    }
}

// Does without the fixture, whose own reader would keep the joystick subsystem running and defeat
// the check that it shuts down.
TEST(SdlStickReaderLifeTest, TwoReadersAndARestart) {
    {
        SdlStickReader a;
        SdlStickReader b;
        ASSERT_TRUE(a.isAvailable());
        ASSERT_TRUE(b.isAvailable());
        // Declared after both readers, so it detaches before either of them lets go of SDL.
        VirtualStick stick(2, 2);
        stick.set({0, 0});
        StickSample s;
        EXPECT_TRUE(a.read(static_cast<std::int16_t>(stick.index()), s));
        EXPECT_TRUE(b.read(static_cast<std::int16_t>(stick.index()), s));
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u) << "the last reader shuts the subsystem";
    // Starting again after a full shutdown must work as it did the first time.
    SdlStickReader again;
    EXPECT_TRUE(again.isAvailable());
    // The hints keep SDL from installing its own signal handlers and let joystick input arrive
    // without a focused window.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS), "1");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");
    // Reading sticks must not bring up SDL's video subsystem.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

} // namespace
} // namespace trelvane
