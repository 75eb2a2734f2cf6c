#pragma once

#include "engine/BackendReports.h"
#include "engine/Interfaces.h"

#include <linux/input-event-codes.h>

#include <bitset>
#include <cstdint>
#include <functional>
#include <utility>

namespace trelvane {

// Takes the troubles a Linux key injector meets while it runs (a code with no key, a failed
// write, the key guard gone), as data.
using KeyOutputTroubleSink = std::function<void(const KeyOutputTrouble& trouble)>;

// A key injector of the Linux backends: maps scan codes and virtual-key codes through the
// tables to Linux input key codes and emits each event as one change of that key. It keeps
// no record of which key is down: the key output passes on only real changes. A code that
// names no key here is not sent and is reported once.
class EvdevKeyInjector : public KeyInjector {
public:
    // Without a sink the troubles go unheard.
    explicit EvdevKeyInjector(KeyOutputTroubleSink troubles);
    EvdevKeyInjector(const EvdevKeyInjector&) = delete;
    EvdevKeyInjector& operator=(const EvdevKeyInjector&) = delete;

    // False only when the event did not go out; a code with no key has nothing to send.
    bool sendInput(const KeyboardInput& input) final;
    // The Linux key code an event names, or 0 when it names none.
    static std::uint16_t keyOf(const KeyboardInput& input);
    // Hears each change of a key that went out (not while the program ends abnormally).
    void setEmitListener(std::function<void(std::uint16_t key, bool down)> listener) {
        m_emitted = std::move(listener);
    }

protected:
    // Puts out one change of a key's state; false when it did not go out. Async-signal-safe
    // where the derived class says so.
    virtual bool emitKey(std::uint16_t key, bool down) = 0;
    // Whether the device can send the key.
    virtual bool canSend(std::uint16_t key) const = 0;
    void report(const KeyOutputTrouble& trouble) const;

private:
    void reportNoKey(bool byScanCode, std::uint16_t code);

    KeyOutputTroubleSink m_troubles;
    std::function<void(std::uint16_t key, bool down)> m_emitted;
    std::bitset<65536> m_reportedScan;
    std::bitset<65536> m_reportedVirtual;
};

} // namespace trelvane
