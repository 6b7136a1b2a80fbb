#pragma once

// Lengths of the forms' layout rules are in twips: 15 to a pixel at 96 dots per inch.

#include <cmath>

namespace Twips {

constexpr int kPerPixel = 15;

constexpr int FromPixels(int pixels) {
    return pixels * kPerPixel;
}

// To whole pixels, halves rounded to even (as the layout rules round twips).
inline int ToPixels(double twips) {
    return static_cast<int>(std::nearbyint(twips / kPerPixel));
}

}  // namespace Twips
