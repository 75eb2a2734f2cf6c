/*
 * Turns keyboard events into changes of Linux keys and remembers in m_held which keys are down, so
 * that repeats are dropped and held keys can be released. Living injectors form a linked list,
 * which an exit handler walks to release their keys.
 */
#include "platform/linux/LinuxKeyInjector.h"

#include "platform/linux/KeyCodes.h"
#include "ui/KeyOutputTexts.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace trelvane {

namespace {

// Head of the list; the newest injector comes first.
EvdevKeyInjector* g_firstInjector = nullptr;
bool g_atExitInstalled = false;

} // namespace

void reportToStandardError(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// An empty sink is replaced by standard error, so report() can call m_report unchecked. The exit
// handler is registered once; if that fails, the next constructor tries again.
EvdevKeyInjector::EvdevKeyInjector(ReportSink report)
    : m_report(report ? std::move(report) : ReportSink(reportToStandardError)) {
    if (!g_atExitInstalled) {
        g_atExitInstalled = std::atexit(&EvdevKeyInjector::releaseAllInjectors) == 0;
    }
    m_next = g_firstInjector;
    if (m_next != nullptr) {
        m_next->m_previous = this;
    }
    g_firstInjector = this;
}

// Only unlinks. Keys must be released earlier, in the derived destructor, as emitKey() has no
// implementation left here.
EvdevKeyInjector::~EvdevKeyInjector() {
    if (m_previous != nullptr) {
        m_previous->m_next = m_next;
    } else {
        g_firstInjector = m_next;
    }
    if (m_next != nullptr) {
        m_next->m_previous = m_previous;
    }
}

void EvdevKeyInjector::releaseAllInjectors() {
    for (EvdevKeyInjector* i = g_firstInjector; i != nullptr; i = i->m_next) {
        i->releaseAll();
    }
}

void EvdevKeyInjector::sendInput(const KeyboardInput& input) {
    send(input.wVk, input.wScan, input.dwFlags);
}

void EvdevKeyInjector::keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                                  std::uintptr_t) {
    send(vk, scan, flags);
}

void EvdevKeyInjector::send(std::uint16_t wVk, std::uint16_t wScan, std::uint32_t flags) {
    const bool down = (flags & keyevent::KeyUp) == 0;
    const bool byScanCode = (flags & keyevent::ScanCode) != 0;
    // The extended-key flag names a key only together with a scan code. With a
    // virtual-key code it is ignored: the key-down of such a key carries it and the
    // key-up does not, and both must name the same key.
    const bool extended = (flags & keyevent::ExtendedKey) != 0;
    const std::uint16_t key =
        byScanCode ? linuxKeyForScanCode(wScan, extended) : linuxKeyForVirtualKey(wVk);
    if (key == 0 || !canSend(key)) {
        // Puts the prefix back for the report, so 0x11 with the extended flag is noted as 0xE011,
        // apart from plain 0x11.
        std::uint16_t code = byScanCode ? wScan : wVk;
        if (byScanCode && extended && (code >> 8) == 0) {
            code |= 0xE000;
        }
        reportNoKey(byScanCode, code);
        return;
    }
    if (m_held.test(key) == down) {
        return;
    }
    // Recorded only once it went out: a key-up that failed leaves the key held, and releaseAll()
    // tries it again.
    if (emitKey(key, down)) {
        m_held.set(key, down);
    }
}

void EvdevKeyInjector::releaseAll() {
    for (std::uint16_t key = 0; key < KEY_CNT; ++key) {
        if (m_held.test(key) && emitKey(key, false)) {
            m_held.reset(key);
        }
    }
    flush();
}

void EvdevKeyInjector::report(const std::string& text) const {
    m_report(text);
}

void EvdevKeyInjector::reportNoKey(bool byScanCode, std::uint16_t code) {
    // Code 0 is how a key table says "no key": nothing to report.
    if (code == 0) {
        return;
    }
    // Scan codes and virtual-key codes overlap in number, so each kind has its own record.
    auto& reported = byScanCode ? m_reportedScan : m_reportedVirtual;
    if (reported.test(code)) {
        return;
    }
    reported.set(code);
    report(noKeyForCodeText(byScanCode, code));
}

} // namespace trelvane
