#pragma once

#include <string>
#include <string_view>

namespace trelvane {

// What both shells need to turn the window's texts and twips into their toolkit's.

// 1440 twips make an inch: 15 twips a pixel at 96 dots per inch.
constexpr double kTwipsPerInch = 1440.0;
constexpr double twipsToPixels(double twips, double dotsPerInch = 96.0) {
    return twips * dotsPerInch / kTwipsPerInch;
}
constexpr double pixelsToTwips(double pixels, double dotsPerInch = 96.0) {
    return pixels * kTwipsPerInch / dotsPerInch;
}

// A text as shown on screen: CR LF and a lone CR each become one LF.
std::string displayText(std::string_view text);

// A stored menu caption as the toolkit takes it. Both toolkits read "&" as an access-key
// mark and "&&" as one ampersand, which is what the stored captions mean: "&&" is kept, and
// a lone "&" is doubled, since no caption has an access key.
std::string toolkitMenuCaption(std::string_view stored);

// A stored caption as it reads on screen: "&&" becomes "&".
std::string shownMenuCaption(std::string_view stored);

// The window's height is its outer height (frame, title bar and menu bar included); a
// toolkit sizes the client area. `nonClient` is what the frame, title and menu take.
constexpr double clientHeightFor(double outerHeight, double nonClient) {
    return outerHeight > nonClient ? outerHeight - nonClient : 0.0;
}

} // namespace trelvane
