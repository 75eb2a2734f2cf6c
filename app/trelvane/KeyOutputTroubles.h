#pragma once

#include "platform/linux/EvdevKeyInjector.h"
#include "ui/Form2.h"
#include "ui/KeyOutputTexts.h"

#include <cstdio>
#include <string>

namespace trelvane {

// Hands on the key output's troubles, worded: to standard error, and to the window's status
// while a window model is attached.
class KeyOutputTroubles {
public:
    // Attached for as long as it lives.
    class Attachment {
    public:
        Attachment(KeyOutputTroubles& troubles, Form2& form) : m_troubles(troubles) {
            m_troubles.m_form = &form;
        }
        ~Attachment() { m_troubles.m_form = nullptr; }
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

    private:
        KeyOutputTroubles& m_troubles;
    };

    KeyOutputTroubleSink sink() {
        return [this](const KeyOutputTrouble& trouble) {
            const std::string text = keyOutputTroubleText(trouble);
            std::fprintf(stderr, "%s\n", text.c_str());
            if (m_form != nullptr) {
                m_form->reportKeyOutputTrouble(keyOutputTroubleLine(trouble), text);
            }
        };
    }

private:
    Form2* m_form = nullptr;
};

} // namespace trelvane
