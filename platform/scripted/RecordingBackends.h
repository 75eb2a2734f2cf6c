#pragma once

#include "engine/Interfaces.h"
#include "engine/v9module.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace trelvane {

// One thing the key output or the window asked of the outside world.
struct RecordedEvent {
    enum class Kind { Input, FocusNext, Wait };
    Kind kind = Kind::Input;
    KeyboardInput input;            // Input
    std::uint32_t milliseconds = 0; // Wait

    static RecordedEvent scanDown(std::uint16_t scan) { return keyInput(0, scan, 8); }
    static RecordedEvent scanUp(std::uint16_t scan) { return keyInput(0, scan, 10); }
    static RecordedEvent vkEvent(std::uint16_t vk, std::uint32_t flags) {
        return keyInput(vk, 0, flags);
    }
    static RecordedEvent keyInput(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
        RecordedEvent e;
        e.input.wVk = vk;
        e.input.wScan = scan;
        e.input.dwFlags = flags;
        return e;
    }
    static RecordedEvent focusNext() {
        RecordedEvent e;
        e.kind = Kind::FocusNext;
        return e;
    }
    static RecordedEvent wait(std::uint32_t ms) {
        RecordedEvent e;
        e.kind = Kind::Wait;
        e.milliseconds = ms;
        return e;
    }

    friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

// Records, without sending or waiting: in `events` every key operation the engine asks for
// (as a KeyRequestObserver), every wait and every move of the focus, in order; in `sent` the
// events that reached the injector. A send fails while `failSends` is set.
class RecordingKeyInjector final : public KeyInjector, public KeyRequestObserver, public Waiter {
public:
    bool isAvailable() const override { return true; }
    bool sendInput(const KeyboardInput& input) override {
        if (failSends) {
            return false;
        }
        sent.push_back(input);
        return true;
    }
    void keyRequested(const KeyboardInput& input) override {
        RecordedEvent e;
        e.input = input;
        events.push_back(e);
    }
    void wait(std::uint32_t milliseconds) override {
        events.push_back(RecordedEvent::wait(milliseconds));
    }
    void focusNext() { events.push_back(RecordedEvent::focusNext()); }

    std::vector<RecordedEvent> take() {
        std::vector<RecordedEvent> out;
        out.swap(events);
        return out;
    }
    std::vector<KeyboardInput> takeSent() {
        std::vector<KeyboardInput> out;
        out.swap(sent);
        return out;
    }

    std::vector<RecordedEvent> events;
    std::vector<KeyboardInput> sent;
    bool failSends = false;
};

// A shifter device that records each change of a button, in order, as "3 down" or "3 up".
// It cannot be made while `refuse` holds a trouble.
class RecordingShifterDevice final : public ShifterDevice {
public:
    bool isAvailable() const override { return true; }
    bool open() override {
        if (refuse.kind != DeviceTrouble::Kind::None) {
            return false;
        }
        m_open = true;
        ++opened;
        return true;
    }
    void close() override {
        m_open = false;
        ++closed;
    }
    bool isOpen() const override { return m_open; }
    bool setButton(int button, bool down) override {
        if (failSets) {
            return false;
        }
        changes.push_back(std::to_string(button) + (down ? " down" : " up"));
        return true;
    }
    DeviceTrouble trouble() const override { return refuse; }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(changes);
        return out;
    }

    std::vector<std::string> changes;
    DeviceTrouble refuse;
    bool failSets = false;
    int opened = 0;
    int closed = 0;

private:
    bool m_open = false;
};

// Gives the samples it was scripted with, one per read; an empty entry is a read
// that fails. When the script runs out, every read fails.
class ScriptedStickReader final : public StickReader {
public:
    bool isAvailable() const override { return true; }
    bool read(std::int16_t deviceId, StickSample& sample) override {
        lastDeviceId = deviceId;
        if (script.empty()) {
            return false;
        }
        std::optional<StickSample> next = script.front();
        script.pop_front();
        if (!next) {
            return false;
        }
        sample = *next;
        return true;
    }
    void push(std::uint32_t x, std::uint32_t y, std::uint32_t buttons = 0) {
        script.push_back(StickSample{x, y, 0, buttons});
    }
    void pushFailure() { script.push_back(std::nullopt); }
    // With a list of sticks set, it tells which are plugged in; plug() changes the list.
    bool canListSticks() const override { return sticks.has_value(); }
    std::vector<StickInfo> connectedSticks() override {
        return sticks.value_or(std::vector<StickInfo>{});
    }
    std::uint64_t deviceChanges() const override { return changes; }
    void plug(std::vector<StickInfo> now) {
        sticks = std::move(now);
        ++changes;
    }

    std::deque<std::optional<StickSample>> script;
    std::int16_t lastDeviceId = 0;
    std::optional<std::vector<StickInfo>> sticks;
    std::uint64_t changes = 0;
};

// A host without a window: the zone map refresh applies the reverse-zone rule and
// counts; messages, the selector and the device-id text are recorded.
class RecordingHost final : public ShifterHost {
public:
    void attach(Shifter& shifter) { m_shifter = &shifter; }

    void refreshZoneMap() override {
        ++refreshCount;
        if (m_shifter != nullptr) {
            m_shifter->applyReverseZoneRule();
        }
    }
    void setReverseSelectorVisible(bool visible) override { reverseSelectorVisible = visible; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void setDeviceIdText(const std::string& text) override {
        if (text != deviceIdField) {
            deviceIdField = text;
            ++deviceIdChanges;
        }
    }
    std::string deviceIdText() const override { return deviceIdField; }
    bool zoneEditingOn() const override { return editing; }
    void zoneEditStep() override { ++editSteps; }

    int refreshCount = 0;
    bool reverseSelectorVisible = true;
    std::vector<std::string> messages;
    std::string deviceIdField = "2";
    int deviceIdChanges = 0;
    bool editing = false;
    int editSteps = 0;

private:
    Shifter* m_shifter = nullptr;
};

} // namespace trelvane
