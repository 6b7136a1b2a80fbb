/*
 * Holds a colour as three channels, red from the low byte, and packs them back in value().
 * Attenuate turns a percent into a grey level and Multiply scales each channel by it, so 40
 * percent of 0x0000FF gives red 102.
 */
#include "app/lighting_editor/tracks/qv_rgb_value.h"

#include <cmath>

void QVRgbValue::FromColor(uint32_t colour) {
    Red = static_cast<int32_t>(colour & 0xFF);
    Green = static_cast<int32_t>((colour >> 8) & 0xFF);
    Blue = static_cast<int32_t>((colour >> 16) & 0xFF);
}

QVRgbValue QVRgbValue::Attenuate(double percent) const {
    // Clamped as a double first: any percent, also an infinity, gives a level in 0..255.
    const double level = std::trunc(percent * 2.55 + 0.0001);
    // A NaN fails level > 0 and gives 0.
    const int32_t g = !(level > 0) ? 0 : (level >= 255 ? 255 : static_cast<int32_t>(level));
    QVRgbValue grey;
    grey.Red = grey.Green = grey.Blue = g;
    return Multiply(grey);
}

QVRgbValue QVRgbValue::Multiply(const QVRgbValue& other) const {
    const auto channel = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(std::lround(static_cast<double>(a) * b / 255.0));
    };
    QVRgbValue result;
    result.Red = channel(Red, other.Red);
    result.Green = channel(Green, other.Green);
    result.Blue = channel(Blue, other.Blue);
    return result;
}

uint32_t QVRgbValue::value() const {
    return static_cast<uint32_t>(Red) + 256u * static_cast<uint32_t>(Green) +
           65536u * static_cast<uint32_t>(Blue);
}
