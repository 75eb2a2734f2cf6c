// Pixels: a window's places in whole pixels, from the model's twips.
#pragma once

#include "ui/ShellText.h"

#include <cmath>

namespace trelvane {

// A place in whole pixels.
struct PixelRect {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A distance in twips as whole pixels at `dpi`, rounded to the nearest.
inline int pixels(double twips, double dpi = 96.0) {
    return static_cast<int>(std::lround(twipsToPixels(twips, dpi)));
}

// A place in twips as pixels: each edge is rounded on its own, so that controls that touch
// in twips touch on screen. A negative size gives an empty rectangle.
inline PixelRect pixelRect(double left, double top, double width, double height,
                           double dpi = 96.0) {
    const int l = pixels(left, dpi);
    const int t = pixels(top, dpi);
    const int r = pixels(left + width, dpi);
    const int b = pixels(top + height, dpi);
    return {l, t, r > l ? r - l : 0, b > t ? b - t : 0};
}

} // namespace trelvane
