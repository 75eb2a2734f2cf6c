// The texts and captions of the window as both shells' toolkits take them.
#include "ui/ShellText.h"

namespace trelvane {

std::string displayText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            // The LF of a pair is skipped because its break is already written: "a\r\nb" gives
            // "a\nb", while "a\r\rb" keeps two breaks.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string toolkitMenuCaption(std::string_view stored) {
    std::string out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != '&') {
            out.push_back(stored[i]);
            continue;
        }
        out += "&&";
        // A stored pair is used up whole, or its second "&" would be doubled again: "A&&B" stays
        // "A&&B" and "A&B" becomes "A&&B".
        if (i + 1 < stored.size() && stored[i + 1] == '&') {
            ++i;
        }
    }
    return out;
}

std::string shownMenuCaption(std::string_view stored) {
    std::string out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        out.push_back(stored[i]);
        // One "&" of the pair is already written; a lone "&" stays, so "&&&" reads "&&".
        if (stored[i] == '&' && i + 1 < stored.size() && stored[i + 1] == '&') {
            ++i;
        }
    }
    return out;
}

} // namespace trelvane
