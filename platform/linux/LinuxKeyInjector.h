#pragma once

#include "engine/Interfaces.h"

#include <linux/input-event-codes.h>

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

namespace trelvane {

// Takes the texts a Linux backend reports while it runs (a code with no key, a failed
// write): English, a line feed, then Chinese.
using ReportSink = std::function<void(const std::string& text)>;

// Writes the text and a line feed to standard error.
void reportToStandardError(const std::string& text);

// A key injector of the Linux backends. The app calls flush() after every tick and
// before every wait inside a tick (FlushingWaiter does the latter); destroying the
// injector releases the keys it holds.
class LinuxKeyInjector : public KeyInjector {
public:
    // Sends the events queued since the last flush.
    virtual void flush() = 0;
    // Releases every key this injector holds down, then flushes.
    virtual void releaseAll() = 0;
};

// Keeps keys as Linux input key codes: maps scan codes and virtual-key codes through
// the tables, passes on only a change of a key's state (a key-up for a key not held, a
// key-down for a key held, would change nothing), and reports a code without a key
// once. Derived classes call releaseAll() from their destructors.
class EvdevKeyInjector : public LinuxKeyInjector {
public:
    explicit EvdevKeyInjector(ReportSink report);
    ~EvdevKeyInjector() override;
    EvdevKeyInjector(const EvdevKeyInjector&) = delete;
    EvdevKeyInjector& operator=(const EvdevKeyInjector&) = delete;

    void sendInput(const KeyboardInput& input) final;
    void keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                    std::uintptr_t extraInfo) final;
    void releaseAll() final;

    bool holds(std::uint16_t key) const { return key < KEY_CNT && m_held.test(key); }
    bool holdsAny() const { return m_held.any(); }

    // Releases the keys of every injector still alive; runs at exit() by itself.
    static void releaseAllInjectors();

protected:
    // Puts out one change of a key's state; false when it did not go out.
    virtual bool emitKey(std::uint16_t key, bool down) = 0;
    // Whether the device can send the key.
    virtual bool canSend(std::uint16_t key) const = 0;
    void report(const std::string& text) const;

private:
    void send(std::uint16_t wVk, std::uint16_t wScan, std::uint32_t flags);
    void reportNoKey(bool byScanCode, std::uint16_t code);

    ReportSink m_report;
    std::bitset<KEY_CNT> m_held;
    std::bitset<65536> m_reportedScan;
    std::bitset<65536> m_reportedVirtual;
    // The injectors alive, so that exit() can release their keys.
    EvdevKeyInjector* m_previous = nullptr;
    EvdevKeyInjector* m_next = nullptr;
};

// Nothing to send keys with: every event is dropped.
class NullLinuxKeyInjector final : public LinuxKeyInjector {
public:
    bool isAvailable() const override { return false; }
    void sendInput(const KeyboardInput&) override {}
    void keybdEvent(std::uint8_t, std::uint8_t, std::uint32_t, std::uintptr_t) override {}
    void flush() override {}
    void releaseAll() override {}
};

// Flushes the injector before each wait, so that the key-down of a press-then-release
// reaches the game 50 ms before its key-up rather than together with it.
class FlushingWaiter final : public Waiter {
public:
    FlushingWaiter(LinuxKeyInjector& keys, Waiter& waiter) : m_keys(keys), m_waiter(waiter) {}
    void wait(std::uint32_t milliseconds) override {
        m_keys.flush();
        m_waiter.wait(milliseconds);
    }

private:
    LinuxKeyInjector& m_keys;
    Waiter& m_waiter;
};

} // namespace trelvane
