/*
 * Joins the rule to the injector and the gate through callbacks that capture this; the gate also
 * reports window focus to the rule.
 */
#include "app/trelvane/OwnKeys.h"

namespace trelvane {

OwnKeys::OwnKeys(const KeyOutput& output, EvdevKeyInjector* injector)
    : m_rule(output), m_injector(injector),
      m_gate([this](std::uint32_t code, bool press) { return m_rule.isOwn(code, press); },
             [this](bool focused) { m_rule.setWindowFocused(focused); }) {
    if (m_injector != nullptr) {
        m_injector->setEmitListener(
            [this](std::uint16_t key, bool down) { m_rule.emitted(key, down); });
    }
}

OwnKeys::~OwnKeys() {
    // Clears the listener, which would otherwise call into a destroyed rule.
    if (m_injector != nullptr) {
        m_injector->setEmitListener({});
    }
}

} // namespace trelvane
