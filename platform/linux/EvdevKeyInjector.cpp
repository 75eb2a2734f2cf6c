#include "platform/linux/EvdevKeyInjector.h"

#include "engine/ScanCodes.h"
#include "platform/linux/AbnormalEnd.h"
#include "platform/linux/KeyCodes.h"

#include <utility>

namespace trelvane {

EvdevKeyInjector::EvdevKeyInjector(KeyOutputTroubleSink troubles)
    : m_troubles(std::move(troubles)) {}

std::uint16_t EvdevKeyInjector::keyOf(const KeyboardInput& input) {
    const bool byScanCode = (input.dwFlags & keyevent::ScanCode) != 0;
    // The extended-key flag names a key only together with a scan code. With a
    // virtual-key code it is ignored: the key-down of such a key carries it and the
    // key-up does not, and both must name the same key.
    const bool extended = (input.dwFlags & keyevent::ExtendedKey) != 0;
    return byScanCode ? linuxKeyForScanCode(input.wScan, extended)
                      : linuxKeyForVirtualKey(input.wVk);
}

bool EvdevKeyInjector::sendInput(const KeyboardInput& input) {
    const bool down = (input.dwFlags & keyevent::KeyUp) == 0;
    const std::uint16_t key = keyOf(input);
    if (key == 0 || !canSend(key)) {
        const bool byScanCode = (input.dwFlags & keyevent::ScanCode) != 0;
        reportNoKey(byScanCode, byScanCode ? fullScanCode(input) : input.wVk);
        return true;
    }
    const bool sent = emitKey(key, down);
    if (sent && m_emitted && !endingAbnormally()) {
        m_emitted(key, down);
    }
    return sent;
}

void EvdevKeyInjector::report(const KeyOutputTrouble& trouble) const {
    if (m_troubles && !endingAbnormally()) {
        m_troubles(trouble);
    }
}

void EvdevKeyInjector::reportNoKey(bool byScanCode, std::uint16_t code) {
    // Code 0 is how a key table says "no key": nothing to report.
    if (code == 0) {
        return;
    }
    auto& reported = byScanCode ? m_reportedScan : m_reportedVirtual;
    if (reported.test(code)) {
        return;
    }
    reported.set(code);
    KeyOutputTrouble trouble;
    trouble.kind = KeyOutputTrouble::Kind::NoKeyForCode;
    trouble.byScanCode = byScanCode;
    trouble.code = code;
    report(trouble);
}

} // namespace trelvane
